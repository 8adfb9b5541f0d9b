#include "UI/Shell/TandrelShell.h"

#include "UI/Access/Announcer.h"
#include "UI/Access/ReaderKeysFirst.h"

#include "Bridge/CLIInterviewLauncher.h"
#include "Browser/BrowserCompanionService.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureSourcesFactory.h"
#include "Capture/CompanionCaptureProviders.h"
#include "Core/FinishingYield.h"
#include "Core/TandrelLog.h"
#include "Documents/SOPRecoveryStore.h"
#include "Install/AppInstallation.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/KeysInTransit.h"
#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/SoundQuiet.h"
#include "Platform/TerminationSignals.h"
#include "Platform/TrayHostActivity.h"
#include "Storage/CoordinatorCaptureActivity.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/FocusBeforeCaret.h"
#include "UI/Access/ButtonsTakeReturn.h"
#include "UI/Access/FocusOnControls.h"
#include "UI/Access/ItemViewFocus.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Access/SteadyCaret.h"
#include "UI/Access/ModalOnTop.h"
#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/RowsKeptByIdentity.h"
#include "UI/Access/TruthfulStates.h"
#include "UI/Access/UnseenChanges.h"
#include "UI/Access/TabsOnTheBus.h"
#include "UI/Capture/CaptureOverlays.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ContextMenuKeys.h"
#include "UI/Input/EditorFocusKeys.h"
#include "UI/Input/ReadingOrder.h"
#include "UI/Shell/AppearanceController.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/CaptureStatusReader.h"
#include "UI/Shell/CheckForUpdatesRule.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuBarContent.h"
#include "UI/Shell/PendingSaveLifecyclePrompt.h"
#include "UI/Shell/PermissionHelp.h"
#include "UI/Shell/QuitGuard.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/SessionEnd.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/UpdateWindowPresenter.h"
#include "UI/Shell/WindowCloseKeys.h"
#include "UI/Shell/WindowPlacement.h"
#include "UI/Storage/FileDialogFolderChooser.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageSettingsView.h"
#include "UI/Storage/StorageWarningBanner.h"
#include "Updates/AppUpdater.h"
#include "Web/WebCompanionLoader.h"
#include "Web/WebCompanionMaskAdapter.h"
#include "Web/WebCompanionModule.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QProcess>
#include <QSessionManager>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Tandrel ends within ten seconds of a signal (TandrelApp holds it to that), and
// answers a session manager's save request as soon: a capture's finalization
// gets most of it, the rest is for the end itself.
constexpr int sessionEndBudgetMs = 8000;
// How long the recorders get to close their files when the X server is gone.
constexpr int displayLossBudgetMs = 3000;

} // namespace

