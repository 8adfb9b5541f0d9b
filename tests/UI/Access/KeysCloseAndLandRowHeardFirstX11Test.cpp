#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

// A row the person's own key moves to is told before the work that key
// causes: the sidebar's Down opens another screen, and a reader that gets
// the screen's changes first says nothing of the row (it weighs each change
// before it reads on, and prunes what piles up). So after Down or Up on any
// list or tree the screen keys reach, the row's focus comes before anything
// else a reader queues, and the whole burst stays under the reader's flood
// guard. And a screen key passes no holder a reader names by its role alone.
namespace {

using namespace tandrel::test;

// Orca starts pruning at this many queued events.
constexpr int readerFloodGuard = 50;

const QStringList readerEvents { QStringLiteral("object:state-changed"), QStringLiteral("object:property-change"),
    QStringLiteral("object:children-changed"), QStringLiteral("object:text-changed"),
    QStringLiteral("object:selection-changed"), QStringLiteral("object:active-descendant-changed"),
    QStringLiteral("window:") };

QString rowText(const QModelIndex &index)
{
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
}

bool isFocusOn(const AccessibleEvent &event, const QString &name)
{
    return event.type.startsWith(QLatin1String("object:state-changed:focused")) && event.detail1 == 1
        && event.name == name;
}

class KeysCloseAndLandRowHeardFirstX11Test : public ActiveShellTest
{
protected:
    // One key on `view`: empty when the row it lands on is told first; else what went wrong.
    QString pressOn(QAbstractItemView *view, const QString &key, const QString &place)
    {
        if (!listener.catchUp(app.window) && !listener.catchUp(app.window))
            return place + QStringLiteral(": the listener fell behind");
        const QModelIndex before = view->currentIndex();
        if (!pressKeys({ key }))
            return place + QStringLiteral(": the key was not pressed");
        if (!waitUntil([&] { return view->currentIndex() != before || !view->hasFocus(); }, 5000))
            return {}; // the end of the rows: nothing moved
        if (!view->hasFocus())
            return {}; // the row took the keys elsewhere; its landing is another test's
        const QString row = rowText(view->currentIndex());
        if (!listener.heardUpToNow(app.window) && !listener.heardUpToNow(app.window))
            return place + QStringLiteral(": the listener fell behind");
        const QList<AccessibleEvent> heard = listener.events();
        const auto told = std::find_if(
            heard.cbegin(), heard.cend(), [&](const AccessibleEvent &event) { return isFocusOn(event, row); });
        const QString what = QStringLiteral("%1 %2 to \"%3\"").arg(place, key, row);
        if (told == heard.cend())
            return what + QStringLiteral(": the row was never told");
        // The row left (its focus going, or told once more as the keys
        // settled on it) may come first; nothing else a reader queues may.
        // A label's new name a reader sets aside by its role.
        const QString left = before.isValid() ? rowText(before) : QString();
        QStringList before_;
        for (auto event = heard.cbegin(); event != told; ++event) {
            const bool focus = event->type.startsWith(QLatin1String("object:state-changed:focused"));
            if ((focus && (event->detail1 == 0 || event->name == left))
                || (event->type.startsWith(QLatin1String("object:property-change:accessible-name"))
                    && event->role == QLatin1String("label")))
                continue;
            before_ << event->type + QLatin1Char(' ') + event->role + QStringLiteral(" '") + event->name
                    + QLatin1Char('\'');
        }
        if (!before_.isEmpty())
            return what + QStringLiteral(": told after %1 other events, first %2")
                              .arg(before_.size())
                              .arg(before_.first());
        if (heard.size() >= readerFloodGuard)
            return what + QStringLiteral(": %1 events in the burst").arg(heard.size());
        return {};
    }

    // Down to the next row and Up back, on every visible list or tree not walked yet.
    QStringList walkViews(const QString &place)
    {
        QStringList faults;
        for (QAbstractItemView *view : app.window->findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || !view->model() || view->model()->rowCount(view->rootIndex()) < 2
                || view->focusPolicy() == Qt::NoFocus || walked.contains(view))
                continue;
            walked.insert(view);
            const QString where = place + QStringLiteral(" ") + view->accessibleName();
            view->setFocus(Qt::TabFocusReason);
            if (!waitUntil([&] { return view->hasFocus(); }, 10000)) {
                faults << where + QStringLiteral(" never took the keys");
                continue;
            }
            walkedNames << where;
            for (const char *key : { "Down", "Up" }) {
                const QString fault = pressOn(view, QString::fromLatin1(key), where);
                if (!fault.isEmpty())
                    faults << fault;
                // Back on the view the walk is on, wherever the row took the keys.
                view->setFocus(Qt::TabFocusReason);
                if (!waitUntil([&] { return view->hasFocus(); }, 10000))
                    break;
            }
        }
        return faults;
    }

