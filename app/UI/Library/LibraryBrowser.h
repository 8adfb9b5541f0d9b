#pragma once

#include "UI/Skills/PublishSheetFactory.h"

#include <QObject>
#include <QPointer>

class CaptureCoordinator;
class InstallTargetsView;
class LibraryDetailView;
class LibraryModel;
class MainWindow;
class PromptsHomeView;
class QWidget;
class SessionListView;
class SkillsHomeView;
class TandrelShell;

// The library browser in the main window: the sidebar and the detail column
// in the window's split, both on the shell's library model. They are built
// when the window first shows its working layout (or when asked for), so a
// start that shows the installation or permissions gate never builds them.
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
    // Asking for the sidebar or the detail builds both.
    SessionListView *sidebar();
    LibraryDetailView *detail();
    // These screens are built on their first visit; asking for one builds it.
    SkillsHomeView *skillsHome();
    PromptsHomeView *promptsHome();
    InstallTargetsView *installTargets();
    // The skill editor's publish item opens the sheet this makes; without one it is disabled.
    void setPublishSheetFactory(PublishSheetFactory factory);

private:
    void build();
    static QWidget *makeReviewBrief(LibraryModel *library, CaptureCoordinator *coordinator);

    QPointer<MainWindow> m_window;
    CaptureCoordinator *m_coordinator;
    LibraryModel *m_library;
    SessionListView *m_sidebar = nullptr;
    LibraryDetailView *m_detail = nullptr;
    PublishSheetFactory m_publishSheetFactory;
    QPointer<SkillsHomeView> m_skillsHome; // once built
};