TandrelShell::TandrelShell(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_appearance = std::make_unique<AppearanceController>();
    m_appearance->apply();
    EditorFocusKeys::installEverywhere();
    ContextMenuKeys::installEverywhere();
    AccessibleKind::installRules();
    TabsOnTheBus::install();
    LineEditAccessible::install();
    SteadyCaret::installEverywhere();
    FocusBeforeCaret::installEverywhere();
    UnseenChanges::installEverywhere();
    ReadingOrder::installEverywhere();
    WindowCloseKeys::installEverywhere();
    ModalOnTop::installEverywhere();
    FocusOnControls::installEverywhere();
    ButtonsTakeReturn::installEverywhere();
    ItemViewFocus::installEverywhere();
    TruthfulStates::installEverywhere();
    TabsOnTheBus::landOnTheSelectedTab();
    RowMenuKeeper::installEverywhere();
    RowsKeptByIdentity::installEverywhere();
    // The library model lives as long as the application, with the shared
    // pending-save coordinator and the recovery copies under recovery/sops.
    m_library = std::make_unique<LibraryModel>(nullptr, SOPRecoveryStore::atStorageRoot());
    m_library->setInterviewLauncher(std::make_unique<CLIInterviewLauncher>());

    CaptureSources sources = m_options.makeCaptureSources ? m_options.makeCaptureSources()
                                                          : CaptureSourcesFactory::makeCaptureSources();
    if (!m_options.makeCaptureSources)
        CaptureOverlays::install(sources); // the on-screen click ring
    // The web companion's privacy mask; the companion is made at the first capture that masks.
    WebCompanionMaskAdapter::install(sources);
    auto countdown = std::make_unique<RecordingCountdownOverlay>();
    m_countdown = countdown.get();
    sources.countdown = std::move(countdown);
    m_coordinator = &CaptureCoordinator::createShared(std::move(sources));
    // Every published change reaches the views one main-loop step later, when
    // the coordinator has applied all of it.
    for (auto signal : { &CaptureCoordinator::isRecordingChanged, &CaptureCoordinator::isStoppingChanged,
             &CaptureCoordinator::isCountingDownChanged, &CaptureCoordinator::isTranscribingVoiceChanged,
             &CaptureCoordinator::currentSessionChanged, &CaptureCoordinator::currentSessionKindChanged,
             &CaptureCoordinator::isEnrichingBriefChanged, &CaptureCoordinator::voiceStateChanged,
             &CaptureCoordinator::screenStateChanged })
        connect(m_coordinator, signal, this, &TandrelShell::scheduleCaptureStateChanged);
    // Finishing reports its progress on the floating bar's status line.
    connect(m_coordinator, &CaptureCoordinator::lastEventDescriptionChanged, this, [this] {
        if (m_coordinator->isStopping())
            m_statusBar->follow(captureStatus());
    });
    // While recording it shows why keys are not recorded.
    connect(m_coordinator, &CaptureCoordinator::captureNoticeChanged, this, [this] {
        if (m_coordinator->isRecording())
            m_statusBar->follow(captureStatus());
    });
    connect(m_coordinator, &CaptureCoordinator::startFailed, this, &TandrelShell::showStartFailure);
    connect(m_coordinator, &CaptureCoordinator::narrationFailed, this, &TandrelShell::showNarrationFailure);
    connect(m_coordinator, &CaptureCoordinator::narrationEnded, this, &TandrelShell::showNarrationEnd);
    connect(m_coordinator, &CaptureCoordinator::movieSoundEnded, this, &TandrelShell::showMovieSoundEnd);
    connect(m_coordinator, &CaptureCoordinator::soundQuiet, this, &TandrelShell::showSoundQuiet);
    connect(m_coordinator, &CaptureCoordinator::isCountingDownChanged, this, [this] {
        // A start cancelled from the menu or a record button takes its countdown away.
        if (!m_coordinator->isCountingDown())
            m_countdown->cancel();
    });
    connect(m_coordinator, &CaptureCoordinator::lastCompletedRecordingChanged, this,
        &TandrelShell::handOverCompletedRecording, Qt::QueuedConnection);

    m_statusBar = std::make_unique<RecordingStatusBar>();
    connect(m_statusBar.get(), &RecordingStatusBar::stopRequested, m_coordinator, &CaptureCoordinator::stop);
    connect(m_statusBar.get(), &RecordingStatusBar::showTandrelRequested, this, [this] {
        m_hiding.unhide();
        m_hiding.bringForward();
    });

    // The updater reads the live work and asks the guards before installing.
    m_updatePresenter = std::make_unique<UpdateWindowPresenter>();
    AppUpdater &updater = AppUpdater::shared();
    updater.setPresenter(m_updatePresenter.get());
    updater.setSaveAttempt([] { return PendingSaveCoordinator::shared().attemptSave().isClear(); });
    updater.setRelauncher([this](const QString &appImage) {
        if (!applicationShouldTerminate())
            return false;
        // Started once the old process has let go of the event loop.
        connect(qApp, &QCoreApplication::aboutToQuit, this,
            [appImage] { QProcess::startDetached(appImage, {}); });
        m_quitting = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    });
    AppUpdater::setActivitySource([this] {
        const CaptureStatus capture = captureStatus();
        UpdateActivity activity;
        activity.isCountingDown = capture.isCountingDown;
        activity.isRecording = capture.isRecording || capture.isVoiceRecording || capture.isScreenRecording;
        activity.isStopping = capture.isStopping;
        activity.isTranscribing = capture.isTranscribingVoice;
        activity.isEnriching = capture.isEnrichingBrief;
        activity.isTransferring = m_library->recordingTransferInProgress();
        activity.isSaving = PendingSaveCoordinator::shared().isSaving();
        return activity;
    });
    connect(
        &updater, &AppUpdater::canCheckForUpdatesChanged, this, &TandrelShell::updateCheckForUpdatesEnabled);
    connect(&updater, &AppUpdater::startupErrorChanged, this, &TandrelShell::updateCheckForUpdatesEnabled);

    auto *permissions = new PermissionsModel;
    // Nothing that maps the media library runs before the first frame.
    permissions->holdMicrophoneCheck();
    m_mainWindow = std::make_unique<MainWindow>(permissions);
    connect(m_mainWindow.get(), &MainWindow::firstFramePresented, this, &TandrelShell::firstFramePresented);
    permissions->setPaneOpener([this, permissions](PermissionPane pane) {
        PermissionHelp::open(pane, m_mainWindow.get(), permissions->soundServer());
    });
    m_mainWindow->setCloseGuard([this] {
        if (!PendingSaveLifecyclePrompt::shouldProceed(PendingSaveLifecyclePrompt::Context::windowClose))
            return false;
        // Without a tray icon nothing could bring a closed window back: closing it quits.
        if (!m_tray) {
            if (!applicationShouldTerminate())
                return false;
            m_quitting = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return true;
    });
    // The companion's status button only reads the service; it is there from the start.
    m_mainWindow->setCompanionStatusWidget(
        new BrowserCompanionStatusButton(BrowserCompanionService::shared()));
    connect(m_mainWindow.get(), &MainWindow::contentShown, this, &TandrelShell::runOnAppearSequence);
    connect(m_mainWindow.get(), &MainWindow::webCompanionRequested, this, &TandrelShell::openWebCompanion);
    connect(m_mainWindow.get(), &MainWindow::captureActionChosen, this, &TandrelShell::performMenuAction);
    // A refused navigation (a transfer runs, the open SOP cannot save) changes nothing.
    connect(m_mainWindow.get(), &MainWindow::navigateRequested, this,
        [this](const LibrarySelection &selection) { m_library->navigate(selection); });
    connect(m_library.get(), &LibraryModel::recordingTransferInProgressChanged, this,
        &TandrelShell::updateCheckForUpdatesEnabled);
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, &TandrelShell::openSettings);
    connect(
        m_mainWindow.get(), &MainWindow::checkForUpdatesRequested, &updater, &AppUpdater::checkForUpdates);
    connect(m_mainWindow.get(), &MainWindow::quitRequested, this, &TandrelShell::requestQuit);
    connect(m_mainWindow.get(), &MainWindow::revealInFilesRequested, this,
        [] { AppInstallation::revealInFiles(); });

    wireStorage();

    m_trayMenu = std::make_unique<CaptureMenu>(QStringLiteral("Tandrel"));
    connect(m_trayMenu.get(), &CaptureMenu::chosen, this, &TandrelShell::performMenuAction);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Tandrel"));
        m_tray->setContextMenu(m_trayMenu.get());
        // Where the tray draws the icon and its menu itself, its calls are
        // all that tells a capture that a press in the panel was Tandrel's.
        const auto iconPressed
            = [] { TrayHostActivity::shared().noteIconPressed(QDateTime::currentMSecsSinceEpoch()); };
        connect(m_tray, &QSystemTrayIcon::activated, this, iconPressed);
        connect(m_trayMenu.get(), &QMenu::aboutToShow, this, [iconPressed] {
            iconPressed();
            TrayHostActivity::shared().noteMenuAboutToShow();
        });
        m_trayMenu->installEventFilter(this);
    }

    // Keys read just before an end may already be held by a filter when the end
    // begins: count them from the start, so the end knows to wait for them.
    KeysInTransit::startWatching();
    // A screen reader's own keys stay its own, however long it takes to say so.
    ReaderKeysFirst::install();

    // Logging out cannot wait for answers: the session manager's save request
    // (whichever kind it sends) settles the work before it is answered, so the
    // end that follows finds nothing to lose.
    const auto settleForSessionManager = [this](QSessionManager &) {
        if (m_quitting)
            return;
        SessionEnd::settle(
            PendingSaveCoordinator::shared(), *m_coordinator, QDeadlineTimer(sessionEndBudgetMs));
        // A checkpoint is answered the same way and Tandrel runs on.
        SessionEnd::runOn();
    };
    connect(qApp, &QGuiApplication::commitDataRequest, this, settleForSessionManager);
    connect(qApp, &QGuiApplication::saveStateRequest, this, settleForSessionManager);
    // The window system's own end (the session manager's "die", sent without a
    // save request by an immediate logout) comes as a spontaneous Quit; it is an
    // end nobody can be asked about, like a signal.
    qApp->installEventFilter(this);

    captureStateChanged();
    updateCheckForUpdatesEnabled();
}

