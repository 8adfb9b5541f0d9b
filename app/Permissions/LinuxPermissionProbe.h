#pragma once

#include "Permissions/PermissionProbe.h"

#include <QString>

class LinuxPermissionProbe : public PermissionProbe
{
public:
    bool screenCaptureAvailable() override;
    bool accessibilityEnabled() override;
    bool inputEventsAvailable() override;
    bool microphonePresent() override;
    bool speechModelInstalled() override;
    bool enableAccessibility() override;

    // The folder of Debian's pocketsphinx-en-us acoustic model and its files.
    static QString speechModelFolder();
};
