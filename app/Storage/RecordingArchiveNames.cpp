#include "Storage/RecordingArchiveNames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace RecordingArchiveNames {

QString label(const Session &session)
{
    const QString source = session.name && !session.name->isEmpty() ? *session.name : session.id;
    static const QRegularExpression disallowed(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString replaced = source;
    replaced.replace(disallowed, QStringLiteral("-"));
    return replaced.left(48);
}

QString archiveFolderName(const Session &session, const QString &uuid, bool documentsOnly)
{
    return QStringLiteral("Tandrel-") + label(session) + QLatin1Char('-') + uuid
        + (documentsOnly ? QStringLiteral("-documents") : QStringLiteral("-recording"));
}

QString newLowerUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool hasReceipt(const QString &sessionFolder)
{
    return QFileInfo::exists(sessionFolder + QLatin1Char('/') + receiptFile);
}

} // namespace RecordingArchiveNames
