#include "UI/Shell/MainWindow.h"

#include "Install/AppInstallation.h"
#include "Permissions/PermissionsModel.h"
#include "UI/Access/QuietFocus.h"
#include "UI/Access/ToolbarFocus.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/FirstFrameWatch.h"
#include "UI/Shell/InstallationView.h"
#include "UI/Shell/NavigationPlaces.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/VoicePermissionsBanner.h"
#include "UI/Shell/WindowPlacement.h"
#include "UI/Shell/WorkAreaPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QWidget *placeholder(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// A comfortable share of a large screen, the classic size on a small one, never more than fits.
QSize initialSize(QSize available)
{
    const QSize classic(1100, 720);
    if (!available.isValid())
        return classic;
    const int width = std::clamp(available.width() * 7 / 10, classic.width(), 1600);
    const int height = std::clamp(available.height() * 8 / 10, classic.height(), 1050);
    return QSize(width, height).boundedTo(available);
}

} // namespace

bool MainWindow::bypassPermissionsGate()
{
    static const bool bypass = qgetenv("TANDREL_BYPASS_PERMISSIONS_GATE") == "1";
    return bypass;
}

MainWindow::MainWindow(
    PermissionsModel *permissions, std::function<bool()> needsInstallation, QWidget *parent)
    : QMainWindow(parent)
    , m_permissions(permissions)
    , m_needsInstallation(needsInstallation ? std::move(needsInstallation) : std::function<bool()>([] {
        return AppInstallation::needsInstallation();
    }))
{
    m_permissions->setParent(this);
    setWindowTitle(QStringLiteral("Tandrel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(720, 480);
    resize(initialSize(screen() ? screen()->availableGeometry().size() : QSize()));
    WorkAreaPlacement::install(this);

    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);

    connect(m_permissions, &PermissionsModel::changed, this, &MainWindow::evaluateGates);

    buildMenus();
    buildToolbar();
    evaluateGates();
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::workingLayout()
{
    if (m_working)
        return m_working;
    auto *working = new QWidget(m_stack);
    m_working = working;
    auto *column = new QVBoxLayout(working);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerSlot = new QWidget(working);
    auto *bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerSlot->hide();
    column->addWidget(m_bannerSlot);
    m_voiceBanner = new VoicePermissionsBanner(working);
    connect(m_voiceBanner, &VoicePermissionsBanner::reviewRequested, this, &MainWindow::showPermissionsSheet);
    column->addWidget(m_voiceBanner);
    m_split = new QSplitter(Qt::Horizontal, working);
    m_split->addWidget(placeholder(QStringLiteral("Library"), m_split));
    m_split->addWidget(
        placeholder(QStringLiteral("Choose Create SOP from the Capture menu to record your first "
                                   "workflow."),
            m_split));
    m_split->setStretchFactor(1, 1);
    column->addWidget(m_split, 1);
    m_stack->addWidget(working);
    placeStorageBanner();
    showVoiceBannerState();
    return working;
}

VoicePermissionsBanner *MainWindow::voiceBanner()
{
    workingLayout();
    return m_voiceBanner;
}

void MainWindow::showVoiceBannerState()
{
    // Before the library first shows the microphone is left unchecked, and
    // before the first frame is on screen the banner waits for its check.
    if (m_working && m_gate == Gate::working) {
        m_voiceBanner->setVisible(!(
            m_permissions->speech() && (!m_permissions->microphoneChecked() || m_permissions->microphone())));
        // Where the microphone is what is missing, the sound server may be why.
        const bool microphoneMissing
            = m_permissions->speech() && m_permissions->microphoneChecked() && !m_permissions->microphone();
        m_voiceBanner->showSoundServer(
            microphoneMissing ? m_permissions->soundServer() : SoundServerState::running);
    }
}

InstallationView *MainWindow::installationView()
{
    if (!m_installation) {
        m_installation = new InstallationView(m_stack);
        m_stack->addWidget(m_installation);
        connect(
            m_installation, &InstallationView::revealRequested, this, &MainWindow::revealInFilesRequested);
        connect(m_installation, &InstallationView::quitRequested, this, &MainWindow::quitRequested);
    }
    return m_installation;
}

OnboardingView *MainWindow::onboardingView()
{
    if (!m_onboarding) {
        m_onboarding = new OnboardingView(
            m_permissions, OnboardingView::Mode::onboarding, m_needsInstallation, m_stack);
        m_stack->addWidget(m_onboarding);
    }
    return m_onboarding;
}

QWidget *MainWindow::pageFor(Gate gate)
{
    switch (gate) {
    case Gate::installation:
        return installationView();
    case Gate::onboarding:
        return onboardingView();
    case Gate::working:
        workingLayout();
        makeWorkingContent();
        return m_working;
    }
    return workingLayout();
}

void MainWindow::setWorkingContentMaker(std::function<void()> make)
{
    m_makeWorkingContent = std::move(make);
    if (m_pagesLive && m_gate == Gate::working)
        makeWorkingContent();
}

void MainWindow::makeWorkingContent()
{
    // Taken out first: the maker installs through setSidebar and setDetail, which ask for it again.
    if (auto make = std::exchange(m_makeWorkingContent, nullptr))
        make();
}

void MainWindow::buildMenus()
{
    QMenu *app = menuBar()->addMenu(QStringLiteral("&Tandrel"));
    m_checkForUpdates = app->addAction(QStringLiteral("Check for Updates…"));
    connect(m_checkForUpdates, &QAction::triggered, this, &MainWindow::checkForUpdatesRequested);
    app->addSeparator();
    m_settings = app->addAction(SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("Settings…"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settings, &QAction::triggered, this, &MainWindow::settingsRequested);

    m_captureMenu = new CaptureMenu(QStringLiteral("&Capture"), this);
    menuBar()->addMenu(m_captureMenu);
    connect(m_captureMenu, &CaptureMenu::chosen, this, &MainWindow::captureActionChosen);

    QMenu *navigate = menuBar()->addMenu(QStringLiteral("&Navigate"));
    const std::pair<QString, LibrarySelection> targets[] = {
        { QStringLiteral("Skills Library"), LibrarySelection::skillsLibrary() },
        { QStringLiteral("Prompts Library"), LibrarySelection::promptsLibrary() },
        { QStringLiteral("Skill Creator"), LibrarySelection::skillCreator() },
        { QStringLiteral("Install Skills"), LibrarySelection::installTargets() },
    };
    int digit = 1;
    for (const auto &[title, selection] : targets) {
        QAction *action = navigate->addAction(title);
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + digit++)));
        connect(action, &QAction::triggered, this, [this, selection] {
            // The keys go into the screen chosen: the sidebar keeping them
            // meanwhile would announce its row for that screen on the way.
            QWidget *focus = QApplication::focusWidget();
            if (focus && m_split && m_split->widget(0) && m_split->widget(0)->isAncestorOf(focus))
                QuietFocus::clear(focus);
            const auto *places = findChild<NavigationPlaces *>(QString(), Qt::FindDirectChildrenOnly);
            emit navigateRequested(places ? places->placeFor(selection) : selection);
        });
        m_navigate.append(action);
    }

    QMenu *windows = menuBar()->addMenu(QStringLiteral("&Window"));
    m_webCompanion = windows->addAction(QStringLiteral("Web Companion"));
    connect(m_webCompanion, &QAction::triggered, this, &MainWindow::webCompanionRequested);
}

