#include "Capture/CaptureCoordinator.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/CompletedRecording.h"
#include "Model/LibraryModel.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/ReviewFilesTab.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"

#include "../Skills/QuarantinedReview.h"
#include "Documents/ReviewFixtureSupport.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/WindowCrawler.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// One walk over every window Tandrel can show, as a screen-reader user
// exploring it would meet them: from each screen every menu, tab, sheet,
// message box and chooser its commands open is read from the accessibility
// bus and checked (names, Tab stops, pictures, markup, window kinds). The
// walker finds the windows itself; a window added later is checked here
// without a new test.
namespace {

using namespace tandrel::test;

// What the walk never presses without a "…" (a window first, where Cancel
// is still possible): commands that act outside the windows or change the
// library.
const QRegularExpression neverPressed(QStringLiteral(
    "^(quit|record|stop|capture|delete|remove|discard|reveal|show in|show export|open|copy|retry|start|"
    "install|uninstall|publish "
    "update|restore|offload|check|refresh|rescan|approve|allow|trust|quarantine|decline|"
    "reject|clear|favourite|pin|unpin|include|forward|back|locate|move|send|run|launch|new|add|save|pull|"
    "manage|review permissions|choose|pick|export|duplicate|keep|done|cancel|close|skip|"
    "undo|redo|bring|voice|mute|generate|regenerate|accept|dismiss|sign|log)\\b"));
// Windows that open only after the network or a browser engine answers (the
// web companion has its own walk below), the Capture menu's kinds, which
// start a capture (walked below too), and the AI tools' terminals.
const QRegularExpression neverAtAll(QStringLiteral(
    "^(check for updates|web companion|create sop|sop creator|design|skill creator|workflow|review brief|"
    "claude|codex|gemini|terminal)"));

class EveryWindowCrawledX11Test : public ActiveShellTest
{
protected:
    void SetUp() override
    {
        ActiveShellTest::SetUp();
        // Each window's texts are asked piece by piece as a reader asks them.
        crawler.readTexts(true);
    }
    void TearDown() override { report(); }

    QAction *screenAction(const QString &title) const { return app.window->navigateAction(title); }

    // Back to the main window on the screen a command may have left.
    std::function<void()> backTo(const QString &screen)
    {
        return [this, screen] {
            if (QAction *action = screenAction(screen))
                action->trigger();
            if (!app.window->isActiveWindow())
                app.window->activateWindow();
            EXPECT_TRUE(waitUntil(
                [&] {
                    QWidget *shown = app.browser->detail()->currentScreen();
                    return shown && shown->isVisible() && app.window->isActiveWindow();
                },
                10000))
                << "the screen is shown in the active window";
        };
    }

    void openScreen(const QString &title)
    {
        QAction *action = screenAction(title);
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *screen = app.browser->detail()->currentScreen();
                return screen && screen->isVisible() && app.window->isActiveWindow();
            },
            15000))
            << title.toStdString();
    }

    // A crawl that checks only its first window would pass with nothing tried:
    // each reaches at least this many (the windows a whole crawl checked,
    // counted from its record; raise them when a crawl reaches more).
    void expectReached(int windows)
    {
        EXPECT_GE(crawler.windows().size(), windows) << crawler.windows().join('\n').toStdString();
    }

    // The walk's faults fail the test, naming the window, role and path.
    void report()
    {
        const QString log = QStringLiteral(TANDREL_BINARY_DIR "/accessibility/crawl-")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .replace(QLatin1Char('/'), QLatin1Char('-'))
            + QStringLiteral(".txt");
        QFile file(log);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(("windows:\n  " + crawler.windows().join("\n  ") + "\ncommands:\n  "
                + crawler.commands().join("\n  ") + "\naccepted:\n  " + crawler.accepted().join("\n  ")
                + "\ninactive:\n  " + crawler.inactive().join("\n  ") + "\ntexts asked:\n  "
                + crawler.textsAsked().join("\n  ") + "\n")
                           .toUtf8());
        }
        EXPECT_TRUE(crawler.faults().isEmpty()) << crawler.faults().join('\n').toStdString();
        // A window that must be answered is the active one, on top.
        EXPECT_TRUE(crawler.inactive().isEmpty()) << "opened without becoming the active window:\n"
                                                  << crawler.inactive().join('\n').toStdString();
    }

    WindowCrawler crawler { neverPressed, neverAtAll };
};

