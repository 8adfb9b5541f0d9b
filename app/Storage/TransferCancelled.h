#pragma once

#include "Core/TandrelError.h"

// The running transfer was cancelled; raised at the next checkpoint.
class TransferCancelled : public TandrelError
{
public:
    TransferCancelled()
        : TandrelError(QStringLiteral("The operation was cancelled."))
    {
    }
};