void MainWindow::buildToolbar()
{
    QToolBar *toolbar = addToolBar(QStringLiteral("Main"));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolbarFocus::reachByTab(toolbar);
    QAction *settings
        = toolbar->addAction(SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("Settings"));
    settings->setToolTip(
        QStringLiteral("Open Tandrel settings, including Light, Dark, and System appearance."));
    connect(settings, &QAction::triggered, this, &MainWindow::settingsRequested);
    m_permissionsAction = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("checkmark.shield")), QStringLiteral("Permissions"));
    m_permissionsAction->setToolTip(QStringLiteral("Review Tandrel's Screen Recording, Accessibility, Input "
                                                   "Monitoring, Microphone, and Speech permissions."));
    connect(m_permissionsAction, &QAction::triggered, this, &MainWindow::showPermissionsSheet);
    m_companionSlot = toolbar->addSeparator();
}

QAction *MainWindow::navigateAction(const QString &title) const
{
    for (QAction *action : m_navigate) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MainWindow::setSidebar(QWidget *sidebar)
{
    workingLayout();
    m_makeWorkingContent = nullptr;
    QWidget *old = m_split->widget(0);
    m_split->replaceWidget(0, sidebar);
    delete old;
}

void MainWindow::setDetail(QWidget *detail)
{
    workingLayout();
    QWidget *old = m_split->widget(1);
    m_split->replaceWidget(1, detail);
    delete old;
}

QWidget *MainWindow::sidebar()
{
    workingLayout();
    makeWorkingContent();
    return m_split->widget(0);
}

QWidget *MainWindow::detail()
{
    workingLayout();
    makeWorkingContent();
    return m_split->widget(1);
}

void MainWindow::setStorageBanner(std::function<QWidget *()> make)
{
    m_makeStorageBanner = std::move(make);
    if (m_working)
        placeStorageBanner();
}

void MainWindow::placeStorageBanner()
{
    if (auto make = std::exchange(m_makeStorageBanner, nullptr)) {
        m_bannerSlot->layout()->addWidget(make());
        m_bannerSlot->show();
    }
}

void MainWindow::setCompanionStatusWidget(QWidget *widget)
{
    QToolBar *toolbar = findChild<QToolBar *>(QStringLiteral("mainToolbar"));
    toolbar->insertWidget(m_companionSlot, widget);
    toolbar->removeAction(m_companionSlot);
}

void MainWindow::setCaptureStatus(const CaptureStatus &status)
{
    m_captureMenu->setStatus(status);
}

void MainWindow::setCheckForUpdatesEnabled(bool enabled)
{
    m_checkForUpdates->setEnabled(enabled);
}

void MainWindow::evaluateGates()
{
    if (m_needsInstallation())
        m_gate = Gate::installation;
    else if (m_permissions->requiredGranted() || bypassPermissionsGate())
        m_gate = Gate::working;
    else
        m_gate = Gate::onboarding;
    showVoiceBannerState();
    if (!m_pagesLive)
        return;
    QWidget *page = pageFor(m_gate);
    if (m_stack->currentWidget() != page)
        m_stack->setCurrentWidget(page);
}

void MainWindow::showPermissionsSheet()
{
    if (m_sheet)
        return;
    m_sheet = new QDialog(this);
    m_sheet->setWindowTitle(QStringLiteral("Permissions"));
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *checklist
        = new OnboardingView(m_permissions, OnboardingView::Mode::settings, m_needsInstallation, m_sheet);
    layout->addWidget(checklist);
    connect(checklist, &OnboardingView::doneClicked, m_sheet, &QDialog::accept);
    connect(m_sheet, &QDialog::finished, this, [this] {
        m_sheet = nullptr;
        m_permissions->refresh();
    });
    // As tall as the whole checklist where the screen allows; a shorter screen
    // scrolls the list while the buttons below it stay in view.
    const QSize wanted = checklist->sizeHint();
    int height = wanted.height();
    if (QScreen *screen = this->screen()) {
        const int titleBar = std::max(0, frameGeometry().height() - geometry().height());
        height = std::min(height, screen->availableGeometry().height() - titleBar);
    }
    m_sheet->resize(wanted.width(), height);
    WindowPlacement::install(m_sheet, this);
    m_sheet->open();
}

QMessageBox *MainWindow::showTransferError(const QString &message, std::function<void()> acknowledged)
{
    auto *alert = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Recording transfer"), message, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [acknowledged] {
        if (acknowledged)
            acknowledged();
    });
    alert->open();
    return alert;
}

void MainWindow::setVisible(bool visible)
{
    // The first showing reads the permissions before the window is laid out,
    // so the gate's page is the only one built and the first one on screen.
    if (visible && !m_pagesLive) {
        m_pagesLive = true;
        FirstFrameWatch::install(this, [this] { emit firstFramePresented(); });
        m_permissions->refresh();
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    const bool reopened = !m_contentAlive || !m_shownOnce;
    m_contentAlive = true;
    m_shownOnce = true;
    if (reopened)
        emit contentShown();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    m_contentAlive = false;
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_permissions->refresh();
    QMainWindow::changeEvent(event);
}
