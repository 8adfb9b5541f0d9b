#pragma once

#include <QObject>

class CaptureCoordinator;
class LibraryDetailView;
class LibraryModel;
class MainWindow;
class SessionListView;
class TandrelShell;

// The library browser in the main window: the sidebar and the detail column
// in the window's split, both on the shell's library model.
class LibraryBrowser : public QObject
{
    Q_OBJECT

public:
    // Sidebar and detail go into the window; the model outlives this object.
    LibraryBrowser(MainWindow *window, CaptureCoordinator *coordinator, LibraryModel *library,
        QObject *parent = nullptr);

    // Into the shell's main window.
    static LibraryBrowser *install(TandrelShell &shell);

    LibraryModel *library() const { return m_library; }
    SessionListView *sidebar() const { return m_sidebar; }
    LibraryDetailView *detail() const { return m_detail; }

private:
    LibraryModel *m_library;
    SessionListView *m_sidebar;
    LibraryDetailView *m_detail;
};
