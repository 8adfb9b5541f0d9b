#include "Platform/X11EventTap.h"
#include "Platform/X11FocusInspector.h"
#include "Platform/X11FocusTracker.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/SplitScreen.h"
#include "Support/WhenShown.h"
#include "Support/X11Windows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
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

    // The desktop's focus followed, as from a capture's start: the focus
    // tracker has started and has read the active window, so a click's
    // question does not wait behind the tracker's own first look.
    static bool following(const QString &window)
    {
        X11FocusTracker &tracker = X11FocusTracker::shared();
        return tracker.ensureStarted()
            && waitUntil([&] { return tracker.cachedSnapshot().window == window; }, 20000);
    }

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
    // clock: runs a tool named by the caller; its end is the state waited for
    process->start(program, arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

void finish(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        endProcess(process);
    }
}

// A window that is not on the accessibility bus, under the dialogs: a click
// named after what lies beneath once the dialog has gone is a wrong name.
std::unique_ptr<QProcess> startTerminalBeneath()
{
    // clock: a terminal left open until the test ends it; its window is the state waited for
    auto terminal = startProcess(QStringLiteral("xterm"),
        { "-geometry", "180x70+0+0", "-title", "Terminal beneath", "-e", "sh", "-c", "cat >/dev/null" });
    if (!terminal)
        return nullptr;
    const bool shown = waitUntil([] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "Terminal beneath" });
        if (!search.waitForFinished(10000))
            return false;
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
    ASSERT_TRUE(ClickRecorder::following(QStringLiteral("Address"))) << "the focus tracker never read the form";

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

// Small GTK programs, GTK 3 or GTK 4, each a window titled by its first
// argument with two buttons stacked, Alpha over Bravo, 300 by 70 units each.
// Once the first frame after the map is painted, every button has its place:
// each prints "BUTTON <name> x y width height scale" then (the place inside
// its X window, in its own units, decorations' margins included) and
// "READY". What a test adds, its differing part, comes between the window and
// the report: how it tells of clicks or presses, a header bar.
const char *gtk3Window = R"(
import sys
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gtk, Gdk, GLib
window = Gtk.Window(title=sys.argv[1])
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
buttons = []
for name in ('Alpha', 'Bravo'):
    button = Gtk.Button(label=name)
    button.set_size_request(300, 70)
    box.pack_start(button, False, False, 0)
    buttons.append((name, button))
window.add(box)
window.connect('destroy', Gtk.main_quit)
)";

const char *gtk3Report = R"(
def report():
    for name, button in buttons:
        x, y = button.translate_coordinates(window, 0, 0)
        a = button.get_allocation()
        print('BUTTON', name, x, y, a.width, a.height, window.get_scale_factor(), flush=True)
    print('READY', flush=True)
    return False
def mapped(*_):
    clock = window.get_frame_clock()
    def painted(*_):
        clock.disconnect(after_paint[0])
        report()
    after_paint.append(clock.connect('after-paint', painted))
    return False
after_paint = []
window.connect('map-event', mapped)
window.move(100, 40)
window.show_all()
Gtk.main()
)";

const char *gtk4Window = R"(
import sys
import gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, GLib
window = Gtk.Window(title=sys.argv[1])
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
buttons = []
for name in ('Alpha', 'Bravo'):
    button = Gtk.Button(label=name)
    button.set_size_request(300, 70)
    box.append(button)
    buttons.append((name, button))
window.set_child(box)
loop = GLib.MainLoop()
window.connect('close-request', lambda *_: loop.quit())
)";

const char *gtk4Report = R"(
def report():
    # From the corner of the X window, decorations' margins included.
    dx, dy = window.get_surface_transform()
    for name, button in buttons:
        x, y = button.translate_coordinates(window, 0, 0)
        print('BUTTON', name, int(dx + x), int(dy + y), button.get_width(), button.get_height(),
              window.get_scale_factor(), flush=True)
    print('READY', flush=True)
    return False
def mapped(*_):
    clock = window.get_frame_clock()
    def painted(*_):
        clock.disconnect(after_paint[0])
        report()
    after_paint.append(clock.connect('after-paint', painted))
