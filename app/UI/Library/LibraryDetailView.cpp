#include "UI/Library/LibraryDetailView.h"

#include "Model/LibraryModel.h"
#include "UI/Access/QuietFocus.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Library/EmptyLibraryView.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/PendingScreenView.h"
#include "UI/Library/ProjectDetailView.h"
#include "UI/Library/ProjectStepDetailView.h"
#include "UI/Library/SessionDetailView.h"
#include "UI/Library/SkillCreatorView.h"
#include "UI/Skills/InstallTargetsView.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

LibraryDetailView::LibraryDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_coordinator(coordinator)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    ScreenFocus::holdsScreens(m_stack);
    layout->addWidget(m_stack);
    m_empty = new EmptyLibraryView(coordinator, m_stack);
    m_project = new ProjectDetailView(library, m_stack);
    m_step = new ProjectStepDetailView(library, coordinator, m_stack);
    m_session = new SessionDetailView(library, coordinator, m_stack);
    m_skillCreator = new SkillCreatorView(coordinator, m_stack);
    m_pending = new PendingScreenView(m_stack);
    for (QWidget *screen : { static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_project),
             static_cast<QWidget *>(m_step), static_cast<QWidget *>(m_session),
             static_cast<QWidget *>(m_skillCreator), static_cast<QWidget *>(m_pending) })
        m_stack->addWidget(screen);

    // The router observes the whole model, not only the selection.
    for (auto signal : { &LibraryModel::selectionChanged, &LibraryModel::sessionsChanged,
             &LibraryModel::projectsChanged, &LibraryModel::skillsChanged, &LibraryModel::promptsChanged })
        connect(library, signal, this, &LibraryDetailView::refresh);
    refresh();
}

void LibraryDetailView::setSOPEditorFactory(SessionScreenFactory factory)
{
    m_sopFactory = std::move(factory);
    m_sopSessionID.clear();
    refresh();
}

void LibraryDetailView::setReviewBriefScreen(QWidget *screen, SessionScreenFollower follow)
{
    m_makeReviewBrief = nullptr;
    place(m_reviewBrief, screen);
    m_followReviewBrief = std::move(follow);
    refresh();
}

void LibraryDetailView::setReviewBriefScreen(ScreenMaker make, SessionScreenFollower follow)
{
    wait(m_reviewBrief, m_makeReviewBrief, std::move(make));
    m_followReviewBrief = std::move(follow);
    refresh();
}

void LibraryDetailView::setSkillsHome(QWidget *screen)
{
    m_makeSkillsHome = nullptr;
    place(m_skillsHome, screen);
    refresh();
}

void LibraryDetailView::setSkillsHome(ScreenMaker make)
{
    wait(m_skillsHome, m_makeSkillsHome, std::move(make));
    refresh();
}

void LibraryDetailView::setPromptsHome(QWidget *screen)
{
    m_makePromptsHome = nullptr;
    place(m_promptsHome, screen);
    refresh();
}

void LibraryDetailView::setPromptsHome(ScreenMaker make)
{
    wait(m_promptsHome, m_makePromptsHome, std::move(make));
    refresh();
}

void LibraryDetailView::setInstallTargets(QWidget *screen)
{
    m_makeInstallTargets = nullptr;
    place(m_installTargets, screen);
    refresh();
}

void LibraryDetailView::setInstallTargets(ScreenMaker make)
{
    wait(m_installTargets, m_makeInstallTargets, std::move(make));
    refresh();
}

void LibraryDetailView::wait(QWidget *&slot, ScreenMaker &maker, ScreenMaker make)
{
    maker = std::move(make);
    place(slot, nullptr);
}

QWidget *LibraryDetailView::made(QWidget *&slot, ScreenMaker &make)
{
    if (!slot && make) {
        // Once built, the screen stays for the rest of the window's life.
        QWidget *screen = make();
        make = nullptr;
        place(slot, screen);
    }
    return slot;
}

void LibraryDetailView::place(QWidget *&slot, QWidget *screen)
{
    if (slot) {
        m_stack->removeWidget(slot);
        slot->deleteLater();
    }
    slot = screen;
    if (screen)
        m_stack->addWidget(screen);
}

QWidget *LibraryDetailView::currentScreen() const
{
    return m_stack->currentWidget();
}

