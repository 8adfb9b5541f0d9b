#pragma once

#include "UI/Skills/PublishSheetFactory.h"

#include <QObject>

class CaptureCoordinator;
class InstallTargetsView;
class LibraryDetailView;
class LibraryModel;
class MainWindow;
class PromptsHomeView;
class SessionListView;
class SkillsHomeView;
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
    SkillsHomeView *skillsHome() const { return m_skillsHome; }
    PromptsHomeView *promptsHome() const { return m_promptsHome; }
    InstallTargetsView *installTargets() const { return m_installTargets; }
    // The skill editor's publish item opens the sheet this makes; without one it is disabled.
    void setPublishSheetFactory(PublishSheetFactory factory);

private:
    LibraryModel *m_library;
    SessionListView *m_sidebar;
    LibraryDetailView *m_detail;
    SkillsHomeView *m_skillsHome;
    PromptsHomeView *m_promptsHome;
    InstallTargetsView *m_installTargets;
};
