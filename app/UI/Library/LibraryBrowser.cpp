#include "UI/Library/LibraryBrowser.h"

#include "Terminal/TerminalLauncher.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Terminal/EmbeddedTerminalPresenter.h"

LibraryBrowser::LibraryBrowser(
    MainWindow *window, CaptureCoordinator *coordinator, LibraryModel *library, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
    m_sidebar = new SessionListView(library, coordinator);
    m_detail = new LibraryDetailView(library, coordinator);
    window->setSidebar(m_sidebar);
    window->setDetail(m_detail);
}

LibraryBrowser *LibraryBrowser::install(TandrelShell &shell)
{
    static EmbeddedTerminalPresenter terminal;
    TerminalLauncher::setEmbeddedPresenter(&terminal);
    return new LibraryBrowser(shell.mainWindow(), shell.coordinator(), shell.library(), &shell);
}
