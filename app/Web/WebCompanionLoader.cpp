#include "Web/WebCompanionLoader.h"

#include "Platform/PluginLibrary.h"
#include "Platform/SharedGlContext.h"
#include "Web/WebCompanionModule.h"

#include <QGuiApplication>

namespace {

const QString libraryName = QStringLiteral("libtandrel_web.so");

struct LoadedModule
{
    bool tried = false;
    WebCompanionModule *module = nullptr;
    QString failure;
    // Set when the library is left unloaded on purpose: the whole sentence.
    QString refusal;
    WebCompanionPrivacyMask::State maskAtLoad = WebCompanionPrivacyMask::State::off;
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
        // The engine keeps a page's own accessibility tree off on Linux unless
        // told otherwise: a screen reader then meets an empty document. It is
        // read when the engine starts, which loading the library leads to.
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
            qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
        // The engine's library reads it as it loads: made first. On X11 an
        // engine with no context to share takes the whole application down
        // as it draws; it is not loaded then, and the companion says why.
        if (!SharedGlContext::ensure() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            state.refusal = QStringLiteral("The web companion needs OpenGL, and this display offers none. "
                                           "Tandrel's other screens work as before.");
            return state;
        }
        const PluginLibrary library(libraryName, TANDREL_WEB_COMPANION_ENTRY);
        if (auto entry = reinterpret_cast<WebCompanionModuleEntry>(library.entry()))
            state.module = entry();
        else
            state.failure = library.failure();
        // A capture that masked the companion before it existed: it opens masked.
        if (state.module && state.maskAtLoad == WebCompanionPrivacyMask::State::on
            && state.module->unavailableReason().isEmpty())
            state.module->setPrivacyMask(WebCompanionPrivacyMask::State::on);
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
    if (!loaded().refusal.isEmpty())
        return loaded().refusal;
    return QStringLiteral("The web companion is not installed with this copy of Tandrel (%1).")
        .arg(loaded().failure);
}

bool isLoaded()
{
    return state().module != nullptr;
}

void setPrivacyMaskAtLoad(WebCompanionPrivacyMask::State mask)
{
    state().maskAtLoad = mask;
}

} // namespace WebCompanionLoader
