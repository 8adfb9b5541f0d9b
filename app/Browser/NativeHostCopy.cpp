#include "Browser/NativeHostCopy.h"

#include "Core/PrivateFolder.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace NativeHostCopy {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    const QString root = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root + QLatin1Char('/')))
        return false;
    return clean.mid(root.size() + 1).startsWith(QLatin1String(".mount_"));
}

} // namespace

bool isInsideTransientMount(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (!tmpdir.isEmpty() && QDir::isAbsolutePath(tmpdir) && isInside(path, tmpdir))
        return true;
    return isInside(path, QStringLiteral("/tmp"));
}

QString stablePath(const QString &homeDirectory)
{
    return QDir(homeDirectory).filePath(QStringLiteral(".local/share/Tandrel/bin/tandrel-native-host"));
}

bool isCurrent(const QString &hostPath, const QString &homeDirectory)
{
    const QString copy = stablePath(homeDirectory);
    const QFileInfo info(copy);
    if (!info.isFile() || info.isSymLink() || !info.isExecutable())
        return false;
    const auto wanted = RecordFile::read(hostPath);
    const auto present = RecordFile::read(copy);
    return wanted && present && *wanted == *present;
}

std::optional<QString> registrablePath(const QString &hostPath, const QString &homeDirectory)
{
    if (!isInsideTransientMount(hostPath))
        return hostPath;
    const QString copy = stablePath(homeDirectory);
    if (isCurrent(hostPath, homeDirectory))
        return copy;
    const auto bytes = RecordFile::read(hostPath);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // Never write through a link someone left in our place.
    if (QFileInfo(copy).isSymLink() && !QFile::remove(copy))
        return std::nullopt;
    if (!PrivateFolder::makePath(QFileInfo(copy).absolutePath()))
        return std::nullopt;
    // The mode is set on the temporary file, so the browser never finds a
    // copy it cannot run, nor one others may rewrite.
    try {
        RecordFile::writeAtomically(copy, *bytes, 0755);
    } catch (const TandrelError &) {
        return std::nullopt;
    }
    return copy;
}

} // namespace NativeHostCopy