after_paint = []
window.connect('map', mapped)
window.present()
loop.run()
)";

// Each click on a button, by GTK's own "clicked": "CLICK <name>".
const char *reportClicks = R"(
for name, button in buttons:
    button.connect('clicked', lambda b, n=name: print('CLICK', n, flush=True))
)";

enum class Toolkit { gtk3, gtk4 };

// Writes the GTK program made of the shared window around `part` into
// `folder` and starts it in `process` at that GDK_SCALE, drawn without
// OpenGL (which a virtual desktop renders slowly), with any other variables
// of `environment`.
bool startGtkProgram(QProcess &process, const QString &folder, Toolkit toolkit, const QString &title,
    int scale, const char *part, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    QFile file(QDir(folder).filePath(QStringLiteral("gtk-window.py")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool three = toolkit == Toolkit::gtk3;
    file.write(QByteArray(three ? gtk3Window : gtk4Window) + part + (three ? gtk3Report : gtk4Report));
    file.close();
    environment.insert(QStringLiteral("GDK_SCALE"), QString::number(scale));
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    process.setProcessEnvironment(environment);
    // Debian's own Python, where python3-gi is installed.
    // clock: runs until the test ends it; READY is the state waited for
    process.start(QStringLiteral("/usr/bin/python3"), { file.fileName(), title });
    return process.waitForStarted(10000);
}

struct StackedButtons
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QProcess> process;
    // Each button's rectangle on the screen, in the X server's pixels.
    std::map<QString, QRect> onScreen;
    QByteArray output;

    QStringList clicked()
    {
        output += process->readAllStandardOutput();
        QStringList names;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("CLICK "))
                names << QString::fromUtf8(line.mid(6).trimmed());
        }
        return names;
    }
};

// The window as a user starts it at that GDK_SCALE; nothing when it never showed.
std::optional<StackedButtons> startStackedButtons(Toolkit toolkit, int scale)
{
    StackedButtons window;
    window.folder = std::make_unique<QTemporaryDir>();
    window.process = std::make_unique<QProcess>();
    if (!startGtkProgram(*window.process, window.folder->path(), toolkit, QStringLiteral("Stacked buttons"),
            scale, reportClicks))
        return std::nullopt;
    if (!waitUntil(
            [&] {
                window.output += window.process->readAllStandardOutput();
                return window.output.count("BUTTON ") >= 2;
            },
            60000))
        return std::nullopt;
    X11Windows x11;
    const auto clients = x11.windowsOf(window.process->processId(), QStringLiteral("Stacked buttons"));
    if (clients.size() != 1)
        return std::nullopt;
    const auto client = x11.rectOnScreen(clients.first());
    if (!client)
        return std::nullopt;
    for (const QByteArray &line : window.output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 7 || words[0] != "BUTTON")
            continue;
        const int factor = words[6].toInt();
        EXPECT_EQ(factor, scale);
        window.onScreen[QString::fromUtf8(words[1])] = QRect(client->x() + words[2].toInt() * factor,
            client->y() + words[3].toInt() * factor, words[4].toInt() * factor, words[5].toInt() * factor);
    }
    if (window.onScreen.size() != 2)
        return std::nullopt;
    return window;
}

constexpr int clicksPerButton = 12;

