#pragma once

#include "Core/TandrelError.h"

// Background work stopped because its CancelToken was cancelled (Cancel, or quitting).
class WorkCancelled : public TandrelError
{
public:
    WorkCancelled()
        : TandrelError(QStringLiteral("The operation was cancelled."))
    {
    }
};
