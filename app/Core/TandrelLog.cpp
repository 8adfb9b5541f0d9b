#include "Core/TandrelLog.h"

#include <QDebug>

namespace TandrelLog {

void line(const QString &message)
{
    qInfo().noquote() << QStringLiteral("Tandrel: ") + message;
}

} // namespace TandrelLog
