#include "Permissions/PermissionsModel.h"

#include "Core/TandrelLog.h"
#include "Install/AppInstallation.h"
#include "Permissions/LinuxPermissionProbe.h"

PermissionsModel::PermissionsModel(
    std::shared_ptr<PermissionProbe> probe, InstallationCheck needsInstallation, QObject *parent)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : std::make_shared<LinuxPermissionProbe>())
    , m_needsInstallation(needsInstallation ? std::move(needsInstallation) : InstallationCheck([] {
        return AppInstallation::needsInstallation();
    }))
{
}

void PermissionsModel::refresh()
{
    m_screenRecording = m_probe->screenCaptureAvailable();
    m_accessibility = m_probe->accessibilityEnabled();
    m_inputMonitoring = m_probe->inputEventsAvailable();
    m_microphoneStale = true;
    m_speech = m_probe->speechModelInstalled();
    emit changed();
}

bool PermissionsModel::microphone() const
{
    if (m_microphoneHeld)
        return m_microphone;
    if (m_microphoneStale) {
        m_microphoneStale = false;
        m_microphone = m_probe->microphonePresent();
        m_soundServer = m_microphone ? SoundServerState::running : m_probe->soundServer();
    }
    return m_microphone;
}

SoundServerState PermissionsModel::soundServer() const
{
    microphone();
    return m_microphoneHeld ? SoundServerState::running : m_soundServer;
}

void PermissionsModel::releaseMicrophoneCheck()
{
    if (!m_microphoneHeld)
        return;
    m_microphoneHeld = false;
    m_microphoneStale = true;
    emit changed();
}

void PermissionsModel::recheckMicrophone()
{
    if (m_microphoneHeld)
        return;
    m_microphoneStale = true;
    emit changed();
}

void PermissionsModel::requestScreenRecording()
{
    if (m_needsInstallation())
        return;
    if (m_probe->screenCaptureAvailable()) {
        refresh();
        return;
    }
    // There is no system prompt for the display: the first request checks
    // again, every later one explains what is missing.
    if (m_screenRequested) {
        openPane(PermissionPane::screenCapture);
    } else {
        m_screenRequested = true;
    }
    refresh();
}

void PermissionsModel::requestAccessibility()
{
    if (m_needsInstallation())
        return;
    if (m_probe->accessibilityEnabled()) {
        refresh();
        return;
    }
    if (!m_probe->enableAccessibility() || !m_probe->accessibilityEnabled())
        openPane(PermissionPane::accessibility);
    refresh();
}

void PermissionsModel::requestInputMonitoring()
{
    if (m_needsInstallation())
        return;
    if (m_probe->inputEventsAvailable()) {
        refresh();
        return;
    }
    openPane(PermissionPane::inputEvents);
    refresh();
}

void PermissionsModel::requestMicrophone()
{
    if (m_needsInstallation())
        return;
    m_microphoneHeld = false;
    if (m_probe->microphonePresent()) {
        m_microphone = true;
        m_soundServer = SoundServerState::running;
        m_microphoneStale = false;
        emit changed();
        return;
    }
    openPane(PermissionPane::microphone);
    refresh();
}

void PermissionsModel::requestSpeech()
{
    if (m_needsInstallation())
        return;
    if (m_probe->speechModelInstalled()) {
        m_speech = true;
        emit changed();
        return;
    }
    openPane(PermissionPane::speechRecognition);
    refresh();
}

void PermissionsModel::openScreenRecordingSettings()
{
    openPane(PermissionPane::screenCapture);
}

void PermissionsModel::openPane(PermissionPane pane)
{
    if (m_openPane) {
        m_openPane(pane);
        return;
    }
    TandrelLog::line(QStringLiteral("no permission help installed for pane %1").arg(static_cast<int>(pane)));
}
