#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "UI/Shell/MainWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A menu of the menu bar opened with Alt and its letter keeps the keys:
// its first item is current and heard, nothing in the window under it takes
// the focus back a moment later (which closed the menu, or let Down move in
// the window), and Down moves to its next item. Every menu of the bar, each
// opened several times, as a person opening it again after a slip would;
// alone, and with a screen reader that takes every key first (Qt then hands
// each key to the bus and gets it back later, the Alt after the menu opened).
namespace {

using namespace tandrel::test;

QList<QAction *> usable(QMenu *menu)
{
    QList<QAction *> items;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            items << action;
    }
    return items;
}

// Counts a key's releases handed back to a window by the accessibility
// bridge (no longer spontaneous): the last of a chord's keys to come back.
class HandedBack : public QObject
{
public:
    explicit HandedBack(int key)
        : m_key(key)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && !event->spontaneous() && watched->isWindowType()
            && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++m_count;
        return false;
    }

private:
    int m_key;
    int m_count = 0;
};

struct Reader
{
    const char *label;
    // How long it holds each key; none listens for keys at 0.
    int keyLagMs;
};

void PrintTo(const Reader &reader, std::ostream *out)
{
    *out << reader.label;
}

// A menu of the bar and the letter that opens it.
struct LetteredMenu
{
    QMenu *menu;
    QString letter;
    QString name;
};

QList<LetteredMenu> letteredMenus(QMenuBar *bar)
{
    QList<LetteredMenu> menus;
    for (QAction *entry : bar->actions()) {
        const qsizetype mark = entry->text().indexOf(QLatin1Char('&'));
        if (entry->menu() && mark >= 0 && mark + 1 < entry->text().size())
            menus.append({ entry->menu(), entry->text().at(mark + 1).toLower(),
                QString(entry->text()).remove(QLatin1Char('&')) });
    }
    return menus;
}

QString focusClassName()
{
    return QString::fromLatin1(
        QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

class FocusComesBackFromTheMenuBarX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Reader>
{
protected:
    // Focus events, heard as the reader under test hears them (taking every key first, or not at all).
    bool listenForFocus(AccessibleEventListener &focusEvents)
    {
        const QStringList heard { QStringLiteral("object:state-changed:focused") };
        return GetParam().keyLagMs > 0
            ? focusEvents.startTakingKeys(QCoreApplication::applicationPid(), heard, GetParam().keyLagMs)
            : focusEvents.start(QCoreApplication::applicationPid(), heard);
    }

    // Notes every control of the window heard taking the focus since the last catch-up:
    // while a menu is open only the menu's own parts may be.
    void noteWindowFocusHeard(AccessibleEventListener &focusEvents, const QString &where, QStringList &wrong)
    {
        if (!focusEvents.heardUpToNow(app.window) && !focusEvents.heardUpToNow(app.window)) {
            wrong << where + QStringLiteral(": events never caught up");
            return;
        }
        for (const AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 == 1 && event.role != QStringLiteral("menu item")
                && event.role != QStringLiteral("menu") && event.role != QStringLiteral("menu bar"))
                wrong << where + QStringLiteral(": heard ") + event.role + QStringLiteral(" '") + event.name
                        + QLatin1Char('\'');
        }
    }
};

TEST_P(FocusComesBackFromTheMenuBarX11Test, AltAndALetterOpenAMenuThatKeepsTheKeys)
{
    QMenuBar *bar = app.window->menuBar();
    ASSERT_NE(bar, nullptr);
    AccessibleEventListener focusEvents;
    ASSERT_TRUE(listenForFocus(focusEvents));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    QStringList wrong;
    int opened = 0;
    for (const auto &[menu, letter, name] : letteredMenus(bar)) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString where = name + QStringLiteral(" (Alt+") + letter + QStringLiteral(", try %1)").arg(attempt + 1);
            ASSERT_TRUE(waitUntil([&] { return app.window->isActiveWindow() && !QApplication::activePopupWidget(); },
                10000));
            ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
            const QPointer<QWidget> before = QApplication::focusWidget();
            ASSERT_TRUE(pressKeys({ QStringLiteral("alt+") + letter }));
            const QList<QAction *> items = usable(menu);
            ASSERT_GE(items.size(), 1) << name.toStdString();
            if (!waitUntil([&] { return menu->isVisible() && menu->activeAction() == items.first(); }, 10000)) {
                wrong << where + QStringLiteral(": no menu with its first item current");
                continue;
            }
            ++opened;
            // The window under it leaves it the keys: open and on its first item a while on.
            if (!stillTrueAfter(300, [&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }))
                wrong << where + QStringLiteral(": the menu closed under the keys");
            if (items.size() > 1 && menu->isVisible()) {
                ASSERT_TRUE(pressKeys({ QStringLiteral("Down") }));
                if (!waitUntil([&] { return menu->activeAction() == items.at(1) || !menu->isVisible(); }, 10000)
                    || !menu->isVisible())
                    wrong << where + QStringLiteral(": Down did not move to its second item");
            }
            // Nothing of the window was heard while the menu was open.
            noteWindowFocusHeard(focusEvents, where, wrong);
            for (int close = 0; close < 3 && QApplication::activePopupWidget(); ++close) {
                QPointer<QWidget> popup = QApplication::activePopupWidget();
                ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
                ASSERT_TRUE(waitUntil([&] { return !popup || !popup->isVisible(); }, 10000));
            }
            // Leaving the bar's keys too (a second Escape), back in the window.
            if (bar->hasFocus()) {
                ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
            }
            // Back where they were before Alt.
            if (!waitUntil([&] { return !bar->hasFocus() && QApplication::focusWidget() == before; }, 10000))
                wrong << where + QStringLiteral(": Escape left the keys on ") + focusClassName();
        }
    }
    EXPECT_GE(opened, 6) << "the walk opened at least two menus three times each";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// Alt pressed and let go alone puts the keys on the menu bar; a menu's letter
