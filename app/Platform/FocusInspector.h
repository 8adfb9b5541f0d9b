#pragma once

#include "Platform/FocusSnapshot.h"

// Reads the focus context of the moment through the accessibility bus.
class FocusInspector
{
public:
    virtual ~FocusInspector() = default;
    // Synchronous, never fails: what cannot be read is absent.
    virtual FocusSnapshot snapshot() = 0;
};