void LibraryDetailView::refresh()
{
    // A change of screen can change the selection again (through whoever
    // takes the focus, say): that change is shown once this one is done,
    // never from inside it, which would leave two screens on show.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        showRoute();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void LibraryDetailView::showRoute()
{
    const LibraryRoute route = LibraryRoute::decide(*m_library, m_library->selection());
    QWidget *previous = m_stack->currentWidget();
    m_route = route;
    QWidget *next = screenFor(route);
    bool focusFollows = false;
    if (previous && previous != next) {
        m_switchedSinceNavigation = true;
        // Hiding a screen that holds the focus hands it to the next widget in
        // the window, the sidebar's list, which would take that as a new
        // selection; the focus stays in the detail instead, and goes on into
        // the new screen once it shows.
        // Nothing holds it meanwhile: the stack, a bare filler to a screen
        // reader, would be announced on the way; nor is the control left,
        // which Qt would announce once more as it lets go of it.
        QWidget *focus = QApplication::focusWidget();
        if (focus && previous->isAncestorOf(focus)) {
            m_leftFocus.insert(previous, focus);
            QuietFocus::clear(focus);
            focusFollows = true;
        }
        leave(previous);
    }
    m_stack->setCurrentWidget(next);
    if (focusFollows || QApplication::focusWidget() == m_stack)
        focusInto(next);
}

void LibraryDetailView::focusInto(QWidget *screen)
{
    m_focusScreen = screen;
    m_focusTries = 0;
    m_focusFromOutside = false;
    placeFocus();
}

void LibraryDetailView::focusCurrentScreen()
{
    QWidget *screen = m_stack->currentWidget();
    QWidget *focus = QApplication::focusWidget();
    const bool stayed = !std::exchange(m_switchedSinceNavigation, false);
    if (!screen || !isVisible())
        return;
    if (focus && screen->isAncestorOf(focus)) {
        // The key of the screen the person is already on takes them to its
        // start, as it does on every screen.
        QWidget *first = stayed ? ScreenFocus::firstControl(screen) : nullptr;
        if (first && first != focus)
            first->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    m_focusScreen = screen;
    m_focusTries = 0;
    m_focusFromOutside = true;
    placeFocus();
}

void LibraryDetailView::placeFocus()
{
    QWidget *screen = m_focusScreen;
    if (!screen || m_stack->currentWidget() != screen)
        return;
    // The stack is only a holder: a screen reader calls it an empty "layered
    // pane", and Tab from it leaves the screen. The screen, or the person,
    // may have placed the focus meanwhile; then it stays.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != m_stack && (!m_focusFromOutside || screen->isAncestorOf(focus)))
        return;
    QWidget *target = m_leftFocus.value(screen);
    if (!target || !screen->isAncestorOf(target) || !ScreenFocus::isStop(target))
        target = ScreenFocus::firstControl(screen);
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A screen still filling in (its list read on a worker) gets its controls a moment later.
    if (++m_focusTries < 40)
        QTimer::singleShot(50, this, &LibraryDetailView::placeFocus);
}

void LibraryDetailView::leave(QWidget *screen)
{
    if (screen == m_project)
        m_project->leave();
    else if (screen == m_step)
        m_step->leave();
    else if (screen == m_session)
        m_session->leave();
    else if (screen == m_installTargets) {
        // Install Skills starts again from the beginning on the next visit.
        if (auto *installTargets = qobject_cast<InstallTargetsView *>(screen))
            installTargets->leave();
    } else if (screen == m_sopEditor && m_sopEditor) {
        // A fresh editor per session: the old one ends when it leaves.
        m_leftFocus.remove(m_sopEditor);
        m_stack->removeWidget(m_sopEditor);
        m_sopEditor->deleteLater();
        m_sopEditor = nullptr;
        m_sopSessionID.clear();
    }
}

QWidget *LibraryDetailView::screenFor(const LibraryRoute &route)
{
    using Screen = LibraryRoute::Screen;
    switch (route.screen) {
    case Screen::emptyLibrary:
        return m_empty;
    case Screen::project:
        m_project->setProject(*route.project);
        return m_project;
    case Screen::projectStep:
        m_step->setStep(*route.project, *route.step);
        return m_step;
    case Screen::workflowSession:
        m_session->setSession(*route.session);
        return m_session;
    case Screen::sopEditor:
        if (!m_sopFactory) {
            m_pending->setContent(QStringLiteral("SOP Editor"), LibraryDisplayName::of(*route.session));
            return m_pending;
        }
        if (!m_sopEditor || m_sopSessionID != route.session->id) {
            if (m_sopEditor) {
                m_stack->removeWidget(m_sopEditor);
                m_sopEditor->deleteLater();
            }
            m_sopEditor = m_sopFactory(*route.session, m_stack);
            m_sopSessionID = route.session->id;
            m_stack->addWidget(m_sopEditor);
        }
        return m_sopEditor;
    case Screen::reviewBrief:
        if (!reviewBriefScreen()) {
            m_pending->setContent(QStringLiteral("Review Brief"), LibraryDisplayName::of(*route.session));
            return m_pending;
        }
        if (m_followReviewBrief)
            m_followReviewBrief(m_reviewBrief, *route.session);
        return m_reviewBrief;
    case Screen::skillsHome:
        if (skillsHome())
            return m_skillsHome;
        m_pending->setContent(QStringLiteral("Skills Library"),
            m_library->selection() && !m_library->selection()->id().isEmpty() ? m_library->selection()->id()
                                                                              : QString());
        return m_pending;
    case Screen::promptsHome:
        if (promptsHome())
            return m_promptsHome;
        m_pending->setContent(QStringLiteral("Prompts Library"),
            m_library->selection() && !m_library->selection()->id().isEmpty() ? m_library->selection()->id()
                                                                              : QString());
        return m_pending;
    case Screen::skillCreator:
        return m_skillCreator;
    case Screen::installTargets:
        if (installTargets())
            return m_installTargets;
        m_pending->setContent(QStringLiteral("Install Skills"), QString());
        return m_pending;
    }
    return m_empty;
}