TandrelShell::~TandrelShell()
{
    AppUpdater::setActivitySource({});
    AppUpdater::shared().setPresenter(nullptr);
    AppUpdater::shared().setRelauncher({});
}

CaptureStatus TandrelShell::captureStatus() const
{
    return CaptureStatusReader::read(*m_coordinator);
}

void TandrelShell::scheduleCaptureStateChanged()
{
    if (m_captureRefreshQueued)
        return;
    m_captureRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_captureRefreshQueued = false;
        captureStateChanged();
    });
}

void TandrelShell::handOverCompletedRecording()
{
    const std::optional<CompletedRecording> completed = m_coordinator->lastCompletedRecording();
    // Only while the main window's content exists, as a window that was closed
    // takes no hand-over until the value next changes.
    if (!completed || !m_mainWindow->isContentAlive())
        return;
    m_library->handleRecordingCompleted(*completed);
    emit recordingHandedOver(*completed);
    m_coordinator->clearLastCompletedRecording();
}

void TandrelShell::launch()
{
    if (m_tray)
        m_tray->show();
    // As the launch finishes: the floating bar and the hide-while-recording
    // rule follow the coordinator from here on.
    QTimer::singleShot(0, this, [this] {
        m_statusBar->follow(captureStatus());
        handleRecordingStateChange(captureStatus().isRecording);
    });
    if (m_options.showMainWindow)
        m_mainWindow->show();
}