    AccessibleEventListener listener;
    QSet<QAbstractItemView *> walked;
    QStringList walkedNames;
};

TEST_F(KeysCloseAndLandRowHeardFirstX11Test, TheRowAKeyMovesToIsToldBeforeWhatItOpens)
{
    saveRefundHelperSkill();
    for (const char *name : { "Code review", "Bug triage" })
        PromptStore::create(QString::fromLatin1(name), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt);
    app.browser->library()->reload();
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), readerEvents));

    QStringList faults;
    // The sidebar first: each of its rows opens a screen, the first visit builds it.
    QTreeView *sidebar = app.window->findChild<QTreeView *>();
    for (QTreeView *tree : app.window->findChildren<QTreeView *>()) {
        if (tree->accessibleName() == QStringLiteral("Library"))
            sidebar = tree;
    }
    ASSERT_TRUE(sidebar);
    sidebar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }, 10000));
    walked.insert(sidebar);
    for (int step = 0; step < 8; ++step) {
        const QString fault = pressOn(sidebar, QStringLiteral("Down"), QStringLiteral("sidebar"));
        if (!fault.isEmpty())
            faults << fault;
        sidebar->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }, 10000));
    }
    const QString back = pressOn(sidebar, QStringLiteral("Up"), QStringLiteral("sidebar"));
    if (!back.isEmpty())
        faults << back;
    for (int digit = 1; digit <= 4; ++digit) {
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *screen = app.browser->detail()->currentScreen();
                return screen && screen->isVisible();
            },
            10000));
        faults << walkViews(QStringLiteral("Ctrl+%1").arg(digit));
    }
    EXPECT_GE(walkedNames.size(), 1) << walkedNames.join('\n').toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString() << "\nwalked:\n"
                                  << walkedNames.join('\n').toStdString();
}

// Every screen key, from the toolbar and from the sidebar: the keys land in
// the screen passing only holders a reader passes over or names by their words.
TEST_F(KeysCloseAndLandRowHeardFirstX11Test, ScreenKeysPassNoLayeredPane)
{
    QStringList faults;
    QTreeView *sidebar = nullptr;
    for (QTreeView *tree : app.window->findChildren<QTreeView *>()) {
        if (tree->accessibleName() == QStringLiteral("Library"))
            sidebar = tree;
    }
    ASSERT_TRUE(sidebar);
    QWidget *toolbarButton = nullptr;
    for (QToolButton *button : app.window->findChildren<QToolButton *>()) {
        if (!toolbarButton && button->isVisible() && (button->focusPolicy() & Qt::TabFocus))
            toolbarButton = button;
    }
    ASSERT_TRUE(toolbarButton);
    for (QWidget *from : { toolbarButton, static_cast<QWidget *>(sidebar) }) {
        for (int digit = 1; digit <= 4; ++digit) {
            from->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return from->hasFocus(); }, 10000));
            ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
            ASSERT_TRUE(waitUntil(
                [&] {
                    QWidget *screen = app.browser->detail()->currentScreen();
                    QWidget *focus = QApplication::focusWidget();
                    return screen && screen->isVisible() && focus && screen->isAncestorOf(focus);
                },
                10000));
            QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            for (QAccessibleInterface *up = focus ? focus->parent() : nullptr; up; up = up->parent()) {
                if (up->role() == QAccessible::LayeredPane && up->text(QAccessible::Name).isEmpty())
                    faults << QStringLiteral("Ctrl+%1 from %2 passes an unnamed layered pane (%3)")
                                  .arg(digit)
                                  .arg(QString::fromLatin1(from->metaObject()->className()))
                                  .arg(up->object() ? QString::fromLatin1(up->object()->metaObject()->className())
                                                    : QString());
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

} // namespace
