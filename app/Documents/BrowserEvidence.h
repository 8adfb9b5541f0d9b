#pragma once

#include "Browser/BrowserConsoleEvent.h"
#include "Browser/BrowserNetworkFailure.h"
#include "Browser/BrowserPin.h"

#include <QList>

// A session's browser evidence in memory. The 0-based positions in console and
// networkFailures are what the exclusions name.
struct BrowserEvidence
{
    QList<BrowserPin> pins;
    QList<BrowserConsoleEvent> console;
    QList<BrowserNetworkFailure> networkFailures;

    bool operator==(const BrowserEvidence &) const = default;
};
