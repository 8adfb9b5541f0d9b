#include "Platform/VolumeInspector.h"

#include "Platform/LinuxVolumeInspector.h"

#include <atomic>

namespace {
std::atomic<const VolumeInspector *> installedInspector { nullptr };
}

const VolumeInspector &VolumeInspector::current()
{
    static const LinuxVolumeInspector linuxInspector;
    const VolumeInspector *installed = installedInspector.load();
    return installed ? *installed : linuxInspector;
}

void VolumeInspector::install(const VolumeInspector *inspector)
{
    installedInspector.store(inspector);
}
