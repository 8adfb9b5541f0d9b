#include "UI/Editors/ReviewBriefFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
    QStringList names;
    for (const QString &name :
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (QFileInfo(name).suffix().toLower() == QStringLiteral("png"))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    QStringList files;
    for (const QString &name : names)
        files.append(folder + QLatin1Char('/') + name);
    return files;
}

} // namespace ReviewBriefFolder
