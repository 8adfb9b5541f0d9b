#include "Platform/PluginLibrary.h"

#include "Core/TandrelLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

QString PluginLibrary::folder()
{
    const QString override = qEnvironmentVariable("TANDREL_PLUGIN_DIR");
    if (!override.isEmpty())
        return override;
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TANDREL_PLUGIN_RELATIVE_DIR)));
}

PluginLibrary::PluginLibrary(const QString &fileName, const char *entrySymbol)
{
    const QString path = QDir(folder()).filePath(fileName);
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        m_failure = QString::fromLocal8Bit(dlerror());
    // shell: the entry's name is a literal of the caller's, a plugin's own function
    else if (!(m_entry = dlsym(handle, entrySymbol)))
        m_failure = QStringLiteral("%1 has no %2").arg(path, QLatin1String(entrySymbol));
    if (!m_entry)
        TandrelLog::line(QStringLiteral("%1 could not be loaded: %2").arg(fileName, m_failure));
}
