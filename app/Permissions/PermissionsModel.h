#pragma once

#include "Permissions/PermissionPane.h"
#include "Permissions/PermissionProbe.h"

#include <QObject>

#include <functional>
#include <memory>

// The five capture permissions as Linux can check them, published for the main
// window's gate, its voice banner and the onboarding checklist. Reading never
// asks the user; every request starts from a user action and does only what
// Linux allows (turning on AT-SPI, opening help or the sound settings), then
// reads again: a flag is true only when the check itself finds it so.
class PermissionsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool screenRecording READ screenRecording NOTIFY changed)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY changed)
    Q_PROPERTY(bool inputMonitoring READ inputMonitoring NOTIFY changed)
    Q_PROPERTY(bool microphone READ microphone NOTIFY changed)
    Q_PROPERTY(bool speech READ speech NOTIFY changed)
    Q_PROPERTY(bool screenRequested READ screenRequested NOTIFY changed)
    Q_PROPERTY(bool requiredGranted READ requiredGranted NOTIFY changed)

public:
    using PaneOpener = std::function<void(PermissionPane)>;
    using InstallationCheck = std::function<bool()>;

    // Without a probe the Linux checks are used; without an installation check
    // AppInstallation::needsInstallation.
    explicit PermissionsModel(std::shared_ptr<PermissionProbe> probe = {},
        InstallationCheck needsInstallation = {}, QObject *parent = nullptr);

    bool screenRecording() const { return m_screenRecording; }
    bool accessibility() const { return m_accessibility; }
    bool inputMonitoring() const { return m_inputMonitoring; }
    // Read at the first ask after each refresh, not by the refresh itself: the
    // check starts the sound system's client, which no screen shown at start
    // may need (the checklist's voice rows are folded away, the voice banner
    // waits for the library).
    bool microphone() const;
    // While held, microphone() checks nothing and answers false, and
    // microphoneChecked() is false: the check maps the media library (Qt
    // Multimedia, the sound server's client and FFmpeg behind them), which
    // the main window's first frame must never wait for. Releasing emits
    // changed() so that screens read it again; a request checks regardless.
    void holdMicrophoneCheck() { m_microphoneHeld = true; }
    void releaseMicrophoneCheck();
    bool microphoneChecked() const { return !m_microphoneHeld; }
    // The sound server's inputs changed: the next read checks again, and
    // changed() tells the screens to read (nothing while the check is held).
    void recheckMicrophone();
    // Why microphone() is false where the sound server is the cause: none
    // runs, or one came that Tandrel's sound client cannot reach before a
    // restart. Read with microphone(); running while that is true or held.
    SoundServerState soundServer() const;
    bool speech() const { return m_speech; }
    bool screenRequested() const { return m_screenRequested; }
    bool requiredGranted() const { return m_screenRecording && m_accessibility && m_inputMonitoring; }

    // Where a request that Linux cannot grant by itself leads the user (the UI
    // installs explanatory dialogs and the sound settings).
    void setPaneOpener(PaneOpener opener) { m_openPane = std::move(opener); }

    void refresh();
    void requestScreenRecording();
    void requestAccessibility();
    void requestInputMonitoring();
    void requestMicrophone();
    void requestSpeech();
    void openScreenRecordingSettings();

signals:
    // Emitted on every refresh and request, changed or not.
    void changed();

private:
    void openPane(PermissionPane pane);

    std::shared_ptr<PermissionProbe> m_probe;
    InstallationCheck m_needsInstallation;
    PaneOpener m_openPane;
    bool m_screenRecording = false;
    bool m_accessibility = false;
    bool m_inputMonitoring = false;
    mutable bool m_microphone = false;
    // Set by each refresh; the next read of microphone() checks again.
    mutable bool m_microphoneStale = false;
    mutable SoundServerState m_soundServer = SoundServerState::running;
    bool m_microphoneHeld = false;
    bool m_speech = false;
    bool m_screenRequested = false;
};