// Clicks a grid over both buttons, edges and the seam between them included;
// how many clicks on each button were named after it. A click named after
// the other button fails the test.
std::map<QString, int> clickEverywhere(StackedButtons &window, ClickRecorder &recorder)
{
    std::map<QString, int> named { { QStringLiteral("Alpha"), 0 }, { QStringLiteral("Bravo"), 0 } };
    int clicks = 0;
    for (const auto &[name, rect] : window.onScreen) {
        const QRect inside = rect.adjusted(3, 3, -3, -3);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QPoint at(inside.left() + (inside.width() - 1) * column / 2,
                    inside.top() + (inside.height() - 1) * row / 3);
                fastClick({ QString::number(at.x()), QString::number(at.y()) });
                const auto click = recorder.next();
                EXPECT_TRUE(click) << name.toStdString() << " at " << at.x() << "," << at.y();
                // The press reached the button: the program says which.
                ++clicks;
                EXPECT_TRUE(waitUntil([&] { return window.clicked().size() >= clicks; }));
                EXPECT_EQ(window.clicked().value(clicks - 1), name) << at.x() << "," << at.y();
                if (!click || !click->focusAtEvent)
                    continue;
                const FocusSnapshot &focus = *click->focusAtEvent;
                EXPECT_EQ(focus.window, QStringLiteral("Stacked buttons")) << describe(*click);
                if (focus.ax && focus.ax->label) {
                    EXPECT_EQ(*focus.ax->label, name)
                        << "a click at " << at.x() << "," << at.y() << " is " << describe(*click);
                    named[name] += *focus.ax->label == name;
                }
            }
        }
    }
    return named;
}

struct ScaledCase
{
    const char *name;
    Toolkit toolkit;
    int scale;
};

void PrintTo(const ScaledCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScaledApplicationClicksX11Test : public ::testing::TestWithParam<ScaledCase>
{
};

// Scaled or not, each button's clicks are named after it or nothing, never
// after the other. Read in the window's own units the buttons are told apart:
// unscaled every click is named, scaled at least some on each button.
TEST_P(ScaledApplicationClicksX11Test, NameTheButtonClickedOrNone)
{
    const ScaledCase &c = GetParam();
    auto window = startStackedButtons(c.toolkit, c.scale);
    ASSERT_TRUE(window);
    ClickRecorder recorder;
    ASSERT_TRUE(recorder.start());

    const auto named = clickEverywhere(*window, recorder);
    std::printf("%s: named %d of %d clicks on Alpha and %d of %d on Bravo\n", c.name, named.at("Alpha"),
        clicksPerButton, named.at("Bravo"), clicksPerButton);
    if (c.scale == 1) {
        EXPECT_EQ(named.at("Alpha"), clicksPerButton);
        EXPECT_EQ(named.at("Bravo"), clicksPerButton);
    } else {
        EXPECT_GT(named.at("Alpha"), 0);
        EXPECT_GT(named.at("Bravo"), 0);
    }
    finish(*window->process);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ScaledApplicationClicksX11Test,
    ::testing::Values(ScaledCase { "Gtk3Scaled2", Toolkit::gtk3, 2 },
        ScaledCase { "Gtk3Unscaled", Toolkit::gtk3, 1 }, ScaledCase { "Gtk4Scaled2", Toolkit::gtk4, 2 },
        ScaledCase { "Gtk4Unscaled", Toolkit::gtk4, 1 }),
    [](const ::testing::TestParamInfo<ScaledCase> &info) { return std::string(info.param.name); });

// What the seam tests add to the GTK window: "PRESS <name>" ("-" for none)
// for every press, by the toolkit's own reckoning of where it went, and "AT"
// whenever the window manager has moved the window.
const char *gtk3Presses = R"(
window.connect('configure-event', lambda *_: print('AT', flush=True) or False)
def on_event(event):
    if event.type == Gdk.EventType.BUTTON_PRESS:
        widget = Gtk.get_event_widget(event)
        while widget is not None and not isinstance(widget, Gtk.Button):
            widget = widget.get_parent()
        print('PRESS', widget.get_label() if widget else '-', flush=True)
    Gtk.main_do_event(event)
Gdk.event_handler_set(on_event)
)";

// GTK 4 with a header bar: it draws its decorations itself, inside margins of
// its X window.
const char *gtk4Presses = R"(
window.set_titlebar(Gtk.HeaderBar())
press = Gtk.GestureClick(button=0)
press.set_propagation_phase(Gtk.PropagationPhase.CAPTURE)
def pressed(gesture, count, x, y):
    widget = window.pick(x, y, Gtk.PickFlags.DEFAULT)
    while widget is not None and not isinstance(widget, Gtk.Button):
        widget = widget.get_parent()
    print('PRESS', widget.get_label() if widget else '-', flush=True)
