#include "Documents/EventMeta.h"

namespace EventMeta {

std::optional<QString> text(const Event &event, const QString &key)
{
    if (!event.meta)
        return std::nullopt;
    const auto it = event.meta->constFind(key);
    if (it == event.meta->constEnd())
        return std::nullopt;
    return *it;
}

std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> integer(const Event &event, const QString &key)
{
    const auto value = text(event, key);
    if (!value)
        return std::nullopt;
    return parseInteger(*value);
}

} // namespace EventMeta