void TandrelShell::mediaLibrariesLoaded()
{
    PermissionsModel *permissions = m_mainWindow->permissions();
    permissions->releaseMicrophoneCheck();
    // A microphone plugged in (or a source added) after start lifts the voice
    // banner, one taken away brings it back: the check follows the devices.
    if (MediaModule *media = MediaModuleLoader::module())
        media->watchAudioInputs(permissions, [permissions] { permissions->recheckMicrophone(); });
}

void TandrelShell::runOnAppearSequence()
{
    AppUpdater::shared().start();
    startBrowserCompanionIfNeeded();
    if (!AppInstallation::needsInstallation())
        StorageMonitor::shared().start(m_library.get());
    emit servicesStarted();
}

void TandrelShell::wireStorage()
{
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    transfer.setCaptureActivity(new CoordinatorCaptureActivity(*m_coordinator, this));
    m_folderChooser = std::make_unique<FileDialogFolderChooser>(m_mainWindow.get());
    transfer.setFolderChooser(m_folderChooser.get());
    m_mainWindow->setStorageBanner([this] {
        return new StorageWarningBanner(
            StorageMonitor::shared(), StoragePreferences::shared(), [this] { openSettings(); },
            m_mainWindow.get());
    });
    connect(&transfer, &RecordingTransferModel::errorChanged, this, &TandrelShell::followTransferError);
}