press.connect('pressed', pressed)
window.add_controller(press)
)";

// The same in Qt, run from this test binary with accessibility on.
class QtSeamMoves : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "xcb_generic_event_t"
            && (static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
            std::printf("AT\n");
        std::fflush(stdout);
        return false;
    }
};

class QtSeamPresses : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            std::printf("PRESS %s\n", qPrintable(static_cast<QPushButton *>(watched)->text()));
            std::fflush(stdout);
        }
        return false;
    }
};

int qtSeamWindowMain(int argc, char **argv)
{
    QApplication application(argc, argv);
    QtSeamMoves moves;
    application.installNativeEventFilter(&moves);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Certain seams"));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QtSeamPresses presses;
    std::vector<QPushButton *> buttons;
    for (const QString &name : { QStringLiteral("Alpha"), QStringLiteral("Bravo") }) {
        auto *button = new QPushButton(name);
        button->setFixedSize(300, 70);
        button->installEventFilter(&presses);
        layout->addWidget(button);
        buttons.push_back(button);
    }
    window.move(100, 40);
    window.show();
    whenTrue(
        &window, [&] { return isShownOnScreen(window); },
        [&] {
            for (QPushButton *button : buttons) {
                const QPoint at = button->mapTo(&window, QPoint(0, 0));
                std::printf("BUTTON %s %d %d %d %d %d\n", qPrintable(button->text()), at.x(), at.y(),
                    button->width(), button->height(), int(window.devicePixelRatioF()));
            }
            std::printf("READY\n");
            std::fflush(stdout);
        });
    // clock: the helper program's own event loop, ended by the test that started it
    return application.exec();
}
TANDREL_TEST_HELPER("qt-seam-window", qtSeamWindowMain);

enum class SeamProgram { gtk3, gtk4, qt };

struct SeamCase
{
    const char *name;
    SeamProgram program;
    int scale;
    // What the client window's top must leave over when divided by the scale;
    // none: where the window manager put it.
    std::optional<int> topRemainder;
    bool compositor = false;
    // The screen split into two monitors side by side, the window on the right one.
    bool rightMonitor = false;
};

void PrintTo(const SeamCase &c, std::ostream *out)
{
    *out << c.name;
}

// A program's output read as it comes, line by line.
class ProgramLines
{
public:
    explicit ProgramLines(QProcess &process)
        : m_process(process)
    {
    }
    QList<QByteArray> starting(const QByteArray &word)
    {
        m_output += m_process.readAllStandardOutput();
        QList<QByteArray> lines;
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith(word + ' ') || line == word)
                lines << line;
        }
        return lines;
    }

private:
    QProcess &m_process;
    QByteArray m_output;
};

// A compositing manager for the test's desktop, there once it owns the selection.
class Compositor
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("xcompmgr"), {});
        if (!m_process.waitForStarted(10000))
            return false;
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        auto *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        const bool owned = waitUntil([&] {
            auto *owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, selection), nullptr);
            const bool has = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            return has;
        });
        xcb_disconnect(connection);
        return owned;
    }
    ~Compositor() { finish(m_process); }

private:
    QProcess m_process;
};

class ClickNamedWhenCertainX11Test : public ::testing::TestWithParam<SeamCase>
{
};

