#include "UI/Library/LibraryBrowser.h"

#include "Model/LibraryModel.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/ScreenPlaces.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/InstallHandoffView.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/PublishToGitHubSheet.h"
#include "UI/Skills/QuarantineReviewStore.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Storage/RecordingArchiveActions.h"

#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

LibraryBrowser::LibraryBrowser(
    MainWindow *window, CaptureCoordinator *coordinator, LibraryModel *library, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_coordinator(coordinator)
    , m_library(library)
{
    setPublishSheetFactory(PublishToGitHubSheet::factory());
    window->setWorkingContentMaker([this] { build(); });
    new ScreenPlaces(library, window);
    // Once the screen chosen shows: after the navigation itself (the shell's
    // handler, connected before this one, has just run it), and only when it
    // went ahead. A refused one (an editor's question answered with Stay, a
    // save that failed) leaves the keys where the question gave them back.
    connect(window, &MainWindow::navigateRequested, this, [this](const LibrarySelection &selection) {
        if (!(m_library->selection() == selection))
            return;
        QTimer::singleShot(0, this, [this] {
            if (m_detail)
                m_detail->focusCurrentScreen();
        });
    });
}

void LibraryBrowser::build()
{
    if (m_sidebar || !m_window)
        return;
    LibraryModel *library = m_library;
    CaptureCoordinator *coordinator = m_coordinator;
    m_sidebar = new SessionListView(library, coordinator);
    m_detail = new LibraryDetailView(library, coordinator);
    m_detail->setSOPEditorFactory([library, coordinator](const Session &session, QWidget *parent) {
        return makeSOPDetailView(session, library, coordinator, parent);
    });
    // Only the sidebar and the first screen shown are built with the working
    // layout; every other screen is built, and wired, on its first visit.
    m_detail->setReviewBriefScreen([library, coordinator] { return makeReviewBrief(library, coordinator); },
        [](QWidget *screen, const Session &session) {
            static_cast<FeedbackDetailView *>(screen)->showSession(session);
        });
    m_detail->setSkillsHome([this] {
        m_skillsHome = new SkillsHomeView(m_library);
        m_skillsHome->setPublishSheetFactory(m_publishSheetFactory);
        return m_skillsHome.data();
    });
    m_detail->setPromptsHome([this] { return new PromptsHomeView(m_library); });
    m_detail->setInstallTargets([this] {
        auto *screen = new InstallTargetsView(m_library, std::make_shared<QuarantineReviewStore>());
        InstallHandoffView::installInto(screen);
        return screen;
    });
    m_window->setSidebar(m_sidebar);
    m_window->setDetail(m_detail);
}

SessionListView *LibraryBrowser::sidebar()
{
    build();
    return m_sidebar;
}

LibraryDetailView *LibraryBrowser::detail()
{
    build();
    return m_detail;
}

QWidget *LibraryBrowser::makeReviewBrief(LibraryModel *library, CaptureCoordinator *coordinator)
{
    auto *briefs = new FeedbackDetailView(library, coordinator);
    // The review brief's Export menu and archive banner.
    auto *archive = new RecordingArchiveActions(library, briefs);
    briefs->toolbar()->addWidget(archive->exportButton());
    briefs->setArchiveBanner(archive->banner());
    if (auto *content = briefs->findChild<QScrollArea *>())
        archive->disableWhileTransferring(content);
    QObject::connect(
        briefs, &FeedbackDetailView::sessionShown, archive, &RecordingArchiveActions::setSession);
    return briefs;
}

void LibraryBrowser::setPublishSheetFactory(PublishSheetFactory factory)
{
    m_publishSheetFactory = std::move(factory);
    if (m_skillsHome)
        m_skillsHome->setPublishSheetFactory(m_publishSheetFactory);
}

SkillsHomeView *LibraryBrowser::skillsHome()
{
    return qobject_cast<SkillsHomeView *>(detail()->skillsHome());
}

PromptsHomeView *LibraryBrowser::promptsHome()
{
    return qobject_cast<PromptsHomeView *>(detail()->promptsHome());
}

InstallTargetsView *LibraryBrowser::installTargets()
{
    return qobject_cast<InstallTargetsView *>(detail()->installTargets());
}

LibraryBrowser *LibraryBrowser::install(TandrelShell &shell)
{
    return new LibraryBrowser(shell.mainWindow(), shell.coordinator(), shell.library(), &shell);
}
