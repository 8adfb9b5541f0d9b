#include "Core/TandrelStorage.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace TandrelStorage {
namespace {

std::mutex &overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QString> &overrideValue()
{
    static std::optional<QString> value;
    return value;
}

} // namespace

void setOverrideRoot(std::optional<QString> root)
{
    std::lock_guard lock(overrideMutex());
    overrideValue() = std::move(root);
}

std::optional<QString> overrideRoot()
{
    std::lock_guard lock(overrideMutex());
    return overrideValue();
}

QString root()
{
    if (const auto value = overrideRoot())
        return *value;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QStringLiteral("Tandrel"));
}

QString subRoot(const QString &name)
{
    const QString path = QDir(root()).filePath(name);
    try {
        RecordFile::makeFolder(path);
    } catch (const TandrelError &) {
        // Callers meet the problem when they use the folder.
    }
    return path;
}

QString defaultRootIgnoringOverride()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".local/share/Tandrel"));
}

} // namespace TandrelStorage
