#include "Bridge/GeminiBridgeScript.h"

#include "Core/PrivateFolder.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace GeminiBridgeScript {

std::optional<QString> installedPath()
{
    QFile bundled(QStringLiteral(":/bridge/gemini_bridge.py"));
    if (!bundled.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cacheHome.isEmpty() || !QDir::isAbsolutePath(cacheHome))
        cacheHome = QDir::home().filePath(QStringLiteral(".cache"));
    const QString folder = QDir(cacheHome).filePath(QStringLiteral("Tandrel/bridge"));
    if (!PrivateFolder::makePath(folder))
        return std::nullopt;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(folder).filePath(QStringLiteral("gemini_bridge.py"));
    try {
        // Code the interview runs: its owner's alone, whatever the umask.
        RecordFile::writeAtomically(path, bundled.readAll(), 0600);
    } catch (const TandrelError &) {
        return std::nullopt;
    }
    return path;
}

} // namespace GeminiBridgeScript
