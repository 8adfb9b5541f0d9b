#include "Support/Capture/WaitUntil.h"
#include "Terminal/TerminalLauncher.h"
#include "UI/Terminal/EmbeddedTerminalController.h"
#include "UI/Terminal/EmbeddedTerminalPresenter.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include "Support/ColourContrast.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(EmbeddedTerminal, ScriptOutputAndExitCodeReachTheWindow)
{
    QTemporaryDir dir;
    // A folder name with a quote, as under a home folder with an apostrophe.
    QDir(dir.path()).mkdir("o'brien");
    const QString script = writeScript(dir, "o'brien/start.command",
                                       "echo \"hello from script $TANDREL_EMBEDDED\"\nexit 2\n");
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(script, "Claude Interview", QString("Demo"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Claude Interview");
    EXPECT_EQ(window->subtitleText(), "Demo");
    EXPECT_EQ(EmbeddedTerminalWindow::active().back(), window);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->state().kind == TerminalRunState::Kind::exited; }, 20000));
    EXPECT_EQ(window->controller()->state(), TerminalRunState::exited(2));
    EXPECT_EQ(window->badgeText(), "Ended (exit 2)");
    EXPECT_TRUE(window->controller()->terminalView()->screenText().contains("hello from script 1"))
        << window->controller()->terminalView()->screenText().toStdString();
    window->controller()->start(); // a second start changes nothing
    EXPECT_EQ(window->controller()->state(), TerminalRunState::exited(2));
    window->close();
    EXPECT_EQ(EmbeddedTerminalWindow::active().back(), window); // kept for a moment
}

// The header's title and subtitle sit on the terminal's dark surface: as
// drawn, their text stands out from it at 4.5:1 or more.
TEST(EmbeddedTerminal, HeaderTextReadsOnItsDarkSurface)
{
    QTemporaryDir dir;
    // clock: the script runs until the terminal ends it
    const QString script = writeScript(dir, "start.command", "echo waiting\nsleep 60\n");
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(
        script, "Claude Interview", QString("Session 20261214-043000-5a6b7c8d"));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->terminalView()->screenText().contains("waiting"); }, 20000));
    const QImage drawn = window->grab().toImage();
    const QColor surface = drawn.pixelColor(3, 3);
    EXPECT_LT(surface.lightnessF(), 0.2) << "the header is dark";
    for (QLabel *label : { window->titleLabel(), window->subtitleLabel() }) {
        ASSERT_TRUE(label->isVisible());
        const QColor text = label->palette().color(label->foregroundRole());
        EXPECT_GE(tandrel::test::contrastRatio(text, surface), 4.5) << label->text().toStdString();
        // The most distinct pixel inside the label: the text as painted.
        const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, tandrel::test::contrastRatio(drawn.pixelColor(x, y), surface));
        EXPECT_GE(best, 4.5) << label->text().toStdString();
    }
    window->close();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->state().kind == TerminalRunState::Kind::exited; }, 10000));
}

TEST(EmbeddedTerminal, ClosingWhileRunningEndsTheChild)
{
    QTemporaryDir dir;
    // clock: the script runs until the terminal ends it
    const QString script = writeScript(dir, "start.command", "echo waiting\nsleep 60\n");
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(script, "Codex Review Brief Session", QString());
    EXPECT_EQ(window->subtitleText(), QString());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->terminalView()->screenText().contains("waiting"); }, 20000));
    EXPECT_EQ(window->badgeText(), "Running");
    window->close();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->state().kind == TerminalRunState::Kind::exited; }, 10000));
}

TEST(EmbeddedTerminal, KeystrokesReachTheChild)
{
    QTemporaryDir dir;
    const QString script = writeScript(dir, "start.command", "read -r answer\necho \"got:$answer\"\nexit 0\n");
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(script, "Gemini Interview", QString("p"));
    TerminalEmulatorWidget *view = window->controller()->terminalView();
    ASSERT_TRUE(tandrel::test::waitUntil(
        [&] { return window->controller()->state().kind == TerminalRunState::Kind::running; }, 20000));
    QTest::keyClicks(view, "yes");
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->controller()->state().kind == TerminalRunState::Kind::exited; }, 20000));
    EXPECT_TRUE(view->screenText().contains("got:yes")) << view->screenText().toStdString();
    EXPECT_EQ(window->badgeText(), QString::fromUtf8("Finished \u2014 switch back to Tandrel"));
    window->close();
}

TEST(EmbeddedTerminal, LauncherPresentsThroughTheInstalledPresenter)
{
    QTemporaryDir dir;
    const QString script = writeScript(dir, "start.command", "exit 0\n");
    EmbeddedTerminalPresenter presenter;
    TerminalLauncher::setEmbeddedPresenter(&presenter);
    // Also when the check below stops the test: the queued launch then finds no presenter.
    const auto presenterGoes = qScopeGuard([] { TerminalLauncher::setEmbeddedPresenter(nullptr); });
    const auto before = EmbeddedTerminalWindow::active().size();
    TerminalLauncher::launch(script, "Claude Interview", std::nullopt);
    EXPECT_EQ(EmbeddedTerminalWindow::active().size(), before); // on a later turn, not at once
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (EmbeddedTerminalWindow::active().size()) == (before + 1); }, 5000));
    EmbeddedTerminalWindow::active().back()->close();
}
