#pragma once

#include "Browser/BrowserCompanionMessageKind.h"
#include "Browser/BrowserCompanionTab.h"
#include "Browser/BrowserJSONValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One request from the browser extension.
struct BrowserCompanionMessage
{
    qint64 schema = 0;
    std::optional<QString> sessionID;
    BrowserCompanionMessageKind kind = BrowserCompanionMessageKind::hello;
    double timestamp = 0;
    std::optional<BrowserCompanionTab> tab;
    BrowserJSONValue payload;

    // Raises TandrelError whose description says why the body is not a message.
    static BrowserCompanionMessage decode(const QByteArray &body);

    bool operator==(const BrowserCompanionMessage &) const = default;
};