// One "Recording transfer" alert for the model's error, only where no
// transfer status line in the active window shows it: OK clears the error,
// and an error cleared elsewhere closes it.
void TandrelShell::followTransferError()
{
    const std::optional<QString> &error = RecordingTransferModel::shared().error();
    if (!error) {
        if (m_transferAlert)
            m_transferAlert->close();
        return;
    }
    if (m_transferAlert) {
        m_transferAlert->setText(*error);
        return;
    }
    if (RecordingTransferStatus::errorInView(RecordingTransferModel::shared()))
        return;
    m_transferAlert = m_mainWindow->showTransferError(
        *error, [] { RecordingTransferModel::shared().setError(std::nullopt); });
}

void TandrelShell::showStartFailure(const QString &message)
{
    // The status line is shown only while a capture runs, so nothing else would
    // tell the user why the countdown led nowhere.
    if (m_startFailureAlert)
        m_startFailureAlert->close();
    openMainWindow();
    QString reason = message;
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Recording Could Not Start"),
        QStringLiteral("The recording could not start."), QMessageBox::Ok, m_mainWindow.get());
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_startFailureAlert = box;
    box->open();
}

void TandrelShell::showNarrationFailure(const QString &why)
{
    showNarrationAlert(QStringLiteral("Narration Could Not Start"),
        QStringLiteral("The recording goes on without narration."), why);
}

void TandrelShell::showNarrationEnd(const QString &why, const QDateTime &at)
{
    const QString when = at.toString(QStringLiteral("HH:mm:ss"));
    showNarrationAlert(QStringLiteral("Narration Ended"),
        QStringLiteral("The narration ended at %1. The recording goes on without it.").arg(when),
        QStringLiteral("The microphone stopped: %1. What it recorded until %2 is kept.").arg(why, when));
}

void TandrelShell::showMovieSoundEnd(const QString &why, const QDateTime &at)
{
    const QString when = at.toString(QStringLiteral("HH:mm:ss"));
    showSoundAlert(m_movieSoundAlert, QStringLiteral("Movie Sound Ended"),
        QStringLiteral("The screen movie's sound ended at %1. The movie goes on without sound.").arg(when),
        QStringLiteral("The microphone stopped: %1. The movie keeps its sound until %2.").arg(why, when));
}

void TandrelShell::showSoundQuiet(bool movie, int kind, const QString &why, const QDateTime &at)
{
    const QString when = at.toString(QStringLiteral("HH:mm:ss"));
    QPointer<QMessageBox> &alert = movie ? m_movieSoundAlert : m_narrationFailureAlert;
    const QString what = movie ? QStringLiteral("The screen movie's sound") : QStringLiteral("The narration");
    switch (SoundQuiet::Kind(kind)) {
    case SoundQuiet::Kind::silent:
        showSoundAlert(alert, movie ? QStringLiteral("Movie Sound Silent") : QStringLiteral("Narration Silent"),
            QStringLiteral("%1 has received only silence since %2. It records on and keeps any sound that comes.")
                .arg(what, when),
            why);
        break;
    case SoundQuiet::Kind::soundAgain:
        showSoundAlert(alert, movie ? QStringLiteral("Movie Sound Heard Again") : QStringLiteral("Narration Heard Again"),
            QStringLiteral("%1 is heard again since %2.").arg(what, when), QString());
        break;
    case SoundQuiet::Kind::unweighed:
        showSoundAlert(alert, QStringLiteral("Sound Settings Unread"),
            QStringLiteral("%1 records on, but the sound settings could not all be read at %2.").arg(what, when), why);
        break;
    }
}

void TandrelShell::showNarrationAlert(const QString &title, const QString &text, const QString &why)
{
    showSoundAlert(m_narrationFailureAlert, title, text, why);
}

