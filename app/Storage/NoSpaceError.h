#pragma once

#include "Core/TandrelError.h"

// A write found no room (ENOSPC, or EDQUOT: the user's quota) on the drive that
// holds path(). The archive operations turn it into a DriveFullError once their
// partial copy is gone; the path itself may be a staging name the user never sees.
class NoSpaceError : public FileError
{
public:
    using FileError::FileError;
};
