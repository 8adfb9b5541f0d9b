#pragma once

#include "Platform/VolumeFacts.h"

#include <QString>

// Reads the facts of the volume that holds a path. The Linux inspector is the
// default; tests install another for the whole process.
class VolumeInspector
{
public:
    virtual ~VolumeInspector() = default;
    // Raises FileError naming the path when it cannot be examined (missing, say).
    virtual VolumeFacts facts(const QString &path) const = 0;

    static const VolumeInspector &current();
    // nullptr restores the Linux inspector. Not owned.
    static void install(const VolumeInspector *inspector);
};