// then opens that menu, its first item current. A reader hands every key back
// to the window late, the Alt too, and an Escape pressed just before the Alt
// after it: no late key ends what the person's Alt started. Between two menus opened with Alt and their letters no
// control of the window is told to have the keys.
TEST_P(FocusComesBackFromTheMenuBarX11Test, AltTappedThenALetterOpensItsMenu)
{
    QMenuBar *bar = app.window->menuBar();
    ASSERT_NE(bar, nullptr);
    AccessibleEventListener focusEvents;
    ASSERT_TRUE(listenForFocus(focusEvents));
    QStringList wrong;
    const QList<LetteredMenu> menus = letteredMenus(bar);
    ASSERT_GE(menus.size(), 2);
    const auto closeAll = [&] {
        for (int close = 0; close < 4 && (QApplication::activePopupWidget() || bar->hasFocus()); ++close) {
            QPointer<QWidget> popup = QApplication::activePopupWidget();
            if (!pressKeys({ QStringLiteral("Escape") }))
                return false;
            if (!waitUntil([&] { return !popup || !popup->isVisible(); }, 10000))
                return false;
        }
        return waitUntil([&] { return !bar->hasFocus() && !QApplication::activePopupWidget(); }, 10000);
    };
    const auto opensOnItsFirstItem = [&](QMenu *menu, const QString &where) {
        const QList<QAction *> items = usable(menu);
        if (items.isEmpty()
            || !waitUntil([&] { return menu->isVisible() && menu->activeAction() == items.first(); }, 10000)) {
            wrong << where + QStringLiteral(": no menu with its first item current");
            return false;
        }
        if (!stillTrueAfter(300, [&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; })) {
            wrong << where + QStringLiteral(": the menu closed under the keys");
            return false;
        }
        return true;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto &[menu, letter, name] : menus) {
            const QString where = QStringLiteral("Alt, then ") + letter + QStringLiteral(" (try %1)").arg(attempt + 1);
            ASSERT_TRUE(waitUntil([&] { return app.window->isActiveWindow() && !QApplication::activePopupWidget(); },
                10000));
            ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
            if (attempt == 0) {
                ASSERT_TRUE(pressKeys({ QStringLiteral("alt") }));
            } else {
                // Escape just before the Alt, in one go: a reader hands the
                // Escape back after the person's Alt, which must not end
                // the keyboard mode that Alt starts.
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                              { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape"),
                                  QStringLiteral("alt") }),
                    0);
                ASSERT_TRUE(waitForXServer());
            }
            if (!waitUntil([&] { return bar->hasFocus(); }, 10000))
                wrong << where + QStringLiteral(": Alt alone did not put the keys on the menu bar");
            // The reader's late copies of the Alt come meanwhile.
            else if (!stillTrueAfter(300, [&] { return bar->hasFocus(); }))
                wrong << where + QStringLiteral(": the menu bar let the keys go before the letter");
            ASSERT_TRUE(pressKeys({ letter }));
            opensOnItsFirstItem(menu, where);
            noteWindowFocusHeard(focusEvents, where, wrong);
            ASSERT_TRUE(closeAll()) << where.toStdString();
        }
    }
    // Alt and one menu's letter, then Alt and the next one's while the first is open.
    for (qsizetype at = 0; at + 1 < menus.size(); ++at) {
        const QString where = QStringLiteral("Alt+") + menus[at].letter + QStringLiteral(", then Alt+")
            + menus[at + 1].letter;
        ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
        ASSERT_TRUE(pressKeys({ QStringLiteral("alt+") + menus[at].letter }));
        if (opensOnItsFirstItem(menus[at].menu, where)) {
            ASSERT_TRUE(pressKeys({ QStringLiteral("alt+") + menus[at + 1].letter }));
            opensOnItsFirstItem(menus[at + 1].menu, where);
        }
        noteWindowFocusHeard(focusEvents, where, wrong);
        ASSERT_TRUE(closeAll()) << where.toStdString();
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// Keys pressed just before Alt and a menu's letter, in one go: the letter's
// shortcut opens the menu at once, while a reader hands those keys back only
// after it. However late they come, they neither close that menu nor take
// the keys off the bar, and no control of the window is heard meanwhile.
// Every menu of the bar, after each of the keys a person leaves a menu with.
TEST_P(FocusComesBackFromTheMenuBarX11Test, KeysPressedJustBeforeAltAndALetterLeaveItsMenuOpen)
{
    QMenuBar *bar = app.window->menuBar();
    ASSERT_NE(bar, nullptr);
    AccessibleEventListener focusEvents;
    ASSERT_TRUE(listenForFocus(focusEvents));
    QStringList wrong;
    int opened = 0;
    const QList<QStringList> before { { QStringLiteral("Escape") }, { QStringLiteral("alt") },
        { QStringLiteral("Escape"), QStringLiteral("Escape") } };
    for (const auto &[menu, letter, name] : letteredMenus(bar)) {
        const QList<QAction *> items = usable(menu);
        ASSERT_GE(items.size(), 1);
        for (const QStringList &keys : before) {
            const QString where = keys.join(QLatin1Char(' ')) + QStringLiteral(", then Alt+") + letter;
            ASSERT_TRUE(waitUntil([&] { return app.window->isActiveWindow() && !QApplication::activePopupWidget(); },
                10000));
            ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
            const QPointer<QWidget> focusBefore = QApplication::focusWidget();
            const HandedBack letterBack(QKeySequence(letter)[0].key());
            ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                          QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers") } + keys
                              + QStringList { QStringLiteral("alt+") + letter }),
                0);
            ASSERT_TRUE(waitForXServer());
            if (!waitUntil([&] { return menu->isVisible() && menu->activeAction() == items.first(); }, 10000)) {
                wrong << where + QStringLiteral(": no menu with its first item current");
            } else if (!waitUntil([&] { return letterBack.count() > 0; }, 10000)) {
                wrong << where + QStringLiteral(": the keys never came back from the accessibility bus");
            } else {
                ++opened;
                // Every key of the chord came back and went where it went.
                if (!menu->isVisible() || QApplication::activePopupWidget() != menu)
                    wrong << where + QStringLiteral(": the menu closed under the keys");
            }
            noteWindowFocusHeard(focusEvents, where, wrong);
            for (int close = 0; close < 4 && (QApplication::activePopupWidget() || bar->hasFocus()); ++close) {
                QPointer<QWidget> popup = QApplication::activePopupWidget();
                ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
                ASSERT_TRUE(waitUntil([&] { return !popup || !popup->isVisible(); }, 10000));
            }
            if (!waitUntil([&] { return !bar->hasFocus() && QApplication::focusWidget() == focusBefore; }, 10000))
                wrong << where + QStringLiteral(": Escape left the keys on ") + focusClassName();
        }
    }
    EXPECT_GE(opened, 6) << "the walk opened at least two menus three times each";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Readers, FocusComesBackFromTheMenuBarX11Test,
    ::testing::Values(Reader { "Alone", 0 }, Reader { "UnderAReaderTakingKeys", 60 }),
    [](const ::testing::TestParamInfo<Reader> &info) { return std::string(info.param.label); });

} // namespace
