#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"

#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <gtest/gtest.h>

// Every tab bar of every window tells the bus, as Orca reads it, the tab an
// arrow key moved to: a focus event from a page tab that bears the tab's
// title, is selected and knows its place under its list (a reader drops an
// element whose place is -1 as gone, and says nothing). The walk finds the
// tab bars itself: a tab set added to any window later is met the same way.
namespace {

using namespace tandrel::test;

class ReadableWidgetsTabsX11Test : public ActiveShellTest
{
};

TEST_F(ReadableWidgetsTabsX11Test, EveryTabAnArrowReachesIsHeardWithItsTitle)
{
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+comma") }));
    ASSERT_TRUE(waitUntil(
        [&] { return app.shell.settingsWindow() && app.shell.settingsWindow()->isActiveWindow(); }, 10000));

    QStringList faults;
    QStringList walked;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QTabBar *found : window->findChildren<QTabBar *>()) {
            QPointer<QTabBar> bar(found);
            if (!bar->isVisible() || bar->count() < 2)
                continue;
            window->activateWindow();
            bar->setCurrentIndex(0);
            bar->setFocus(Qt::TabFocusReason);
            if (!waitUntil([&] { return bar && bar->hasFocus() && window->isActiveWindow(); }, 10000)) {
                faults << window->windowTitle() + QStringLiteral(": the tab bar never held the keys");
                continue;
            }
            // Right to the last tab, then Left back to the first: each tab twice but the ends.
            QList<int> steps;
            for (int index = 1; index < bar->count(); ++index)
                steps << index;
            for (int index = bar->count() - 2; index >= 0; --index)
                steps << index;
            for (int expected : std::as_const(steps)) {
                const QString key = expected > bar->currentIndex() ? QStringLiteral("Right") : QStringLiteral("Left");
                const QString tab = bar->tabText(expected).remove(QLatin1Char('&'));
                const QString where = window->windowTitle() + QStringLiteral(" › ") + key + QStringLiteral(" to ") + tab;
                walked << where;
                AccessibleEventListener heard;
                ASSERT_TRUE(heard.start(QCoreApplication::applicationPid(),
                    { QStringLiteral("object:state-changed:focused"), QStringLiteral("focus:") }));
                ASSERT_TRUE(heard.catchUp(window) || heard.catchUp(window));
                ASSERT_TRUE(pressKeys({ key }));
                if (!waitUntil([&] { return bar && bar->currentIndex() == expected; }, 10000)) {
                    faults << where + QStringLiteral(": the tab did not change");
                    break;
                }
                ASSERT_TRUE(heard.heardUpToNow(window) || heard.heardUpToNow(window));
                bool spoken = false;
                for (const AccessibleEvent &event : heard.events()) {
                    if (event.type != QStringLiteral("object:state-changed:focused") || event.detail1 != 1)
                        continue;
                    spoken = event.role == QStringLiteral("page tab") && event.name == tab
                        && event.indexInParent == expected && event.selected;
                    if (!spoken)
                        faults << where + QStringLiteral(": heard ") + event.role + QStringLiteral(" '") + event.name
                                + QStringLiteral("' at ") + QString::number(event.indexInParent)
                                + (event.selected ? QStringLiteral(", selected") : QStringLiteral(", not selected"));
                }
                if (!spoken)
                    faults << where + QStringLiteral(": no page tab heard taking the focus");
            }
        }
    }
    // A walk that met no tab bar found nothing to check, not nothing wrong.
    EXPECT_TRUE(walked.join(QLatin1Char('\n')).contains(QStringLiteral("Storage Rules")))
        << walked.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

} // namespace