// Every pixel across the seam of two scaled controls, and each control's
// centre: a click is named after the control the toolkit itself says it went
// to, or not named, never after its neighbour; at a control's centre it is named.
TEST_P(ClickNamedWhenCertainX11Test, NamesTheControlClickedOrNone)
{
    const SeamCase &c = GetParam();
    std::unique_ptr<Compositor> compositor;
    if (c.compositor) {
        compositor = std::make_unique<Compositor>();
        ASSERT_TRUE(compositor->start()) << "no compositing manager came up";
    }
    std::unique_ptr<SplitScreen> monitors;
    const QRect right(640, 0, 640, 1024);
    if (c.rightMonitor) {
        monitors = std::make_unique<SplitScreen>(
            QList<QPair<QString, QRect>> { { QStringLiteral("TANDREL-LEFT"), QRect(0, 0, 640, 1024) },
                { QStringLiteral("TANDREL-RIGHT"), right } });
        ASSERT_TRUE(monitors->ok(2)) << "xrandr could not split the screen";
    }
    QProcess program;
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (c.program == SeamProgram::qt) {
        environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("qt-seam-window"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(c.scale));
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    } else {
        const bool three = c.program == SeamProgram::gtk3;
        ASSERT_TRUE(startGtkProgram(program, folder.path(), three ? Toolkit::gtk3 : Toolkit::gtk4,
            QStringLiteral("Certain seams"), c.scale, three ? gtk3Presses : gtk4Presses, environment));
    }
    ProgramLines lines(program);
    ASSERT_TRUE(waitUntil([&] { return !lines.starting("READY").isEmpty(); }, 60000))
        << "the window never showed";

    X11Windows x11;
    const auto clients = x11.windowsOf(program.processId(), QStringLiteral("Certain seams"));
    ASSERT_EQ(clients.size(), 1);
    const xcb_window_t client = clients.first();
    if (c.rightMonitor) {
        const qsizetype heard = lines.starting("AT").size();
        const QRect start = *x11.rectOnScreen(client);
        ASSERT_EQ(xdotool({ "windowmove", "--sync", QString::number(client), QString::number(right.x() + 20),
                      QString::number(start.y()) }),
            0);
        ASSERT_TRUE(waitUntil([&] { return lines.starting("AT").size() > heard; }));
        ASSERT_TRUE(right.contains(*x11.rectOnScreen(client)))
            << "the window did not move to the right monitor";
    }
    if (c.topRemainder) {
        // Placed a pixel lower at a time until its top leaves the remainder
        // asked for (where a window manager puts a client for a place asked
        // differs between them), and the program has heard where it is.
        const auto top = [&] { return x11.rectOnScreen(client).value_or(QRect()).top(); };
        const QRect start = *x11.rectOnScreen(client);
        for (int lower = 1; lower <= 2 * c.scale && top() % c.scale != *c.topRemainder; ++lower) {
            const qsizetype heard = lines.starting("AT").size();
            ASSERT_EQ(xdotool({ "windowmove", "--sync", QString::number(client), QString::number(start.x()),
                          QString::number(start.y() + lower) }),
                0);
            ASSERT_TRUE(waitUntil([&] { return lines.starting("AT").size() > heard; }));
        }
        ASSERT_EQ(top() % c.scale, *c.topRemainder) << "the window manager did not put the window there";
        // Settled: the last move's every configure reached the program.
        const QRect placed = *x11.rectOnScreen(client);
        ASSERT_TRUE(stillTrueAfter(200, [&] { return x11.rectOnScreen(client) == placed; }))
            << "the window manager moved the window again";
    }
    const QRect inside = *x11.rectOnScreen(client);
    std::map<QString, QRect> onScreen;
    for (const QByteArray &line : lines.starting("BUTTON")) {
        const QList<QByteArray> words = line.split(' ');
        ASSERT_EQ(words.size(), 7) << line.toStdString();
        const int factor = words[6].toInt();
        ASSERT_EQ(factor, c.scale) << line.toStdString();
        onScreen[QString::fromUtf8(words[1])] = QRect(inside.x() + words[2].toInt() * factor,
            inside.y() + words[3].toInt() * factor, words[4].toInt() * factor, words[5].toInt() * factor);
    }
    ASSERT_EQ(onScreen.size(), 2u);
    const QRect alpha = onScreen.at(QStringLiteral("Alpha")), bravo = onScreen.at(QStringLiteral("Bravo"));

    ClickRecorder recorder;
    ASSERT_TRUE(recorder.start());
    struct Spot
    {
        QPoint at;
        bool mustBeNamed;
    };
    std::vector<Spot> spots;
    const int seam = bravo.top();
    for (int y = seam - 2 * c.scale - 4; y <= seam + 2 * c.scale + 3; ++y)
        spots.push_back({ QPoint(alpha.center().x(), y), false });
    // A reading the application answers too late for names nothing (a busy
    // program repainting at a large scale): the centre is named within a few clicks.
    constexpr int centreTries = 3;
    for (int attempt = 0; attempt < centreTries; ++attempt) {
        spots.push_back({ alpha.center(), true });
        spots.push_back({ bravo.center(), true });
    }

    int named = 0;
    std::map<QString, int> centresNamed;
    for (size_t i = 0; i < spots.size(); ++i) {
        const Spot &spot = spots[i];
        const qsizetype pressesBefore = lines.starting("PRESS").size();
        fastClick({ QString::number(spot.at.x()), QString::number(spot.at.y()) });
        const auto click = recorder.next();
        ASSERT_TRUE(click) << "no click read at " << spot.at.y();
        ASSERT_TRUE(waitUntil([&] { return lines.starting("PRESS").size() > pressesBefore; }))
            << "the program saw no press at " << spot.at.y();
        const QString pressed
            = QString::fromUtf8(lines.starting("PRESS").value(pressesBefore).mid(6).trimmed());
        ASSERT_TRUE(click->focusAtEvent);
        const FocusSnapshot &focus = *click->focusAtEvent;
        EXPECT_EQ(focus.window, QStringLiteral("Certain seams")) << describe(*click);
        const std::optional<QString> label = focus.ax ? focus.ax->label : std::nullopt;
        if (label) {
            EXPECT_EQ(*label, pressed)
                << "a press at " << spot.at.x() << "," << spot.at.y() << " (seam at " << seam << ") went to "
                << pressed.toStdString() << " but is " << describe(*click);
            ++named;
        }
        if (spot.mustBeNamed)
            centresNamed[pressed] += label == pressed;
    }
    for (const QString &name : { QStringLiteral("Alpha"), QStringLiteral("Bravo") })
        EXPECT_GT(centresNamed[name], 0)
            << "a click at the centre of " << name.toStdString() << " was never named";
    std::printf("%s: %d of %zu clicks named\n", c.name, named, spots.size());
    finish(program);
}

