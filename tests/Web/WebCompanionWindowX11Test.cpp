#include "Support/AccessibleElementLocator.h"
#include "Support/AccessibleEventListener.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "UI/Access/TruthfulStates.h"
#include "UI/Companion/WebCompanionWindow.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

class WebCompanionWindowX11Test : public tandrel::test::CoordinatorFixture
{
};

// A screen reader's "Toggle" on the Pin button turns pinning on and off, as a
// click does: the window follows the button's check state, not only its clicks.
TEST_F(WebCompanionWindowX11Test, ThePinButtonsAccessibleToggleSwitchesPinning)
{
    WebCompanionController controller(coordinator.get());
    WebCompanionWindow window(controller);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    for (const bool expected : { true, false }) {
        QProcess *helper = tandrel::test::startAccessibleAction(QCoreApplication::applicationPid(), QString(),
            QStringLiteral("Pin"), QStringLiteral("Toggle"), &window);
        // The action is answered by this thread: keep its event loop running.
        ASSERT_TRUE(waitUntil([&] { return helper->state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(helper->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(helper->exitCode(), 0) << helper->readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return controller.isPinningMode() == expected; }, 5000)) << expected;
        EXPECT_EQ(window.pinAction()->isChecked(), expected);
    }

    // A click still works the same way.
    window.pinAction()->trigger();
    EXPECT_TRUE(controller.isPinningMode());
    window.pinAction()->trigger();
    EXPECT_FALSE(controller.isPinningMode());
}

// The keys coming back to a loaded page (from the address field, as Tab or a
// click brings them) are heard on the page: its document or the element that
// has them, never the unnamed widget that shows the page, which a reader
// passes in silence (the page's parts kept saying they had the keys while
// they were in the address field, so the engine tells nothing new).
TEST_F(WebCompanionWindowX11Test, KeysBackOnThePageAreHeardOnThePage)
{
    TruthfulStates::installEverywhere();
    QTemporaryDir pages;
    const QString path = pages.filePath(QStringLiteral("page.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Test page</title></head><body><h1>Heading</h1>"
               "<button>Press me</button></body></html>");
    file.close();
    WebCompanionController controller(coordinator.get());
    WebCompanionWindow window(controller);
    window.resize(900, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 10000));
    QWebEngineView *view = controller.webView();
    ASSERT_NE(view, nullptr);
    QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
    controller.setUrlString(QUrl::fromLocalFile(path).toString());
    controller.loadURL();
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
    auto *address = window.findChild<QLineEdit *>();
    ASSERT_NE(address, nullptr);

    tandrel::test::AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    QStringList wrong;
    for (int round = 0; round < 2; ++round) {
        address->setFocus(Qt::ShortcutFocusReason);
        ASSERT_TRUE(waitUntil([&] { return address->hasFocus(); }, 10000));
        ASSERT_TRUE(focusEvents.catchUp(&window) || focusEvents.catchUp(&window));
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()); }, 10000));
        ASSERT_TRUE(focusEvents.heardUpToNow(&window) || focusEvents.heardUpToNow(&window));
        bool onThePage = false;
        for (const tandrel::test::AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 != 1)
                continue;
            if (event.role == QStringLiteral("filler") || event.role == QStringLiteral("text"))
                wrong << QStringLiteral("round %1: heard %2 '%3'").arg(round).arg(event.role, event.name);
            else
                onThePage = true;
        }
        if (!onThePage)
            wrong << QStringLiteral("round %1: nothing of the page was heard").arg(round);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

} // namespace
