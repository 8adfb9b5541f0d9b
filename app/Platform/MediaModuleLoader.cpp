#include "Platform/MediaModuleLoader.h"

#include "Core/TandrelError.h"
#include "Platform/MediaModule.h"
#include "Platform/PluginLibrary.h"

#include <mutex>

namespace {

struct LoadedModule
{
    MediaModule *module = nullptr;
    QString failure;
};

const LoadedModule &loaded()
{
    static LoadedModule state;
    static std::once_flag once;
    std::call_once(once, [] {
        const PluginLibrary library(QStringLiteral("libtandrel_media.so"), TANDREL_MEDIA_ENTRY);
        if (auto entry = reinterpret_cast<MediaModuleEntry>(library.entry()))
            state.module = entry();
        else
            state.failure = library.failure();
    });
    return state;
}

} // namespace

namespace MediaModuleLoader {

MediaModule *module()
{
    return loaded().module;
}

QString unavailableReason()
{
    const LoadedModule &state = loaded();
    if (state.module)
        return {};
    return QStringLiteral("Tandrel's media library could not be loaded: %1").arg(state.failure);
}

MediaModule &require()
{
    if (MediaModule *media = module())
        return *media;
    throw TandrelError(unavailableReason());
}

} // namespace MediaModuleLoader
