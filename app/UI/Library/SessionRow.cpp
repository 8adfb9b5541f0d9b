#include "UI/Library/SessionRow.h"

#include <QFileInfo>
#include <QLocale>

namespace SessionRow {

SecondLine secondLineKind(const Session &session)
{
    if (!session.folder.isEmpty()
        && QFileInfo::exists(session.folder + QStringLiteral("/.tandrel-archive.json")))
        return SecondLine::archived;
    if (session.name && !session.name->isEmpty())
        return SecondLine::id;
    return SecondLine::relativeDate;
}

QString relativeDate(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const auto plural = [](qint64 n, const char *unit) {
        return QStringLiteral("%1 %2%3 ago")
            .arg(n)
            .arg(QLatin1String(unit))
            .arg(n == 1 ? QString() : QStringLiteral("s"));
    };
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return plural(seconds / 60, "minute");
    if (seconds < 86400)
        return plural(seconds / 3600, "hour");
    if (seconds < 7 * 86400)
        return plural(seconds / 86400, "day");
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

} // namespace SessionRow
