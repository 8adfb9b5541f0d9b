#include "UI/Library/LibraryBrowser.h"

#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryDetailView.h"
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
#include <QToolBar>
#include <QToolButton>

LibraryBrowser::LibraryBrowser(
    MainWindow *window, CaptureCoordinator *coordinator, LibraryModel *library, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
    m_sidebar = new SessionListView(library, coordinator);
    m_detail = new LibraryDetailView(library, coordinator);
    m_detail->setSOPEditorFactory([library, coordinator](const Session &session, QWidget *parent) {
        return makeSOPDetailView(session, library, coordinator, parent);
    });
    auto *briefs = new FeedbackDetailView(library, coordinator);
    // The review brief's Export menu and archive banner.
    auto *archive = new RecordingArchiveActions(library, briefs);
    briefs->toolbar()->addWidget(archive->exportButton());
    briefs->setArchiveBanner(archive->banner());
    if (auto *content = briefs->findChild<QScrollArea *>())
        archive->disableWhileTransferring(content);
    QObject::connect(
        briefs, &FeedbackDetailView::sessionShown, archive, &RecordingArchiveActions::setSession);
    m_detail->setReviewBriefScreen(briefs, [](QWidget *screen, const Session &session) {
        static_cast<FeedbackDetailView *>(screen)->showSession(session);
    });
    m_skillsHome = new SkillsHomeView(library);
    m_detail->setSkillsHome(m_skillsHome);
    setPublishSheetFactory(PublishToGitHubSheet::factory());
    m_promptsHome = new PromptsHomeView(library);
    m_detail->setPromptsHome(m_promptsHome);
    m_installTargets = new InstallTargetsView(library, std::make_shared<QuarantineReviewStore>());
    m_detail->setInstallTargets(m_installTargets);
    InstallHandoffView::installInto(m_installTargets);
    window->setSidebar(m_sidebar);
    window->setDetail(m_detail);
}

void LibraryBrowser::setPublishSheetFactory(PublishSheetFactory factory)
{
    m_skillsHome->setPublishSheetFactory(std::move(factory));
}

LibraryBrowser *LibraryBrowser::install(TandrelShell &shell)
{
    return new LibraryBrowser(shell.mainWindow(), shell.coordinator(), shell.library(), &shell);
}