void TandrelShell::showSoundAlert(
    QPointer<QMessageBox> &alert, const QString &title, const QString &text, const QString &why)
{
    // The capture runs with Tandrel's windows hidden and the status line on
    // its small bar: an alert of its own, over whatever is recorded, tells the
    // person the sound they asked for is not being recorded. It is not
    // modal: the capture, and its Stop, go on. The narration and the movie
    // have one each, as either may end alone.
    if (alert)
        alert->close();
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(why);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    alert = box;
    box->show();
    box->raise();
    box->activateWindow();
    // Spoken as well: the focus may stay in the recorded program.
    (new Announcer(box))->announce(text + QLatin1Char(' ') + why);
}

QMessageBox *TandrelShell::narrationFailureAlert() const
{
    return m_narrationFailureAlert;
}

QMessageBox *TandrelShell::movieSoundAlert() const
{
    return m_movieSoundAlert;
}

QMessageBox *TandrelShell::startFailureAlert() const
{
    return m_startFailureAlert;
}

void TandrelShell::startBrowserCompanionIfNeeded()
{
    if (!m_options.startBrowserCompanion || AppInstallation::needsInstallation())
        return;
    BrowserCompanionService &service = BrowserCompanionService::shared();
    CompanionCaptureProviders::install(service, *m_coordinator);
    service.start();
    ChromeNativeHostInstaller::refreshManifestsAtLaunch(QSettings());
}

void TandrelShell::captureStateChanged()
{
    const CaptureStatus status = captureStatus();
    m_trayMenu->setStatus(status);
    m_mainWindow->setCaptureStatus(status);
    if (m_tray)
        m_tray->setIcon(SymbolIcon::icon(MenuBarContent::menuBarIcon(status)));
    m_statusBar->follow(status);
    handleRecordingStateChange(status.isRecording);
    updateCheckForUpdatesEnabled();
}

void TandrelShell::updateCheckForUpdatesEnabled()
{
    const AppUpdater &updater = AppUpdater::shared();
    m_mainWindow->setCheckForUpdatesEnabled(CheckForUpdatesRule::isEnabled(updater.canCheckForUpdates(),
        updater.hasStartupError(), captureStatus(), m_library->recordingTransferInProgress()));
}

void TandrelShell::handleRecordingStateChange(bool isRecording)
{
    if (isRecording == m_wasRecording)
        return;
    m_wasRecording = isRecording;
    if (isRecording) {
        m_hiding.hide();
        return;
    }
    m_hiding.unhide();
    // A capture started with the main window closed still opens its new
    // session there: the window comes back for it.
    if (!m_quitting && m_coordinator->lastCompletedRecording() && !m_mainWindow->isVisible()) {
        openMainWindow();
        handOverCompletedRecording();
        return;
    }
    m_hiding.bringForward();
}

void TandrelShell::openMainWindow()
{
    m_hiding.unhide();
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    ApplicationHiding::activate(m_mainWindow.get());
}

void TandrelShell::comeForward()
{
    const CaptureStatus status = captureStatus();
    if (!status.isRecording) {
        openMainWindow();
        return;
    }
    // Shown (the state may not have reached it yet) and raised over whatever covers it.
    m_statusBar->follow(status);
}

void TandrelShell::openWebCompanion()
{
    // The browser engine is loaded here, at the first opening, not at start-up.
    if (const QString reason = WebCompanionLoader::unavailableReason(); !reason.isEmpty()) {
        QMessageBox::warning(m_mainWindow.get(), QStringLiteral("Web Companion"), reason);
        return;
    }
    WebCompanionLoader::module()->showWindow();
}

QWidget *TandrelShell::webCompanionWindow() const
{
    return WebCompanionLoader::isLoaded() ? WebCompanionLoader::module()->window() : nullptr;
}

