#include "UI/Library/LibraryBrowser.h"

#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillsHomeView.h"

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
    m_detail->setReviewBriefScreen(
        new FeedbackDetailView(library, coordinator), [](QWidget *screen, const Session &session) {
            static_cast<FeedbackDetailView *>(screen)->showSession(session);
        });
    m_skillsHome = new SkillsHomeView(library);
    m_detail->setSkillsHome(m_skillsHome);
    m_promptsHome = new PromptsHomeView(library);
    m_detail->setPromptsHome(m_promptsHome);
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
