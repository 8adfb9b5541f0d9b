#include "Platform/X11EventTap.h"
#include "Support/Capture/WaitUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <source_location>
#include <vector>

using tandrel::test::stillTrueAfter;

namespace {

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

// Collects what the tap hands to the main thread.
class Recorder
{
public:
    explicit Recorder(X11EventTap &tap)
    {
        QObject::connect(&tap, &InputEventSource::inputCaptured, &m_context,
            [this](const CapturedInput &input) { inputs.push_back(input); });
    }

    [[nodiscard]] bool waitForCount(size_t count, int timeoutMs = 10000,
        const std::source_location &where = std::source_location::current())
    {
        return tandrel::test::waitUntil([&] { return inputs.size() >= count; }, timeoutMs, where);
    }

    std::vector<CapturedInput> inputs;

private:
    QObject m_context;
};

// Names every report so a sequence compares in one line.
std::string describe(const CapturedInput &input)
{
    switch (input.kind) {
    case CapturedInput::Kind::key:
        return "key " + input.name.toStdString();
    case CapturedInput::Kind::hotkey:
        return "hotkey";
    case CapturedInput::Kind::click:
        return "click " + std::to_string(int(input.x)) + "," + std::to_string(int(input.y)) + " button "
            + std::to_string(input.button);
    }
    return {};
}

std::vector<std::string> describeAll(const std::vector<CapturedInput> &inputs)
{
    std::vector<std::string> out;
    for (const auto &input : inputs)
        out.push_back(describe(input));
    return out;
}

TEST(X11EventTapX11Test, KeysAreNamedByPositionWithModifiersAndTheHotkey)
{
    X11EventTap tap;
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start()) << tap.unavailableReason().toStdString();

    // One xdotool call per chord keeps the order of presses unambiguous; lone
    // modifiers (shift, super) must report nothing.
    const std::vector<std::pair<QString, std::string>> table {
        { "a", "key A" },
        { "shift", "" },
        { "ctrl+shift+s", "key Ctrl+Shift+S" },
        { "super+s", "key Cmd+S" },
        { "alt+ctrl+shift+z", "key Opt+Ctrl+Shift+Z" },
        { "shift+1", "key Shift+1" },
        { "super", "" },
        { "Return", "key Return" },
        { "Tab", "key Tab" },
        { "BackSpace", "key Delete" },
        { "Escape", "key Escape" },
        { "space", "key Space" },
        { "KP_Enter", "key Enter" },
        { "Left", "key Left" },
        { "Up", "key Up" },
        { "F1", "key Key(67)" },
        { "ctrl+v", "key Ctrl+V" },
        { "ctrl+alt+v", "hotkey" },
        { "ctrl+alt+shift+v", "hotkey" },
        { "super+ctrl+alt+v", "key Cmd+Opt+Ctrl+V" },
        { "bracketleft", "key [" },
    };
    std::vector<std::string> expected;
    for (const auto &[keys, report] : table) {
        xdotool({ QStringLiteral("key"), keys });
        if (!report.empty())
            expected.push_back(report);
    }
    ASSERT_TRUE(recorder.waitForCount(expected.size()))
        << ::testing::PrintToString(describeAll(recorder.inputs));
    // Anything late would be a report for a lone modifier.
    EXPECT_TRUE(stillTrueAfter(300, [&] { return recorder.inputs.size() == expected.size(); }));
    EXPECT_EQ(describeAll(recorder.inputs), expected);
    tap.stop();
}

TEST(X11EventTapX11Test, ClicksCarryPointerPositionAndButtonScrollingReportsNothing)
{
    X11EventTap tap;
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start()) << tap.unavailableReason().toStdString();

    xdotool({ "mousemove", "100", "200", "click", "1" });
    xdotool({ "mousemove", "640", "17", "click", "3" });
    xdotool({ "click", "4" }); // wheel
    xdotool({ "mousemove", "1279", "1023", "click", "2" });
    xdotool({ "click", "8" });

    const std::vector<std::string> expected { "click 100,200 button 0", "click 640,17 button 1",
        "click 1279,1023 button 2", "click 1279,1023 button 3" };
    ASSERT_TRUE(recorder.waitForCount(expected.size()))
        << ::testing::PrintToString(describeAll(recorder.inputs));
    EXPECT_TRUE(stillTrueAfter(300, [&] { return recorder.inputs.size() == expected.size(); }));
    EXPECT_EQ(describeAll(recorder.inputs), expected);
}

TEST(X11EventTapX11Test, StampsEachPressWithTheFocusOfThatMoment)
{
    int calls = 0;
    X11EventTap tap([&calls](const CapturedInput &) -> std::optional<FocusSnapshot> {
        FocusSnapshot snapshot;
        snapshot.app = QStringLiteral("Press %1").arg(++calls);
        snapshot.shouldRedactKeys = true;
        return snapshot;
    });
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    calls = 0; // start() asks once so the focus source is ready before the first press
    xdotool({ "key", "a", "b" });
    ASSERT_TRUE(recorder.waitForCount(2));
    ASSERT_TRUE(recorder.inputs[0].focusAtEvent);
    EXPECT_EQ(recorder.inputs[0].focusAtEvent->app, QStringLiteral("Press 1"));
    EXPECT_EQ(recorder.inputs[1].focusAtEvent->app, QStringLiteral("Press 2"));
}

TEST(X11EventTapX11Test, StopIsSafeAnyTimeAndTheTapCanStartAgain)
{
    X11EventTap tap;
    tap.stop();
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    tap.stop();
    tap.stop();
    xdotool({ "key", "q" });
    EXPECT_TRUE(stillTrueAfter(300, [&] { return recorder.inputs.empty(); })) << "reported after stop";

    ASSERT_TRUE(tap.start());
    xdotool({ "key", "w" });
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(describe(recorder.inputs[0]), "key W");
}

TEST(X11EventTapX11Test, WithoutADisplayTheTapIsUnavailableWithAReason)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11EventTap tap;
    const bool started = tap.start();
    qputenv("DISPLAY", display);
    EXPECT_FALSE(started);
    EXPECT_TRUE(tap.unavailableReason().contains(QStringLiteral("X11 display")))
        << tap.unavailableReason().toStdString();

    qputenv("DISPLAY", ":9999");
    X11EventTap unreachable;
    EXPECT_FALSE(unreachable.start());
    qputenv("DISPLAY", display);
    EXPECT_FALSE(unreachable.unavailableReason().isEmpty());
}

} // namespace
