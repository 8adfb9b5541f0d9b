#include "UI/Editors/ReviewBriefFolder.h"

#include "Core/ShownFile.h"

#include <QDir>
#include <QFileInfo>

namespace ReviewBriefFolder {

namespace {

bool isNonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > 0;
}

} // namespace

bool hasBrowserCompanionArtifacts(const Session &session)
{
    const QDir pins(session.filePath(QStringLiteral("browser/pins")));
    if (pins.exists() && !pins.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty())
        return true;
    return isNonEmptyFile(session.filePath(QStringLiteral("browser/console.jsonl")))
        || isNonEmptyFile(session.filePath(QStringLiteral("browser/network-failures.jsonl")));
}

QStringList screenshotFiles(const Session &session)
{
    const QString folder = session.filePath(
        session.kind == SessionKind::webFeedback ? QStringLiteral("pins") : QStringLiteral("clicks"));
    // Only regular files: a FIFO would hang its thumbnail's read, a link could
    // show a picture from outside the recording.
    QStringList files;
    for (const QString &name : ShownFile::regularFiles(folder, [](const QString &name) {
             return QFileInfo(name).suffix().toLower() == QStringLiteral("png");
         }))
        files.append(folder + QLatin1Char('/') + name);
    return files;
}

} // namespace ReviewBriefFolder
