#pragma once

#include "Library/Session.h"
#include "UI/Library/LibraryRoute.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class CaptureCoordinator;
class EmptyLibraryView;
class LibraryModel;
class PendingScreenView;
class ProjectDetailView;
class ProjectStepDetailView;
class QStackedWidget;
class SessionDetailView;
class SkillCreatorView;

// The detail column: reads the library's selection on every change of the
// library and shows the one screen for it. Only the SOP editor is made anew
// per session; every other screen keeps its instance while the selection
// moves between items of its kind and follows its new input itself. Screens
// that other parts of the application provide are plugged in below; until
// they are, an empty state names the selection. A screen plugged in as a
// maker is built on its first visit, which keeps it out of the start.
class LibraryDetailView : public QWidget
{
    Q_OBJECT

public:
    // Builds the SOP editor for one session (a new one per session id).
    using SessionScreenFactory = std::function<QWidget *(const Session &session, QWidget *parent)>;
    // Hands a kept screen the session it is to show.
    using SessionScreenFollower = std::function<void(QWidget *screen, const Session &session)>;
    // Builds a screen the first time it is to be shown.
    using ScreenMaker = std::function<QWidget *()>;

    LibraryDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    void setSOPEditorFactory(SessionScreenFactory factory);
    void setReviewBriefScreen(QWidget *screen, SessionScreenFollower follow);
    void setReviewBriefScreen(ScreenMaker make, SessionScreenFollower follow);
    // These read the library's selection themselves.
    void setSkillsHome(QWidget *screen);
    void setSkillsHome(ScreenMaker make);
    void setPromptsHome(QWidget *screen);
    void setPromptsHome(ScreenMaker make);
    void setInstallTargets(QWidget *screen);
    void setInstallTargets(ScreenMaker make);

    // The plugged-in screens, built now if they still wait for a first visit.
    QWidget *reviewBriefScreen() { return made(m_reviewBrief, m_makeReviewBrief); }
    QWidget *skillsHome() { return made(m_skillsHome, m_makeSkillsHome); }
    QWidget *promptsHome() { return made(m_promptsHome, m_makePromptsHome); }
    QWidget *installTargets() { return made(m_installTargets, m_makeInstallTargets); }

    const LibraryRoute &route() const { return m_route; }
    QWidget *currentScreen() const;
    EmptyLibraryView *emptyLibraryView() const { return m_empty; }
    ProjectDetailView *projectView() const { return m_project; }
    ProjectStepDetailView *stepView() const { return m_step; }
    SessionDetailView *sessionView() const { return m_session; }
    SkillCreatorView *skillCreatorView() const { return m_skillCreator; }
    PendingScreenView *pendingView() const { return m_pending; }

    void refresh();
    // The keyboard goes into the screen shown (a screen chosen with Ctrl+1 to
    // Ctrl+4, say): where the person left it there, else its first control.
    // Already inside it, the key of that screen goes to its first control.
    void focusCurrentScreen();

private:
    void showRoute();
    QWidget *screenFor(const LibraryRoute &route);
    void leave(QWidget *screen);
    void place(QWidget *&slot, QWidget *screen);
    void wait(QWidget *&slot, ScreenMaker &maker, ScreenMaker make);
    QWidget *made(QWidget *&slot, ScreenMaker &make);
    void focusInto(QWidget *screen);
    void placeFocus();

    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    LibraryRoute m_route;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    // Where the focus was when a screen was left, for the next visit.
    QHash<QWidget *, QPointer<QWidget>> m_leftFocus;
    QPointer<QWidget> m_focusScreen;
    int m_focusTries = 0;
    // The focus is taken into m_focusScreen even from outside the detail.
    bool m_focusFromOutside = false;
    // Whether a screen replaced another since the last navigation key was handled.
    bool m_switchedSinceNavigation = false;
    QStackedWidget *m_stack;
    EmptyLibraryView *m_empty;
    ProjectDetailView *m_project;
    ProjectStepDetailView *m_step;
    SessionDetailView *m_session;
    SkillCreatorView *m_skillCreator;
    PendingScreenView *m_pending;

    SessionScreenFactory m_sopFactory;
    QPointer<QWidget> m_sopEditor;
    QString m_sopSessionID;
    QWidget *m_reviewBrief = nullptr;
    ScreenMaker m_makeReviewBrief;
    SessionScreenFollower m_followReviewBrief;
    QWidget *m_skillsHome = nullptr;
    ScreenMaker m_makeSkillsHome;
    QWidget *m_promptsHome = nullptr;
    ScreenMaker m_makePromptsHome;
    QWidget *m_installTargets = nullptr;
    ScreenMaker m_makeInstallTargets;
};
