#include "Platform/X11EventTap.h"
#include "Platform/X11FocusInspector.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tandrel::test;

namespace {

using Point = std::pair<QString, QString>;

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// A press as the user makes it with a quick tap: no hold, so an application
// that acts on the release may close its window before the press is handled.
void fastClick(const Point &at)
{
    ASSERT_EQ(xdotool({ "mousemove", at.first, at.second, "click", "1" }), 0);
}

// The real tap and focus source, as a capture uses them; collects the clicks.
class ClickRecorder
{
public:
    ClickRecorder()
        : m_tap(&X11FocusInspector::snapshotAtEvent)
    {
        QObject::connect(
            &m_tap, &InputEventSource::inputCaptured, &m_context, [this](const CapturedInput &in) {
                if (in.kind == CapturedInput::Kind::click)
                    clicks.push_back(in);
            });
    }

    bool start() { return m_tap.start(); }

    std::optional<CapturedInput> next(int timeoutMs = 10000)
    {
        const size_t wanted = m_taken + 1;
        if (!waitUntil([&] { return clicks.size() >= wanted; }, timeoutMs))
            return std::nullopt;
        return clicks[m_taken++];
    }

    std::vector<CapturedInput> clicks;

private:
    X11EventTap m_tap;
    QObject m_context;
    size_t m_taken = 0;
};

std::string describe(const CapturedInput &click)
{
    const auto &focus = click.focusAtEvent;
    if (!focus)
        return "no focus";
    return "app " + focus->app.value_or(QStringLiteral("-")).toStdString() + ", window "
        + focus->window.value_or(QStringLiteral("-")).toStdString() + ", label "
        + (focus->ax ? focus->ax->label.value_or(QStringLiteral("-")) : QStringLiteral("(no element)"))
              .toStdString();
}

std::unique_ptr<QProcess> startProcess(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

void finish(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A window that is not on the accessibility bus, under the dialogs: a click
// named after what lies beneath once the dialog has gone is a wrong name.
std::unique_ptr<QProcess> startTerminalBeneath()
{
    auto terminal = startProcess(QStringLiteral("xterm"),
        { "-geometry", "180x70+0+0", "-title", "Terminal beneath", "-e", "sh", "-c", "cat >/dev/null" });
    if (!terminal)
        return nullptr;
    const bool shown = waitUntil([] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "Terminal beneath" });
        search.waitForFinished(10000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    });
    return shown ? std::move(terminal) : nullptr;
}

TEST(ClickNamingX11Test, FastClicksOnButtonsThatCloseTheirDialogAreNamedRightOrNotAtAll)
{
    auto terminal = startTerminalBeneath();
    ASSERT_TRUE(terminal);
    ClickRecorder recorder;
    ASSERT_TRUE(recorder.start());

    int named = 0;
    for (int round = 0; round < 20; ++round) {
        const QString title = QStringLiteral("Decide %1").arg(round);
        auto dialog = startProcess(QStringLiteral("zenity"),
            { "--question", "--title=" + title, "--text=Go on?", "--ok-label=Proceed", "--cancel-label=Abort",
                "--extra-button=Later" });
        ASSERT_TRUE(dialog);
        const auto later
            = locateAccessible(dialog->processId(), QStringLiteral("push button"), QStringLiteral("Later"));
        ASSERT_TRUE(later) << "round " << round;
        fastClick(*later);
        const auto click = recorder.next();
        ASSERT_TRUE(click) << "round " << round;
        // The press reached the button: zenity prints the extra button's label.
        ASSERT_TRUE(endsWithin(*dialog, 10000)) << "round " << round;
        EXPECT_EQ(dialog->readAllStandardOutput().trimmed(), QByteArray("Later")) << "round " << round;

        ASSERT_TRUE(click->focusAtEvent) << "round " << round;
        const FocusSnapshot &focus = *click->focusAtEvent;
        EXPECT_EQ(focus.app, QStringLiteral("Zenity")) << "round " << round << ": " << describe(*click);
        EXPECT_EQ(focus.window, title) << "round " << round << ": " << describe(*click);
        // An element found without a label (the dialog already going) names nothing: that is allowed.
        if (focus.ax && focus.ax->label) {
            EXPECT_EQ(*focus.ax->label, QStringLiteral("Later"))
                << "round " << round << ": " << describe(*click);
            named += *focus.ax->label == QStringLiteral("Later");
        }
    }
    std::printf("named %d of 20 fast clicks on closing dialogs\n", named);
    finish(*terminal);
}

TEST(ClickNamingX11Test, AClickOnTheBareDesktopIsTheDesktopNotTheFocusedControl)
{
    // An accessible application has the focus, in a named field, away from the
    // spot clicked.
    auto form = startProcess(
        QStringLiteral("zenity"), { "--entry", "--title=Notes", "--text=Notes", "--width=300" });
    ASSERT_TRUE(form);
    ASSERT_TRUE(locateAccessible(form->processId(), QStringLiteral("text")));
    ClickRecorder recorder;
    ASSERT_TRUE(recorder.start());

    const std::vector<Point> spots { { "5", "5" }, { "1270", "10" }, { "10", "1015" }, { "1275", "1020" },
        { "640", "1010" } };
    for (const Point &spot : spots) {
        fastClick(spot);
        const auto click = recorder.next();
        ASSERT_TRUE(click && click->focusAtEvent);
        EXPECT_EQ(click->focusAtEvent->app, QStringLiteral("Desktop")) << describe(*click);
        EXPECT_FALSE(click->focusAtEvent->window) << describe(*click);
        EXPECT_FALSE(click->focusAtEvent->ax) << describe(*click);
        EXPECT_FALSE(click->onOwnWindow);
    }
    finish(*form);
}

// Fields with no name of their own are named by the label beside them, and
// quick clicks in a window that stays are named every time.
TEST(ClickNamingX11Test, FormFieldsAreNamedByTheirLabelsOnEveryClick)
{
    auto form = startProcess(QStringLiteral("zenity"),
        { "--forms", "--title=Address", "--text=Where", "--add-entry=Street", "--add-entry=City" });
    ASSERT_TRUE(form);
    std::vector<std::pair<Point, QString>> fields;
    for (const QString &label : { QStringLiteral("Street"), QStringLiteral("City") }) {
        // The entries have no names; find each under its label's row.
        const auto labelAt = locateAccessible(form->processId(), QStringLiteral("label"), label);
        ASSERT_TRUE(labelAt) << label.toStdString();
        fields.push_back({ *labelAt, label });
    }
    const auto entry = locateAccessible(form->processId(), QStringLiteral("text"));
    ASSERT_TRUE(entry);
    ClickRecorder recorder;
    ASSERT_TRUE(recorder.start());

    for (int round = 0; round < 10; ++round) {
        const auto &[labelAt, name] = fields[size_t(round % 2)];
        // The entry sits on the label's row, to its right.
        const Point at { entry->first, labelAt.second };
        fastClick(at);
        const auto click = recorder.next();
        ASSERT_TRUE(click && click->focusAtEvent) << "round " << round;
        const FocusSnapshot &focus = *click->focusAtEvent;
        EXPECT_EQ(focus.app, QStringLiteral("Zenity")) << describe(*click);
        EXPECT_EQ(focus.window, QStringLiteral("Address")) << describe(*click);
        ASSERT_TRUE(focus.ax) << "round " << round << ": " << describe(*click);
        EXPECT_EQ(focus.ax->role, QStringLiteral("text")) << describe(*click);
        EXPECT_EQ(focus.ax->label, name) << "round " << round << ": " << describe(*click);
    }
    finish(*form);
}

} // namespace
