#include "Core/HomePathText.h"

#include <QDir>

namespace HomePathText {

QString shown(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString cleaned = QDir::cleanPath(path);
    if (home.isEmpty() || home == QStringLiteral("/"))
        return cleaned;
    if (cleaned == home)
        return QStringLiteral("~");
    if (cleaned.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + cleaned.mid(home.size());
    return cleaned;
}

} // namespace HomePathText
