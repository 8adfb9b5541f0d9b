#pragma once

#include "Permissions/PermissionProbe.h"

class LinuxPermissionProbe : public PermissionProbe
{
public:
    bool screenCaptureAvailable() override;
    bool accessibilityEnabled() override;
    bool inputEventsAvailable() override;
    bool microphonePresent() override;
    SoundServerState soundServer() override;
    bool speechModelInstalled() override;
    bool enableAccessibility() override;
};
