#include "Support/Capture/WaitUntil.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MenuBarContent.h"
#include "UI/Text/MnemonicText.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList titles(const CaptureStatus &status)
{
    QStringList rows;
    for (const MenuBarItem &item : MenuBarContent::items(status))
        rows << (item.kind == MenuBarItem::Kind::separator ? QStringLiteral("---") : item.title);
    return rows;
}

const MenuBarItem *find(const std::vector<MenuBarItem> &rows, const QString &title)
{
    for (const MenuBarItem &item : rows) {
        if (item.title == title)
            return &item;
    }
    return nullptr;
}

CaptureStatus recording(SessionKind kind)
{
    CaptureStatus status;
    status.isRecording = true;
    status.currentSessionKind = kind;
    return status;
}

TEST(MenuBarContentGuiTest, EachStateShowsItsSection)
{
    struct Case
    {
        const char *name;
        CaptureStatus status;
        QStringList rows;
    };
    CaptureStatus countingDown;
    countingDown.isCountingDown = true;
    CaptureStatus narrating = recording(SessionKind::workflow);
    narrating.isVoiceRecording = true;
    CaptureStatus transcribing = recording(SessionKind::workflow);
    transcribing.isTranscribingVoice = true;
    CaptureStatus stopping = recording(SessionKind::sop);
    stopping.isStopping = true;

    const QString sep = QStringLiteral("---");
    const QStringList tail { QStringLiteral("Open Tandrel"), QStringLiteral("Quit") };
    const Case cases[] = {
        { "idle", CaptureStatus {},
            QStringList { QStringLiteral("Create SOP"), QStringLiteral("Design & Development Review"),
                QStringLiteral("Skill Creator"), QStringLiteral("Record Workflow"),
                QStringLiteral("Record + Narration"), sep }
                + tail },
        { "countdown", countingDown,
            QStringList { QStringLiteral("Starting recording…"), QStringLiteral("Cancel Start"), sep }
                + tail },
        { "workflow", recording(SessionKind::workflow),
            QStringList { QStringLiteral("Recording..."), QStringLiteral("Stop"),
                QStringLiteral("Start narration"), sep }
                + tail },
        { "narrating", narrating,
            QStringList { QStringLiteral("Recording + 🎤 narration"), QStringLiteral("Stop"),
                QStringLiteral("Stop narration"), sep }
                + tail },
        { "transcribing", transcribing,
            QStringList { QStringLiteral("Recording + transcribing narration..."), QStringLiteral("Stop"),
                QStringLiteral("Start narration"), sep }
                + tail },
        { "reviewBrief", recording(SessionKind::feedback),
            QStringList { QStringLiteral("Capturing Review Brief..."), QStringLiteral("Stop"), sep } + tail },
        { "browserReview", recording(SessionKind::webFeedback),
            QStringList { QStringLiteral("Recording..."), QStringLiteral("Stop"), sep } + tail },
        { "sop", recording(SessionKind::sop),
            QStringList { QStringLiteral("Capturing SOP..."), QStringLiteral("Stop"), sep } + tail },
        { "stopping", stopping,
            QStringList { QStringLiteral("Finishing recording..."), QStringLiteral("Stop"), sep } + tail },
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(c.status), c.rows) << c.name;
}

