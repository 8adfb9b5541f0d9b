#include "Web/WebCompanionLoader.h"

#include "Platform/PluginLibrary.h"
#include "Web/WebCompanionModule.h"


namespace {

const QString libraryName = QStringLiteral("libtandrel_web.so");

struct LoadedModule
{
    bool tried = false;
    WebCompanionModule *module = nullptr;
    QString failure;
};

LoadedModule &state()
{
    static LoadedModule module;
    return module;
}

// Opens the library at the first call.
LoadedModule &loaded()
{
    LoadedModule &state = ::state();
    if (!state.tried) {
        state.tried = true;
        const PluginLibrary library(libraryName, TANDREL_WEB_COMPANION_ENTRY);
        if (auto entry = reinterpret_cast<WebCompanionModuleEntry>(library.entry()))
            state.module = entry();
        else
            state.failure = library.failure();
    }
    return state;
}

} // namespace

namespace WebCompanionLoader {


WebCompanionModule *module()
{
    return loaded().module;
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
    return state().module != nullptr;
}

} // namespace WebCompanionLoader
