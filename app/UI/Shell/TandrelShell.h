#pragma once

#include "Library/CompletedRecording.h"
#include "UI/Shell/ApplicationHiding.h"
#include "UI/Shell/CaptureStatus.h"
#include "UI/Shell/MenuBarAction.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <functional>

#include <memory>

class QSystemTrayIcon;
class CaptureCoordinator;
class LibraryModel;
struct CaptureSources;
class AppearanceController;
class CaptureMenu;
class MainWindow;
class RecordingCountdownOverlay;
class RecordingStatusBar;
class TandrelSettingsView;
class StorageSettingsView;
class UpdateWindowPresenter;
class FileDialogFolderChooser;
class QDateTime;
class QMessageBox;
class QWidget;

// The running application: owns the process-wide services' wiring, the main
// window, the tray icon with the capture menu, the settings window and the
// floating overlays, and decides quitting. Start-up order: the services are
// built here, launch() attaches the status bar and follows the recording flag,
// and each showing of the main window's content starts the updater, the
// browser companion (with its providers and the manifest refresh) and the
// storage monitor, unless the AppImage must first be installed. No event tap,
// recorder or permission prompt starts at launch.
class TandrelShell : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Show the main window at launch (false for tests that drive it).
        bool showMainWindow = true;
        // Leave the browser companion's socket server and manifests alone.
        bool startBrowserCompanion = true;
        // The capture sources; the Linux ones when empty. The shell puts its
        // own countdown overlay in.
        std::function<CaptureSources()> makeCaptureSources;
    };

    explicit TandrelShell(Options options, QObject *parent = nullptr);
    ~TandrelShell() override;

    void launch();

    // The quit gate; true when Tandrel may end. requestQuit() asks it and quits.
    bool applicationShouldTerminate();
    void requestQuit();
    // A signal or the session manager asked Tandrel to end: pending edits and a
    // running capture are settled without questions, then Tandrel ends, whatever
    // window would refuse to close.
    void endSession();
    // The X server went away and the process ends at once: what needs no
    // display is finished first (editors' edits kept, the capture's stop
    // written and its files closed).
    void endWithoutDisplay();

    void performMenuAction(MenuBarAction action);
    void openMainWindow();
    // A later start of Tandrel asked this one to come forward. During a
    // capture the recording bar does: the main window would be in the movie.
    void comeForward();
    void openSettings();
    // The "Web Companion" window, made at its first opening.
    void openWebCompanion();

    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    TandrelSettingsView *settingsWindow() const { return m_settings.get(); }
    // The web companion's window, once it was opened.
    QWidget *webCompanionWindow() const;
    RecordingStatusBar *statusBar() const { return m_statusBar.get(); }
    RecordingCountdownOverlay *countdown() const { return m_countdown; }
    CaptureMenu *trayMenu() const { return m_trayMenu.get(); }
    // The alert of the last capture that could not start, while it is open.
    QMessageBox *startFailureAlert() const;
    // The alert that a capture's narration did not start, while it shows.
    QMessageBox *narrationFailureAlert() const;
    // The alert that the screen movie's sound ended during a capture, while it shows.
    QMessageBox *movieSoundAlert() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    CaptureStatus captureStatus() const;
    CaptureCoordinator *coordinator() const { return m_coordinator; }
    LibraryModel *library() const { return m_library.get(); }
    // The media libraries were loaded off this thread (after the first
    // frame): the microphone may be checked from now on without a wait.
    void mediaLibrariesLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Each time the main window's start-up sequence ran.
    void servicesStarted();
    // Once, when the main window's first frame is on screen: from here work
    // may load what that frame must not wait for (the media libraries).
    void firstFramePresented();
    // A finished recording, handed to the library (once per recording).
    void recordingHandedOver(const CompletedRecording &completed);

private:
    void runOnAppearSequence();
    void startBrowserCompanionIfNeeded();
    void captureStateChanged();
    void scheduleCaptureStateChanged();
    void handOverCompletedRecording();
    void handleRecordingStateChange(bool isRecording);
    void updateCheckForUpdatesEnabled();
    void wireStorage();
    void followTransferError();
    void showStartFailure(const QString &message);
    void showNarrationFailure(const QString &why);
    void showNarrationEnd(const QString &why, const QDateTime &at);
    void showMovieSoundEnd(const QString &why, const QDateTime &at);
    void showSoundQuiet(bool movie, int kind, const QString &why, const QDateTime &at);
    void showNarrationAlert(const QString &title, const QString &text, const QString &why);
    void showSoundAlert(
        QPointer<QMessageBox> &alert, const QString &title, const QString &text, const QString &why);
    // The browser's peers hear that Tandrel ends, within `deadline`.
    void tellPeersTandrelEnds(QDeadlineTimer deadline);

    Options m_options;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<LibraryModel> m_library;
    RecordingCountdownOverlay *m_countdown = nullptr;
    std::unique_ptr<RecordingStatusBar> m_statusBar;
    std::unique_ptr<UpdateWindowPresenter> m_updatePresenter;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<TandrelSettingsView> m_settings;
    std::unique_ptr<CaptureMenu> m_trayMenu;
    QSystemTrayIcon *m_tray = nullptr;
    ApplicationHiding m_hiding;
    bool m_wasRecording = false;
    bool m_quitting = false;
    bool m_captureRefreshQueued = false;
    CaptureCoordinator *m_coordinator = nullptr;
    std::unique_ptr<FileDialogFolderChooser> m_folderChooser;
    QPointer<QMessageBox> m_transferAlert;
    // Shows the transfer alert itself while it is on screen.
    QPointer<StorageSettingsView> m_storageTab;
    QPointer<QMessageBox> m_startFailureAlert;
    QPointer<QMessageBox> m_narrationFailureAlert;
    QPointer<QMessageBox> m_movieSoundAlert;
};