INSTANTIATE_TEST_SUITE_P(Seams, ClickNamedWhenCertainX11Test,
    ::testing::Values(SeamCase { "Gtk3At2OddTop", SeamProgram::gtk3, 2, 1 },
        SeamCase { "Gtk3At2EvenTop", SeamProgram::gtk3, 2, 0 },
        SeamCase { "Gtk3At3TopOnePast", SeamProgram::gtk3, 3, 1 },
        SeamCase { "Gtk3At3TopTwoPast", SeamProgram::gtk3, 3, 2 },
        SeamCase { "Gtk3At3EvenTop", SeamProgram::gtk3, 3, 0 },
        SeamCase { "QtAt2OddTop", SeamProgram::qt, 2, 1 }, SeamCase { "QtAt2EvenTop", SeamProgram::qt, 2, 0 },
        SeamCase { "Gtk4Unscaled", SeamProgram::gtk4, 1, std::nullopt },
        SeamCase { "Gtk4At2", SeamProgram::gtk4, 2, std::nullopt },
        SeamCase { "Gtk4UnscaledComposited", SeamProgram::gtk4, 1, std::nullopt, true },
        SeamCase { "Gtk4At2Composited", SeamProgram::gtk4, 2, std::nullopt, true }),
    [](const ::testing::TestParamInfo<SeamCase> &info) { return std::string(info.param.name); });

// The same on the right-hand one of two monitors, where Qt counts from that monitor's corner.
INSTANTIATE_TEST_SUITE_P(SmallPromisesOnTheRightMonitor, ClickNamedWhenCertainX11Test,
    ::testing::Values(SeamCase { "QtAt2OddTop", SeamProgram::qt, 2, 1, false, true },
        SeamCase { "QtAt2EvenTop", SeamProgram::qt, 2, 0, false, true },
        SeamCase { "Gtk3At2OddTop", SeamProgram::gtk3, 2, 1, false, true }),
    [](const ::testing::TestParamInfo<SeamCase> &info) { return std::string(info.param.name); });

} // namespace