TEST_F(EveryWindowCrawledX11Test, FromTheMenusAndToolbar)
{
    crawler.crawl(app.window, QStringLiteral("main window"), 3, [this] {
        if (!app.window->isActiveWindow())
            app.window->activateWindow();
    });
    // Settings, its tabs and their choosers; the web companion from the Window menu.
    expectReached(21);
}

struct Screen
{
    const char *title;
    // The windows the crawl reaches from it at the least.
    int reached;
};

void PrintTo(const Screen &screen, std::ostream *out)
{
    *out << screen.title;
}

class EveryScreenCrawledX11Test : public EveryWindowCrawledX11Test,
                                  public ::testing::WithParamInterface<Screen>
{
};

TEST_P(EveryScreenCrawledX11Test, EveryWindowCrawledFromTheScreen)
{
    const QString screen = QString::fromLatin1(GetParam().title);
    openScreen(screen);
    crawler.crawl(app.window->centralWidget(), screen, 2, backTo(screen));
    expectReached(GetParam().reached);
}

INSTANTIATE_TEST_SUITE_P(MainScreens, EveryScreenCrawledX11Test,
    ::testing::Values(Screen { "Skills Library", 2 }, Screen { "Prompts Library", 1 },
        Screen { "Skill Creator", 1 }, Screen { "Install Skills", 4 }));

TEST_F(EveryWindowCrawledX11Test, InTheReviewScreensWithFindings)
{
    const ExternalSkillReview review = writeFixtureReview();
    openScreen(QStringLiteral("Install Skills"));
    SkillReviewDetailView *detail = app.browser->installTargets()->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->review().has_value(); }));
    // A file open in the Files tab, as following a finding leaves it.
    detail->openFinding(review.report.findings.first());
    ASSERT_TRUE(waitUntil([&] { return detail->filesTab()->editor()->isVisible(); }, 15000));
    crawler.crawl(app.window->centralWidget(), QStringLiteral("Install Skills with a review"), 1,
        backTo(QStringLiteral("Install Skills")));
    expectReached(6);
}

TEST_F(EveryWindowCrawledX11Test, InTheSOPEditorInEachMode)
{
    SOPDocument document = sopWithSteps(QStringLiteral("Refund an order"),
        { QStringLiteral("Click button 1"), QStringLiteral("Click button 2") });
    const Session session = writeSOPRecording(QStringLiteral("20261212-201500-5a6b7c8d"), document);
    ASSERT_TRUE(app.shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *sop = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(sop, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sop->isVisible(); }));
    // Edit and Preview are one choice of two: the walk shows both.
    crawler.crawl(app.window->centralWidget(), QStringLiteral("SOP editor"), 2);
    expectReached(7);
}

struct Editor
{
    const char *label;
    const char *screen;
    // Makes a new entry with the list's own button; the editor that shows it.
    std::function<QWidget *(LibraryBrowser &)> make;
    int reached;
};

void PrintTo(const Editor &editor, std::ostream *out)
{
    *out << editor.label;
}

class EveryEditorCrawledX11Test : public EveryWindowCrawledX11Test,
                                  public ::testing::WithParamInterface<Editor>
{
};

TEST_P(EveryEditorCrawledX11Test, EveryWindowCrawledFromTheEditor)
{
    openScreen(QString::fromLatin1(GetParam().screen));
    QWidget *editor = GetParam().make(*app.browser);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    crawler.crawl(app.window->centralWidget(), QString::fromLatin1(GetParam().label), 2);
    expectReached(GetParam().reached);
}

INSTANTIATE_TEST_SUITE_P(Editors, EveryEditorCrawledX11Test,
    ::testing::Values(Editor { "prompt editor", "Prompts Library",
                          [](LibraryBrowser &browser) -> QWidget * {
                              browser.promptsHome()->list()->newPromptButton()->click();
                              return browser.promptsHome()->editor();
                          },
                          2 },
        Editor { "skill editor", "Skills Library",
            [](LibraryBrowser &browser) -> QWidget * {
                browser.skillsHome()->list()->newSkillButton()->click();
                return browser.skillsHome()->editor();
            },
            6 }),
    [](const ::testing::TestParamInfo<Editor> &info) {
        return info.index == 0 ? std::string("PromptEditor") : std::string("SkillEditor");
    });

