#pragma once

#include "Browser/BrowserPin.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

// The browser evidence the reviewer left out of request.md. The keys are the
// ones below, and the review screen and the document builder both use them:
// a pin by its `index` (its number, not its position), a console entry or a
// failed request by its 0-based position in the lists the shared reader returns.
struct BrowserArtifactExclusions
{
    QSet<qint64> pinIndices;
    QSet<qint64> consoleIndices;
    QSet<qint64> networkFailureIndices;

    bool operator==(const BrowserArtifactExclusions &) const = default;

    static qint64 pinKey(const BrowserPin &pin) { return pin.index; }
    bool excludesPin(const BrowserPin &pin) const { return pinIndices.contains(pinKey(pin)); }
    bool excludesConsoleEntry(qsizetype position) const { return consoleIndices.contains(position); }
    bool excludesNetworkFailure(qsizetype position) const { return networkFailureIndices.contains(position); }

    // The stored form (context.json `excludedBrowserArtifacts`): each set as a
    // list sorted ascending, all three keys always present.
    QJsonObject asContextDTO() const;
    // All three lists required; order and repeats don't matter. Raises DocumentDecodingError.
    static BrowserArtifactExclusions decode(const QJsonObject &object);

    static QList<qint64> sorted(const QSet<qint64> &set);
};
