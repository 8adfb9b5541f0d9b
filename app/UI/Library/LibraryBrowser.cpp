#include "UI/Library/LibraryBrowser.h"

#include "Capture/CaptureCoordinator.h"
#include "Session/LibraryModel.h"
#include "Session/PendingSaveCoordinator.h"
#include "Session/SOPRecoveryStore.h"
#include "Terminal/TerminalLauncher.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Terminal/EmbeddedTerminalPresenter.h"

LibraryBrowser::LibraryBrowser(MainWindow *window, CaptureCoordinator *coordinator,
                               std::unique_ptr<LibraryModel> library, QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
{
    m_sidebar = new SessionListView(m_library.get(), coordinator);
    m_detail = new LibraryDetailView(m_library.get(), coordinator);
    window->setSidebar(m_sidebar);
    window->setDetail(m_detail);
    connect(window, &MainWindow::navigateRequested, m_library.get(),
            [library = m_library.get()](const LibrarySelection &selection) { library->navigate(selection); });
}

LibraryBrowser::~LibraryBrowser() = default;

LibraryBrowser *LibraryBrowser::install(TandrelShell &shell)
{
    static EmbeddedTerminalPresenter terminal;
    TerminalLauncher::setEmbeddedPresenter(&terminal);
    auto library =
        std::make_unique<LibraryModel>(&PendingSaveCoordinator::shared(), SOPRecoveryStore::atStorageRoot());
    auto *browser = new LibraryBrowser(shell.mainWindow(), shell.coordinator(), std::move(library), &shell);
    connect(&shell, &TandrelShell::recordingHandedOver, browser->library(),
            [library = browser->library()](const CompletedRecording &completed) {
                library->handleRecordingCompleted(completed);
            });
    return browser;
}