TEST(MenuBarContentGuiTest, EnabledStatesAndShortcutsFollowTheCapture)
{
    CaptureStatus transcribing = recording(SessionKind::workflow);
    transcribing.isTranscribingVoice = true;
    auto rows = MenuBarContent::items(transcribing);
    EXPECT_TRUE(find(rows, QStringLiteral("Stop"))->enabled);
    EXPECT_FALSE(find(rows, QStringLiteral("Start narration"))->enabled);
    EXPECT_EQ(
        find(rows, QStringLiteral("Stop"))->shortcut, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period));

    CaptureStatus stopping = recording(SessionKind::workflow);
    stopping.isStopping = true;
    rows = MenuBarContent::items(stopping);
    EXPECT_FALSE(find(rows, QStringLiteral("Stop"))->enabled);
    EXPECT_FALSE(find(rows, QStringLiteral("Start narration"))->enabled);

    rows = MenuBarContent::items(CaptureStatus {});
    EXPECT_EQ(
        find(rows, QStringLiteral("Create SOP"))->shortcut, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    EXPECT_EQ(find(rows, QStringLiteral("Quit"))->shortcut, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(find(rows, QStringLiteral("Create SOP"))->action, MenuBarAction::createSOP);
    EXPECT_EQ(find(rows, QStringLiteral("Design & Development Review"))->action, MenuBarAction::designReview);
}

TEST(MenuBarContentGuiTest, TrayIconFollowsKindThenVoiceThenRecording)
{
    CaptureStatus narratedBrowser = recording(SessionKind::webFeedback);
    narratedBrowser.isVoiceRecording = true;
    EXPECT_EQ(MenuBarContent::menuBarIcon(narratedBrowser), QStringLiteral("mic.circle.fill"));
    EXPECT_EQ(MenuBarContent::menuBarIcon(recording(SessionKind::sop)), QStringLiteral("doc.text.fill"));
    EXPECT_EQ(
        MenuBarContent::menuBarIcon(recording(SessionKind::feedback)), QStringLiteral("eye.circle.fill"));
    EXPECT_EQ(
        MenuBarContent::menuBarIcon(recording(SessionKind::workflow)), QStringLiteral("record.circle.fill"));
    EXPECT_EQ(MenuBarContent::menuBarIcon(CaptureStatus {}), QStringLiteral("record.circle"));
}

TEST(MenuBarContentGuiTest, TheMenuWidgetReportsTheChosenAction)
{
    CaptureMenu menu(QStringLiteral("Capture"));
    QSignalSpy chosen(&menu, &CaptureMenu::chosen);
    menu.actionTitled(QStringLiteral("Create SOP"))->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<MenuBarAction>(), MenuBarAction::createSOP);

    CaptureStatus countingDown;
    countingDown.isCountingDown = true;
    menu.setStatus(countingDown);
    EXPECT_EQ(menu.actionTitled(QStringLiteral("Create SOP")), nullptr);
    EXPECT_FALSE(menu.actionTitled(QStringLiteral("Starting recording…"))->isEnabled());
    menu.actionTitled(QStringLiteral("Cancel Start"))->trigger();
    EXPECT_EQ(chosen.at(1).at(0).value<MenuBarAction>(), MenuBarAction::cancelStart);
}

// A state that keeps the menu's shape (the narration starting, the status
// line changing) changes its rows in place: a menu open meanwhile keeps the
// row under the pointer or the keys, and that row is the one that fires. Only
// a change of shape builds the rows anew.
TEST(MenuBarContentGuiTest, AnOpenMenuKeepsItsRowsThroughAChangeOfState)
{
    CaptureMenu menu(QStringLiteral("Capture"));
    menu.setStatus(recording(SessionKind::workflow));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return menu.isVisible(); }));
    const QPointer<QAction> stop = menu.actionTitled(QStringLiteral("Stop"));
    const QPointer<QAction> narration = menu.actionTitled(QStringLiteral("Start narration"));
    ASSERT_TRUE(stop && narration);
    menu.setActiveAction(stop);
    QSignalSpy chosen(&menu, &CaptureMenu::chosen);

    CaptureStatus narrating = recording(SessionKind::workflow);
    narrating.isVoiceRecording = true;
    menu.setStatus(narrating);
    ASSERT_TRUE(stop) << "the row under the keys was taken away";
    ASSERT_TRUE(narration);
    EXPECT_EQ(menu.activeAction(), stop.data());
    EXPECT_EQ(narration->text(), QStringLiteral("Stop narration"));
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Recording + 🎤 narration"));
    EXPECT_TRUE(menu.isVisible());

    QTest::keyClick(&menu, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<MenuBarAction>(), MenuBarAction::stop);

    // Stopped: another shape, the idle rows.
    menu.setStatus(CaptureStatus {});
    EXPECT_NE(menu.actionTitled(QStringLiteral("Create SOP")), nullptr);
    EXPECT_EQ(menu.actionTitled(QStringLiteral("Stop")), nullptr);
    EXPECT_EQ(titles(CaptureStatus {}).size(), menu.actions().size());
}

