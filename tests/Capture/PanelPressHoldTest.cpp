#include "Capture/PanelPressHold.h"
#include "Support/Capture/WaitUntil.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace tandrel::test;

namespace {

struct Delivered
{
    QString what;
    bool held;
};

CapturedInput panelPress(qint64 readAtMs, double x = 10)
{
    CapturedInput input = CapturedInput::click(x, 5, 0);
    input.onPanel = true;
    input.readAtMs = readAtMs;
    return input;
}

CapturedInput key(const QString &name, qint64 readAtMs)
{
    CapturedInput input = CapturedInput::key(name);
    input.readAtMs = readAtMs;
    return input;
}

QString nameOf(const CapturedInput &input)
{
    return input.kind == CapturedInput::Kind::click ? QStringLiteral("click %1").arg(input.x) : input.name;
}

// Time stepped by hand: the moment is seen to last as long as it says, by
// state alone, whatever the machine's load.
class SteppedTimer : public PanelPressHold::Timer
{
public:
    void start(int ms, std::function<void()> ended) override
    {
        m_length = m_left = ms;
        m_ended = std::move(ended);
    }
    void stop() override { m_left = 0; }
    bool isActive() const override { return m_left > 0; }
    int lengthMs() const override { return m_length; }
    void step(int ms)
    {
        if (m_left <= 0)
            return;
        m_left -= ms;
        if (m_left <= 0)
            m_ended();
    }

private:
    int m_length = 0;
    int m_left = 0;
    std::function<void()> m_ended;
};

// A slow release: the press waits this long for the tray's call.
constexpr int kHoldMs = 1500;

class Hold
{
public:
    explicit Hold(SteppedTimer *stepped = nullptr)
        : hold(
            [this](const CapturedInput &input, bool held) {
                delivered.push_back({ nameOf(input), held });
            },
            nullptr, std::unique_ptr<PanelPressHold::Timer>(stepped))
    {
    }
    QStringList names() const
    {
        QStringList list;
        for (const Delivered &d : delivered)
            list << d.what;
        return list;
    }
    std::vector<Delivered> delivered;
    PanelPressHold hold;
};

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// A press on a panel that the tray then reports as a press on Tandrel's icon
// is dropped; what came after it follows in order, as soon as the report came.
TEST(TrayUnderEveryHostPanelPressTest, APressTheTrayReportsAsTheIconsIsDropped)
{
    Hold h;
    const qint64 t = now();
    h.hold.take(key(QStringLiteral("a"), t - 10));
    h.hold.take(panelPress(t));
    h.hold.take(key(QStringLiteral("b"), t + 5));
    EXPECT_EQ(h.names(), QStringList { QStringLiteral("a") });
    h.hold.iconPressed(t + 20);
    EXPECT_EQ(h.names(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_FALSE(h.delivered[0].held);
    EXPECT_TRUE(h.delivered[1].held);
    // Nothing is left to come when the moment ends: watched until well past it.
    EXPECT_FALSE(h.hold.isWaiting());
    EXPECT_TRUE(stillTrueAfter(PanelPressHold::holdMs * 3 / 2, [&] { return h.delivered.size() == 2; }))
        << "passed on after the tray's report: " << h.names().join(", ").toStdString();
}

// Without a report the press was the user's: passed on when the moment ends,
// before what came after it, each as read.
TEST(TrayUnderEveryHostPanelPressTest, APressTheTrayDoesNotReportIsRecordedInOrder)
{
    Hold h;
    const qint64 t = now();
    h.hold.take(panelPress(t, 1));
    h.hold.take(key(QStringLiteral("b"), t + 5));
    h.hold.take(CapturedInput::click(300, 300, 0));
    ASSERT_TRUE(h.delivered.empty());
    ASSERT_TRUE(waitUntil([&] { return h.delivered.size() == 3; }, PanelPressHold::holdMs * 10));
    EXPECT_EQ(h.names(),
        (QStringList { QStringLiteral("click 1"), QStringLiteral("b"), QStringLiteral("click 300") }));
    for (const Delivered &d : h.delivered)
        EXPECT_TRUE(d.held) << d.what.toStdString();
    // Afterwards inputs pass at once again.
    h.hold.take(key(QStringLiteral("c"), now()));
    EXPECT_EQ(h.delivered.back().what, QStringLiteral("c"));
    EXPECT_FALSE(h.delivered.back().held);
}

// The report may be handled before the press it follows, which waited in a
// queue: the press read before it is still the icon's. A press read after a
// report is another one, and a report drops only presses read before it.
TEST(TrayUnderEveryHostPanelPressTest, AReportMatchesThePressesReadBeforeIt)
{
    Hold h;
    const qint64 t = now();
    h.hold.iconPressed(t);
    h.hold.take(panelPress(t - 30, 1));
    EXPECT_TRUE(h.delivered.empty());
    h.hold.take(panelPress(t + 100, 2));
    h.hold.take(panelPress(t + 300, 3));
    h.hold.iconPressed(t + 200);
    EXPECT_TRUE(h.delivered.empty()) << "the press after the report still waits";
    ASSERT_TRUE(waitUntil([&] { return !h.delivered.empty(); }, PanelPressHold::holdMs * 10));
    EXPECT_EQ(h.names(), QStringList { QStringLiteral("click 3") });
}

// Inputs that are not presses on a panel, or are on Tandrel's own windows,
// pass at once; the end of a capture passes on what waits.
TEST(TrayUnderEveryHostPanelPressTest, OtherInputPassesAtOnceAndTheEndReleasesWhatWaits)
{
    Hold h;
    CapturedInput own = panelPress(now(), 7);
    own.onOwnWindow = true;
    h.hold.take(own);
    h.hold.take(CapturedInput::click(4, 4, 1));
    EXPECT_EQ(h.names(), (QStringList { QStringLiteral("click 7"), QStringLiteral("click 4") }));
    h.hold.take(panelPress(now(), 8));
    h.hold.take(key(QStringLiteral("z"), now()));
    h.hold.release();
    EXPECT_EQ(h.names(),
        (QStringList { QStringLiteral("click 7"), QStringLiteral("click 4"), QStringLiteral("click 8"),
            QStringLiteral("z") }));
    h.hold.clear();
    h.hold.take(panelPress(now(), 9));
    h.hold.clear();
    EXPECT_FALSE(h.hold.isWaiting());
    EXPECT_TRUE(stillTrueAfter(PanelPressHold::holdMs * 3 / 2, [&] { return h.delivered.size() == 4; }))
        << "passed on after the clear: " << h.names().join(", ").toStdString();
    // What was cleared is gone for good: the next input passes at once, alone.
    h.hold.take(key(QStringLiteral("y"), now()));
    EXPECT_EQ(h.names(),
        (QStringList { QStringLiteral("click 7"), QStringLiteral("click 4"), QStringLiteral("click 8"),
            QStringLiteral("z"), QStringLiteral("y") }));
}

// The moment lasts its whole length and no more: a millisecond before its end
// the press and what followed still wait, at its end they are passed on. A
// report that leaves another press waiting starts the moment anew for it.
TEST(TrayUnderEveryHostPanelPressTest, TheHoldLastsItsWholeLength)
{
    auto *timer = new SteppedTimer;
    Hold h(timer);
    const qint64 t = now();
    h.hold.take(panelPress(t, 1));
    h.hold.take(key(QStringLiteral("b"), t + 5));
    timer->step(kHoldMs - 1);
    EXPECT_TRUE(h.delivered.empty()) << "passed on early: " << h.names().join(", ").toStdString();
    EXPECT_TRUE(h.hold.isWaiting());
    timer->step(1);
    EXPECT_EQ(h.names(), (QStringList { QStringLiteral("click 1"), QStringLiteral("b") }));
    EXPECT_FALSE(h.hold.isWaiting());

    h.hold.take(panelPress(t + 2000, 2));
    timer->step(kHoldMs / 2);
    h.hold.take(panelPress(t + 2750, 3));
    h.hold.iconPressed(t + 2100);
    timer->step(kHoldMs - 1);
    EXPECT_EQ(h.delivered.size(), 2u) << "passed on before the moment started anew ended: "
                                      << h.names().join(", ").toStdString();
    timer->step(1);
    EXPECT_EQ(h.names(), (QStringList { QStringLiteral("click 1"), QStringLiteral("b"), QStringLiteral("click 3") }));
}

// Without a timer of the test's own, the moment is a real one of the whole
// length: inputs taken while it runs, after the event loop has had its turns,
// are not passed on until it ends, and it ends no sooner than its length after
// the press (when, on the monotonic clock, is read as each input is passed on).
TEST(TrayUnderEveryHostPanelPressTest, TheRealHoldLastsItsWholeLength)
{
    QElapsedTimer since;
    std::vector<qint64> passedAt;
    PanelPressHold hold([&](const CapturedInput &, bool) { passedAt.push_back(since.elapsed()); });
    since.start();
    hold.take(panelPress(now(), 1));
    ASSERT_TRUE(hold.isWaiting());
    EXPECT_EQ(hold.waitingMs(), kHoldMs);
    // Whatever is queued or due at once runs: the moment is not among it.
    ASSERT_TRUE(deliverPostedEvents());
    hold.take(key(QStringLiteral("b"), now()));
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_TRUE(passedAt.empty()) << "passed on after " << passedAt.front() << " ms, before the moment ended";
    ASSERT_TRUE(waitUntil([&] { return passedAt.size() == 2; }, kHoldMs * 10));
    EXPECT_GE(passedAt.front(), kHoldMs) << "the moment ended early";
    EXPECT_FALSE(hold.isWaiting());
}
