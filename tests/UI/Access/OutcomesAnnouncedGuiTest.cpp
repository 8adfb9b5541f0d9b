#include "Support/Capture/WaitUntil.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/StatusLine.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// The announcer's rules as a screen reader depends on them: each message is
// an object of its own with its own name, that still answers after the window
// that said it closed; an outcome waits until the burst of changes around it
// is over; and what must come after an outcome (a notice) waits for it.
namespace {

using namespace tandrel::test;

QList<QWidget *> notices(QWidget *host)
{
    QList<QWidget *> found;
    for (QWidget *child : host->findChildren<QWidget *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
        if (accessible && accessible->role() == QAccessible::Notification)
            found.append(child);
    }
    return found;
}

TEST(OutcomesAnnouncedGuiTest, EachMessageIsANotificationOfItsOwnThatOutlivesItsWindow)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    auto *announcer = new Announcer(window.get(), Announcer::Timing::now);
    announcer->announce(QStringLiteral("3"));
    announcer->announce(QStringLiteral("2"));
    announcer->announce(QStringLiteral("2"));
    const QList<QWidget *> said = notices(window.get());
    ASSERT_EQ(said.size(), 3);
    QStringList names;
    for (QWidget *notice : said)
        names << QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList { "3", "2", "2" }));
    // Only the last one is on show; a repeat is a new object, not the old one again.
    EXPECT_FALSE(said[0]->isVisible());
    EXPECT_FALSE(said[1]->isVisible());
    EXPECT_TRUE(said[2]->isVisible());
    EXPECT_NE(said[1], said[2]);

    const QPointer<QWidget> last = said[2];
    window.reset();
    ASSERT_FALSE(last.isNull()) << "a reader that lags behind would find nothing to read";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(last)->text(QAccessible::Name), QStringLiteral("2"));
    delete last.data();
}

TEST(OutcomesAnnouncedGuiTest, AnOutcomeWaitsForTheBurstAndANoticeWaitsForTheOutcome)
{
    QWidget window;
    window.show();
    QList<QPushButton *> controls;
    for (int index = 0; index < 20; ++index) {
        auto *button = new QPushButton(QString::number(index), &window);
        button->move(0, index * 10);
        button->show();
        controls.append(button);
    }
    auto *announcer = new Announcer(&window);
    QStringList order;
    QElapsedTimer sinceOutcome;
    qint64 noticeAfter = -1;
    QObject::connect(announcer, &Announcer::announced, [&](const QString &message) {
        order << message;
        sinceOutcome.start();
    });

    announcer->announce(QStringLiteral("Couldn't save"));
    Announcer::afterPending(&window, [&] {
        order << QStringLiteral("notice");
        noticeAfter = sinceOutcome.isValid() ? sinceOutcome.elapsed() : -1;
    });
    EXPECT_TRUE(announcer->isPending());
    // A burst: the screen disables and enables itself for a while.
    QElapsedTimer burst;
    burst.start();
    // clock: a burst that outlasts the quiet period is the case
    while (burst.elapsed() < 3 * Announcer::quietMilliseconds / 2) {
        for (QPushButton *button : controls)
            button->setEnabled(!button->isEnabled());
        spinEventLoop(2); // clock: a burst that lasts a while is the case
        EXPECT_TRUE(order.isEmpty()) << order.join(", ").toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }, 5000)) << order.join(", ").toStdString();
    EXPECT_EQ(order, (QStringList { "Couldn't save", "notice" }));
    // The notice leaves the outcome time to be spoken before it takes the voice.
    EXPECT_GE(noticeAfter, Announcer::noticeSpokenMilliseconds - 5);
    EXPECT_EQ(notices(&window).size(), 1);

    // Changes that never stop hold an outcome back no longer than its longest wait.
    order.clear();
    announcer->announce(QStringLiteral("Saved"));
    QElapsedTimer waited;
    waited.start();
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (order.isEmpty() && waited.elapsed() < 4 * Announcer::longestWaitMilliseconds) {
        for (QPushButton *button : controls)
            button->setEnabled(!button->isEnabled());
        spinEventLoop(2); // clock: a screen that never quiets is the case; the loop has its deadline
    }
    EXPECT_EQ(order, QStringList { "Saved" });
}

TEST(OutcomesAnnouncedGuiTest, NoticesThatArriveTogetherAreSpokenAsOneWithNoneDropped)
{
    QWidget window;
    window.show();
    auto *announcer = new Announcer(&window);
    QStringList spoken;
    QObject::connect(announcer, &Announcer::announced, [&](const QString &message) { spoken << message; });
    // A failed save and the recovery notice that follows it, 19 ms apart: a
    // reader speaking the newest notification would cut the failure short.
    announcer->announce(QStringLiteral("Couldn't save: request.md: Read-only file system"));
    announcer->announce(QStringLiteral("A recovery copy of your edits was kept."));
    announcer->announce(QStringLiteral("A recovery copy of your edits was kept."));
    ASSERT_TRUE(waitUntil([&] { return !spoken.isEmpty() && !announcer->isPending(); }, 5000));
    ASSERT_EQ(spoken.size(), 1) << spoken.join(" | ").toStdString();
    EXPECT_EQ(spoken.first(),
        QStringLiteral(
            "Couldn't save: request.md: Read-only file system. A recovery copy of your edits was kept."));
    const QList<QWidget *> shown = notices(&window);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.first())->text(QAccessible::Name), spoken.first());
}

// Work under way is told on the status line at the press; a notice of it
// still waiting when the line shows something else is a state that is over,
// and the outcome that replaced it is heard alone.
struct PassingState
{
    const char *what;
    std::optional<QString> then; // shown next, before the notice's turn
    StatusLine::Kind thenKind;
    QString heard;
};

void PrintTo(const PassingState &c, std::ostream *out)
{
    *out << c.what;
}

class OutcomesAnnouncedOfWorkUnderWayGuiTest : public ::testing::TestWithParam<PassingState>
{
};

TEST_P(OutcomesAnnouncedOfWorkUnderWayGuiTest, IsSpokenOnlyWhileItHolds)
{
    const PassingState &c = GetParam();
    QWidget window;
    auto *line = new StatusLine(&window);
    window.show();
    QStringList spoken;
    QObject::connect(line->announcer(), &Announcer::announced, [&](const QString &message) { spoken << message; });
    line->report(QStringLiteral("Scanning..."), StatusLine::Kind::progress, false);
    if (c.then)
        line->report(*c.then, c.thenKind, false);
    ASSERT_TRUE(line->announcer()->isPending());
    ASSERT_TRUE(waitUntil([&] { return !spoken.isEmpty() && !line->announcer()->isPending(); }, 5000));
    EXPECT_EQ(spoken, QStringList { c.heard });
}

INSTANTIATE_TEST_SUITE_P(WorkUnderWay, OutcomesAnnouncedOfWorkUnderWayGuiTest,
    ::testing::Values(PassingState { "still under way", std::nullopt, StatusLine::Kind::result, "Scanning..." },
        PassingState { "over with a result", QStringLiteral("Scan finished"), StatusLine::Kind::result,
            "Scan finished" },
        PassingState { "over with a failure", QStringLiteral("gh: broken"), StatusLine::Kind::error, "gh: broken" }),
    [](const ::testing::TestParamInfo<PassingState> &info) {
        return QString::fromUtf8(info.param.what).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

} // namespace