std::vector<std::pair<const char *, CaptureStatus>> everyState()
{
    CaptureStatus countingDown;
    countingDown.isCountingDown = true;
    CaptureStatus narrating = recording(SessionKind::workflow);
    narrating.isVoiceRecording = true;
    CaptureStatus transcribing = recording(SessionKind::workflow);
    transcribing.isTranscribingVoice = true;
    CaptureStatus stoppingSop = recording(SessionKind::sop);
    stoppingSop.isStopping = true;
    CaptureStatus stoppingWorkflow = recording(SessionKind::workflow);
    stoppingWorkflow.isStopping = true;
    return { { "idle", CaptureStatus {} }, { "countdown", countingDown },
        { "workflow", recording(SessionKind::workflow) }, { "narrating", narrating },
        { "transcribing", transcribing }, { "reviewBrief", recording(SessionKind::feedback) },
        { "browserReview", recording(SessionKind::webFeedback) }, { "sop", recording(SessionKind::sop) },
        { "stoppingSop", stoppingSop }, { "stoppingWorkflow", stoppingWorkflow } };
}

// What the menu widget shows, row by row, against what the content says for
// the state: its words, whether it can be chosen, its keys and what it fires.
void expectRowsOf(CaptureMenu &menu, const CaptureStatus &status, const std::string &where)
{
    const std::vector<MenuBarItem> rows = MenuBarContent::items(status);
    const QList<QAction *> shown = menu.actions();
    ASSERT_EQ(shown.size(), qsizetype(rows.size())) << where;
    QSignalSpy chosen(&menu, &CaptureMenu::chosen);
    for (size_t i = 0; i < rows.size(); ++i) {
        const MenuBarItem &item = rows[i];
        QAction *row = shown[qsizetype(i)];
        const std::string at = where + ", row " + std::to_string(i) + " " + item.title.toStdString();
        EXPECT_EQ(row->isSeparator(), item.kind == MenuBarItem::Kind::separator) << at;
        if (item.kind == MenuBarItem::Kind::separator)
            continue;
        EXPECT_EQ(row->text(), MnemonicText::literal(item.title)) << at;
        EXPECT_EQ(row->isEnabled(), item.kind == MenuBarItem::Kind::button && item.enabled) << at;
        EXPECT_EQ(row->shortcut(), item.kind == MenuBarItem::Kind::button ? item.shortcut : QKeySequence()) << at;
        // A row that can be chosen fires its own action (a disabled one cannot fire).
        if (item.kind == MenuBarItem::Kind::button && item.enabled) {
            const qsizetype before = chosen.count();
            row->trigger();
            ASSERT_EQ(chosen.count(), before + 1) << at;
            EXPECT_EQ(chosen.last().at(0).value<MenuBarAction>(), item.action) << at;
        }
    }
}

// From every state to every other, changed in place or built anew, the menu
// shows the rows the content gives for the state it is in now.
TEST(MenuBarContentGuiTest, EveryChangeOfStateShowsTheNewStatesRows)
{
    const auto states = everyState();
    for (const auto &[fromName, from] : states) {
        for (const auto &[toName, to] : states) {
            CaptureMenu menu(QStringLiteral("Capture"));
            menu.setStatus(from);
            expectRowsOf(menu, from, fromName);
            menu.setStatus(to);
            expectRowsOf(menu, to, std::string(fromName) + " then " + toName);
        }
    }
}

} // namespace

TEST(MenuBarContentGuiTest, AnAmpersandInACaptureMenuTextIsShownNotUnderlined)
{
    CaptureMenu menu(QStringLiteral("Capture"));
    QAction *review = menu.actionTitled(QStringLiteral("Design & Development Review"));
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->text(), QStringLiteral("Design && Development Review"));
}