TEST_F(EveryWindowCrawledX11Test, InTheReviewBrief)
{
    const Session web
        = copyReviewFixture(QStringLiteral("ReviewWebSession"), QStringLiteral("20250301-140500-7c3e9d21"));
    FeedbackDocBuilder::build(web, std::nullopt);
    app.shell.library()->reload();
    ASSERT_TRUE(app.browser->library()->navigate(LibrarySelection::session(web.id)));
    auto *brief = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(brief, nullptr);
    ASSERT_TRUE(waitUntil([&] { return brief->isVisible(); }));
    crawler.crawl(app.window->centralWidget(), QStringLiteral("review brief"), 2);
    brief->editAction()->trigger();
    crawler.check(QStringLiteral("review brief, editing request.md"));
    expectReached(4);
}

TEST_F(EveryWindowCrawledX11Test, InTheWebCompanion)
{
    app.window->webCompanionAction()->trigger();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *companion = app.shell.webCompanionWindow();
        return companion && companion->isVisible();
    }));
    QWidget *companion = app.shell.webCompanionWindow();
    ASSERT_TRUE(waitUntil([&] { return companion->isActiveWindow(); }, 5000));
    crawler.crawl(companion, QStringLiteral("web companion"), 2);
    expectReached(1);
}

// The AI tools' terminal is left out of the walk (its program would start):
// here it runs a stand-in that prints and waits, under a recording's name.
TEST_F(EveryWindowCrawledX11Test, InTheInterviewTerminal)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("start.command"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // clock: the tool runs until the terminal ends it
    file.write("echo \"claude CLI not found on PATH.\"\nsleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EmbeddedTerminalWindow *terminal = EmbeddedTerminalWindow::present(
        script, QStringLiteral("Claude Interview"), QStringLiteral("Refund & returns <2 days>"));
    ASSERT_TRUE(waitUntil([&] { return terminal->isActiveWindow(); }, 15000));
    crawler.check(QStringLiteral("interview terminal"));
    terminal->close();
}

TEST_F(EveryWindowCrawledX11Test, InAMessageBox)
{
    QMessageBox *alert
        = app.window->showTransferError(QStringLiteral("The archive could not be written."), [] {});
    ASSERT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    crawler.check(QStringLiteral("transfer alert"));
    alert->close();
}

// The companion's status used to open as a Qt popup: no window of the
// application on the bus, so a reader neither found it nor said anything.
TEST_F(EveryWindowCrawledX11Test, TheBrowserStatusOpensAsANamedDialogWithTheFocusInIt)
{
    auto *button = app.window->findChild<BrowserCompanionStatusButton *>();
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(waitUntil([&] { return button->popover() && button->popover()->isActiveWindow(); }, 10000));
    // Read once the bus shows the dialog with the focus in it.
    std::optional<QList<AccessibleNode>> nodes;
    EXPECT_TRUE(waitUntil(
        [&] {
            nodes = readAccessibleTree(QCoreApplication::applicationPid());
            for (const AccessibleNode &node : nodes.value_or(QList<AccessibleNode>())) {
                if (node.has(QStringLiteral("focused"))
                    && node.path.contains(QStringLiteral("dialog:Browser Companion/")))
                    return true;
            }
            return false;
        },
        15000))
        << "the bus shows the dialog with the focus in it";
    ASSERT_TRUE(nodes);
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QStringLiteral(TANDREL_BINARY_DIR "/accessibility/browser-status.png"));
    const QString dialog = QStringLiteral("dialog:Browser Companion");
    bool shown = false;
    QString focused;
    for (const AccessibleNode &node : *nodes) {
        if (node.depth == 1 && node.path.endsWith(dialog))
            shown = node.has(QStringLiteral("active"));
        if (node.has(QStringLiteral("focused")) && node.path.contains(dialog + "/"))
            focused = node.role + ":" + node.name;
    }
    EXPECT_TRUE(shown) << "no active dialog \"Browser Companion\" among the windows";
    EXPECT_EQ(focused.toStdString(), "push button:Install Chrome Helper…");
    crawler.check(QStringLiteral("browser status"));

    QTest::keyClick(button->popover(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return button->popover() == nullptr; }));
}

TEST_F(EveryWindowCrawledX11Test, OnTheCountdownAndRecordingBarDuringACapture)
{
    QAction *record = app.window->captureMenu()->actionTitled(QStringLiteral("Record Workflow"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    RecordingCountdownOverlay *countdown = app.shell.countdown();
    ASSERT_TRUE(waitUntil([&] { return countdown->isShowing(); }));
    crawler.check(QStringLiteral("countdown"));
    CaptureCoordinator &coordinator = *app.shell.coordinator();
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.isRecording() && app.shell.statusBar()->isShown(); }, 30000));
    crawler.check(QStringLiteral("recording bar"));
    coordinator.stop();
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
