#include "Library/KeyRedactionReason.h"

namespace KeyRedactionReasons {

QString rawValue(KeyRedactionReason reason)
{
    switch (reason) {
    case KeyRedactionReason::secureField:
        return QStringLiteral("secureField");
    case KeyRedactionReason::noAccessibility:
        return QStringLiteral("noAccessibility");
    case KeyRedactionReason::unknownFocus:
        return QStringLiteral("unknownFocus");
    case KeyRedactionReason::keyboardGrab:
        return QStringLiteral("keyboardGrab");
    }
    return QStringLiteral("unknownFocus");
}

std::optional<KeyRedactionReason> fromRawValue(const QString &raw)
{
    for (const auto reason : { KeyRedactionReason::secureField, KeyRedactionReason::noAccessibility,
             KeyRedactionReason::unknownFocus, KeyRedactionReason::keyboardGrab }) {
        if (raw == rawValue(reason))
            return reason;
    }
    return std::nullopt;
}

std::optional<KeyRedactionReason> of(const Event &event)
{
    if (event.kind != Event::Kind::key || !event.meta)
        return std::nullopt;
    const auto found = event.meta->constFind(metaKey);
    return found == event.meta->constEnd() ? std::nullopt : fromRawValue(*found);
}

void record(Event &event, KeyRedactionReason reason)
{
    if (!event.meta)
        event.meta.emplace();
    event.meta->insert(metaKey, rawValue(reason));
}

namespace {
int weight(KeyRedactionReason reason)
{
    switch (reason) {
    case KeyRedactionReason::keyboardGrab:
        return 3;
    case KeyRedactionReason::secureField:
        return 2;
    case KeyRedactionReason::noAccessibility:
        return 1;
    case KeyRedactionReason::unknownFocus:
        return 0;
    }
    return 0;
}
} // namespace

KeyRedactionReason weightier(KeyRedactionReason a, KeyRedactionReason b)
{
    return weight(b) > weight(a) ? b : a;
}

} // namespace KeyRedactionReasons
