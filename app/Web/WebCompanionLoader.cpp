#include "Web/WebCompanionLoader.h"

#include "Session/TandrelLog.h"
#include "Web/WebCompanionModule.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

namespace {

struct LoadedModule
{
    bool tried = false;
    WebCompanionModule *module = nullptr;
    QString failure;
};

LoadedModule &loaded()
{
    static LoadedModule state;
    return state;
}

void load(LoadedModule &state)
{
    state.tried = true;
    const QString path = WebCompanionLoader::libraryPath();
    // Every symbol now: a library that does not fit this program is refused here,
    // not at some later call.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        state.failure = QString::fromLocal8Bit(dlerror());
    } else if (auto entry = reinterpret_cast<WebCompanionModuleEntry>(dlsym(handle, TANDREL_WEB_COMPANION_ENTRY))) {
        // The library stays loaded for the life of the process.
        state.module = entry();
    } else {
        state.failure = QStringLiteral("%1 has no %2").arg(path, QLatin1String(TANDREL_WEB_COMPANION_ENTRY));
    }
    if (!state.module)
        TandrelLog::line(QStringLiteral("The web companion could not be loaded: %1").arg(state.failure));
}

} // namespace

namespace WebCompanionLoader {

QString libraryPath()
{
    const QString override = qEnvironmentVariable("TANDREL_PLUGIN_DIR");
    const QString folder = !override.isEmpty()
        ? override
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TANDREL_PLUGIN_RELATIVE_DIR));
    return QDir::cleanPath(QDir(folder).filePath(QStringLiteral("libtandrel_web.so")));
}

WebCompanionModule *module()
{
    LoadedModule &state = loaded();
    if (!state.tried)
        load(state);
    return state.module;
}

QString unavailableReason()
{
    if (WebCompanionModule *companion = module())
        return companion->unavailableReason();
    return QStringLiteral("The web companion is not installed with this copy of Tandrel (%1).")
        .arg(loaded().failure);
}

bool isLoaded()
{
    return loaded().module != nullptr;
}

} // namespace WebCompanionLoader
