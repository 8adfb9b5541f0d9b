#pragma once

#include <QObject>

#include <memory>

class CaptureCoordinator;
class LibraryDetailView;
class LibraryModel;
class MainWindow;
class SessionListView;
class TandrelShell;

// The library browser in the main window: one library model for the life of
// the application, the sidebar and the detail column in the window's split,
// the window's navigation menu and the hand-over of finished recordings.
class LibraryBrowser : public QObject
{
    Q_OBJECT

public:
    // Sidebar and detail go into the window; the model lives as long as this object.
    LibraryBrowser(MainWindow *window, CaptureCoordinator *coordinator, std::unique_ptr<LibraryModel> library,
                   QObject *parent = nullptr);
    ~LibraryBrowser() override;

    // Also takes the shell's recording hand-over and installs the embedded terminal.
    static LibraryBrowser *install(TandrelShell &shell);

    LibraryModel *library() const { return m_library.get(); }
    SessionListView *sidebar() const { return m_sidebar; }
    LibraryDetailView *detail() const { return m_detail; }

private:
    std::unique_ptr<LibraryModel> m_library;
    SessionListView *m_sidebar;
    LibraryDetailView *m_detail;
};