void TandrelShell::openSettings()
{
    if (!m_settings) {
        m_settings = std::make_unique<TandrelSettingsView>(m_appearance.get());
        WindowPlacement::install(m_settings.get(), m_mainWindow.get());
        m_storageTab = new StorageSettingsView(m_library.get(), RecordingTransferModel::shared());
        m_settings->setStorageTabs(m_storageTab,
            new StoragePolicySettingsView(StoragePreferences::shared(), StorageMonitor::shared(),
                RecordingTransferModel::shared(), *m_folderChooser));
    } else {
        // "Manage Storage" may have chosen another tab while the window was open.
        m_settings->selectStoredTab();
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void TandrelShell::performMenuAction(MenuBarAction action)
{
    switch (action) {
    case MenuBarAction::openTandrel:
        openMainWindow();
        break;
    case MenuBarAction::quit:
        requestQuit();
        break;
    case MenuBarAction::skillCreator:
        openMainWindow();
        emit m_mainWindow->navigateRequested(LibrarySelection::skillCreator());
        break;
    case MenuBarAction::cancelStart:
        m_coordinator->cancelPendingStart();
        break;
    case MenuBarAction::stop:
        m_coordinator->stop();
        break;
    case MenuBarAction::toggleNarration:
        m_coordinator->toggleVoiceNote();
        break;
    case MenuBarAction::createSOP:
        m_coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
        break;
    case MenuBarAction::designReview:
        m_coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
        break;
    case MenuBarAction::recordWorkflow:
        m_coordinator->start(RecordingTarget::standalone());
        break;
    case MenuBarAction::recordWithNarration:
        m_coordinator->startWithNarration(RecordingTarget::standalone());
        break;
    case MenuBarAction::none:
        break;
    }
}

bool TandrelShell::applicationShouldTerminate()
{
    return QuitGuard::shouldTerminate();
}

void TandrelShell::endSession()
{
    if (m_quitting)
        return;
    m_quitting = true;
    // After a signal the budget counts from the signal itself, not from when a
    // busy event loop got to it: the ten seconds do not wait.
    const QDeadlineTimer deadline = TerminationSignals::deadlineAfterSignal(sessionEndBudgetMs);
    SessionEnd::settle(PendingSaveCoordinator::shared(), *m_coordinator, deadline);
    // A finalization still running when its time is up would hold the teardown
    // (which waits for its threads) past the ten seconds on a busy machine. Its
    // stop is on disk and what it wrote stays (the capture is stopped and
    // unfinished); the edits were settled above: Tandrel ends now, by itself.
    if (m_coordinator->isRecording() || m_coordinator->isStopping()) {
        TandrelLog::line(QStringLiteral("ending now: the capture is left stopped and unfinished"));
        m_coordinator->closeRecordUnfinished();
        tellPeersTandrelEnds(deadline);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Not quit(): that asks every window to close, and an editor whose edits
    // went to a recovery copy would still refuse, leaving Tandrel running.
    QCoreApplication::exit(0);
}

void TandrelShell::endWithoutDisplay()
{
    m_quitting = true;
    // Nothing waits for what could be saved later: there is no later.
    FinishingYield::request();
    const PendingSaveAttempt saved = PendingSaveCoordinator::shared().attemptSaveWithoutQuestions();
    if (saved.isFailed() && !saved.recoveryWritten())
        TandrelLog::line(
            QStringLiteral("ending without the X server: the open editor's edits could not be kept"));
    const QDeadlineTimer deadline(displayLossBudgetMs);
    m_coordinator->stopWithoutEventLoop(deadline);
    tellPeersTandrelEnds(deadline);
}

void TandrelShell::tellPeersTandrelEnds(QDeadlineTimer deadline)
{
    // Ends that skip the event loop's own quit (where the companion is told
    // too) tell the browser's peers here, after the stop is on disk: each gets
    // its answer and "Tandrel is quitting", and the log a line for it. A
    // second end finds nobody left to tell.
    if (deadline.isForever())
        BrowserCompanionService::shared().stop();
    else
        BrowserCompanionService::shared().stopWithin(
            std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
}

bool TandrelShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && event->spontaneous() && !m_quitting) {
        endSession();
        return true;
    }
    // Shown by Tandrel itself (not drawn by the tray), the menu holds the keyboard.
    if (watched == m_trayMenu.get() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        TrayHostActivity::shared().setOwnMenuVisible(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

void TandrelShell::requestQuit()
{
    if (!applicationShouldTerminate())
        return;
    m_quitting = true;
    QCoreApplication::quit();
}
