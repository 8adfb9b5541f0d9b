#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/DrawnText.h"
#include "Support/X11Windows.h"
#include "Support/XcbScreen.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// On a real X server a notice counts as read only if no window lies over it
// on the screen: one of ours, or another program's the application never sees.
namespace {

using namespace tandrel::test;

const QString kNotice = QStringLiteral("the disk was full");

// How a bare window of another client is made.
struct Shape
{
    int border = 0;
    // Its parent: the root when none, else a window of ours or another's.
    xcb_window_t parent = XCB_WINDOW_NONE;
    bool mapped = true;
    bool inputOnly = false;
    // Put at the bottom of its parent's stack once mapped.
    bool lowered = false;
};

// A bare window of another client: Qt knows nothing of it.
class ForeignWindow
{
public:
    // `area`'s corner is the border's outer corner, its size the inside's, in its parent.
    explicit ForeignWindow(const QRect &area, const Shape &shape = {})
        : m_connection(m_display.connection())
    {
        const xcb_screen_t *screen = m_display.screen();
        if (!screen)
            return;
        m_window = xcb_generate_id(m_connection);
        const xcb_window_t parent = shape.parent == XCB_WINDOW_NONE ? m_display.root() : shape.parent;
        // Placed where asked and stacked on top, with no window manager between.
        if (shape.inputOnly) {
            const uint32_t values[] = { 1 };
            xcb_create_window(m_connection, 0, m_window, parent, int16_t(area.x()), int16_t(area.y()),
                uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        } else {
            const uint32_t values[] = { screen->black_pixel, screen->black_pixel, 1 };
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, parent, int16_t(area.x()),
                int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), uint16_t(shape.border),
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        }
        if (shape.mapped)
            xcb_map_window(m_connection, m_window);
        if (shape.lowered) {
            const uint32_t below[] = { XCB_STACK_MODE_BELOW };
            xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, below);
        }
        xcb_flush(m_connection);
    }

    void resize(const uint32_t size[2])
    {
        xcb_configure_window(
            m_connection, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
    void map() { xcb_map_window(m_connection, m_window); }

    // Takes `child` (any client's) into this window, at `at`.
    void adopt(xcb_window_t child, const QPoint &at)
    {
        xcb_reparent_window(m_connection, child, m_window, int16_t(at.x()), int16_t(at.y()));
        xcb_flush(m_connection);
    }

    // Claims the screen's compositing-manager selection, as a compositor does.
    void claimCompositing()
    {
        const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
        auto *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return;
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(m_connection);
    }
    // The Composite extension, once its version is asked for: the server
    // answers a client only at the version it asked for. Null when it cannot.
    xcb_extension_t *compositeAsked()
    {
        static xcb_extension_t composite = { "Composite", 0 };
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint32_t clientMajor = 0, clientMinor = 4;
        } version {};
        return ask(&composite, 0, &version, sizeof version) ? &composite : nullptr;
    }

    // Takes the Composite extension's overlay window, as a compositor does,
    // and paints it grey over the whole screen. The server lists it in no
    // window tree. It goes when this client does.
    bool paintOverlay()
    {
        xcb_extension_t *composite = compositeAsked();
        if (!composite)
            return false;
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint32_t window;
        } overlay { 0, 0, 0, m_display.root() };
        const auto reply = ask(composite, 7, &overlay, sizeof overlay);
        if (!reply || reply->size() < 12)
            return false;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::memcpy(&window, reply->constData() + 8, sizeof window);
        const uint32_t grey[] = { 0x808080 };
        xcb_change_window_attributes(m_connection, window, XCB_CW_BACK_PIXEL, grey);
        xcb_clear_area(m_connection, 0, window, 0, 0, 0, 0);
        sync();
        return true;
    }

    // Has the server draw every window off the screen, as a compositor asks
    // before it paints them itself; here nothing paints them.
    bool redirectEverything()
    {
        xcb_extension_t *composite = compositeAsked();
        if (!composite)
            return false;
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint32_t window;
            uint8_t manual, pad[3];
        } redirect { 0, 0, 0, m_display.root(), 1, {} };
        return ask(composite, 2, &redirect, sizeof redirect, false).has_value();
    }

    void blankTheScreen()
    {
        xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_ACTIVE);
        m_blanked = true;
        sync();
    }

    // Any client may change any window: these act on ours.
    void unmap(xcb_window_t window)
    {
        xcb_unmap_window(m_connection, window);
        sync();
    }

    // Moves any window, ours included, to `at` in its parent.
    void move(xcb_window_t window, const QPoint &at)
    {
        const uint32_t place[] = { uint32_t(at.x()), uint32_t(at.y()) };
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        sync();
    }

    // Paints `area` of any window, ours included, in white straight onto the
    // screen: the window's own painting knows nothing of it.
    void paintWhite(xcb_window_t window, const QRect &area)
    {
        const xcb_gcontext_t white = xcb_generate_id(m_connection);
        const uint32_t pixel[] = { m_display.screen() ? m_display.screen()->white_pixel : 0xffffff };
        xcb_create_gc(m_connection, white, window, XCB_GC_FOREGROUND, pixel);
        const xcb_rectangle_t filled { int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()) };
        xcb_poly_fill_rectangle(m_connection, window, white, 1, &filled);
        xcb_free_gc(m_connection, white);
        sync();
    }

    // Takes this window into `parent` (any client's), at `at`.
    void moveInto(xcb_window_t parent, const QPoint &at)
    {
        xcb_reparent_window(m_connection, m_window, parent, int16_t(at.x()), int16_t(at.y()));
        sync();
    }

    // Holds the pointer with a solid cursor of `size` and puts its hot spot at
    // `at`: what a screen locker or a drag shows over everything. The root's
    // image leaves the cursor out. Let go when this client goes.
    bool coverWithTheCursor(const QSize &size, const QPoint &at)
    {
        const xcb_pixmap_t shape = xcb_generate_id(m_connection);
        xcb_create_pixmap(
            m_connection, 1, shape, m_display.root(), uint16_t(size.width()), uint16_t(size.height()));
        const xcb_gcontext_t ink = xcb_generate_id(m_connection);
        const uint32_t one[] = { 1 };
        xcb_create_gc(m_connection, ink, shape, XCB_GC_FOREGROUND, one);
        const xcb_rectangle_t all { 0, 0, uint16_t(size.width()), uint16_t(size.height()) };
        xcb_poly_fill_rectangle(m_connection, shape, ink, 1, &all);
        const xcb_cursor_t cursor = xcb_generate_id(m_connection);
        xcb_create_cursor(m_connection, cursor, shape, shape, 0, 0, 0, 0, 0, 0, 0, 0);
        auto *grab = xcb_grab_pointer_reply(m_connection,
            xcb_grab_pointer(m_connection, 0, m_display.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                XCB_WINDOW_NONE, cursor, XCB_CURRENT_TIME),
            nullptr);
        const bool held = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        xcb_warp_pointer(
            m_connection, XCB_WINDOW_NONE, m_display.root(), 0, 0, 0, 0, int16_t(at.x()), int16_t(at.y()));
        sync();
        return held;
    }

    void shape(xcb_window_t window, const QRect &kept)
    {
        const xcb_rectangle_t rectangle { int16_t(kept.x()), int16_t(kept.y()), uint16_t(kept.width()),
            uint16_t(kept.height()) };
        xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
            XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 1, &rectangle);
        sync();
    }

    // A round trip: whatever was asked before is done once the server answers.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    ~ForeignWindow()
    {
        // The screen saver outlives its client: the next test finds the screen as it was.
        if (m_blanked) {
            xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_RESET);
            sync();
        }
    }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    xcb_window_t id() const { return m_window; }

private:
    std::optional<QByteArray> ask(
        xcb_extension_t *extension, uint8_t request, void *body, size_t size, bool replied = true)
    {
        return m_display.request(extension, request, body, size, replied);
    }

    XcbScreen m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    bool m_blanked = false;
};

struct Page
{
    // Unmanaged: no window manager takes the window back from where another client puts it.
    explicit Page(Qt::WindowFlags flags = {})
        : window(nullptr, flags)
    {
        window.setWindowTitle(QStringLiteral("notice"));
        window.setGeometry(200, 200, 360, 90);
        window.setAutoFillBackground(true);
        label = new QLabel(kNotice, &window);
        label->move(20, 30);
        label->adjustSize();
        window.show();
    }

    // Where the label shows on the screen, as the server places the window.
    std::optional<QRect> labelOnScreen()
    {
        const auto inside = server.rectOnScreen(xcb_window_t(window.winId()));
        if (!inside)
            return std::nullopt;
        return label->geometry().translated(inside->topLeft());
    }

    X11Windows server;
    QWidget window;
    QLabel *label = nullptr;
    std::unique_ptr<QWidget> ours;
    std::unique_ptr<ForeignWindow> foreign;
    QProcess xterm;
};

// A window of ours, a bare window of another client, or a real program's
// window under the window manager, in the frame it gives it.
// The foreign window may be made a child of ours, or unmapped, input only or
// stacked under the notice; or another client may hold the screen as a compositor.
enum class Owner {
    ours,
    foreign,
    xterm,
    foreignInsideOurs,
    foreignUnmapped,
    foreignInputOnly,
    foreignUnder,
    compositor
};

struct Covering
{
    const char *name;
    Owner owner;
    // Where the other window goes, given where the label shows.
    std::function<QRect(const QRect &)> place;
    bool read;
    int border = 0;
};

void PrintTo(const Covering &c, std::ostream *out)
{
    *out << c.name;
}

class PaintedTextReadX11Test : public ::testing::TestWithParam<Covering>
{
};

TEST_P(PaintedTextReadX11Test, AWindowOverTheNoticeLeavesItUnread)
{
    Page page;
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&page.window));
    // Read first, so that the other window is what changes it.
    ASSERT_TRUE(waitUntil([&] { return textPaintedBy(&page.window).contains(kNotice); }, 10000));
    const auto label = page.labelOnScreen();
    ASSERT_TRUE(label);
    const QRect area = GetParam().place(*label);
    xcb_window_t other = XCB_WINDOW_NONE;
    if (GetParam().owner == Owner::ours) {
        page.ours
            = std::make_unique<QWidget>(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        page.ours->setAutoFillBackground(true);
        page.ours->setGeometry(area);
        page.ours->show();
        other = xcb_window_t(page.ours->winId());
    } else if (GetParam().owner == Owner::foreign) {
        page.foreign = std::make_unique<ForeignWindow>(area, Shape { .border = GetParam().border });
        other = page.foreign->id();
    } else if (GetParam().owner == Owner::foreignInsideOurs) {
        // Any client may make a window inside ours (an embedded one does).
        const auto inside = page.server.rectOnScreen(xcb_window_t(page.window.winId()));
        ASSERT_TRUE(inside);
        page.foreign = std::make_unique<ForeignWindow>(
            area.translated(-inside->topLeft()), Shape { .parent = xcb_window_t(page.window.winId()) });
        other = page.foreign->id();
    } else if (GetParam().owner == Owner::foreignUnmapped) {
        page.foreign = std::make_unique<ForeignWindow>(area, Shape { .mapped = false });
        // Nothing to wait for: it never shows.
        EXPECT_EQ(textPaintedBy(&page.window).contains(kNotice), GetParam().read);
        return;
    } else if (GetParam().owner == Owner::foreignInputOnly) {
        page.foreign = std::make_unique<ForeignWindow>(area, Shape { .inputOnly = true });
        other = page.foreign->id();
    } else if (GetParam().owner == Owner::foreignUnder) {
        page.foreign = std::make_unique<ForeignWindow>(area, Shape { .lowered = true });
        other = page.foreign->id();
    } else if (GetParam().owner == Owner::compositor) {
        page.foreign = std::make_unique<ForeignWindow>(area, Shape { .mapped = false });
        page.foreign->claimCompositing();
        ASSERT_TRUE(waitUntil([&] { return page.server.compositing(); }, 10000));
        EXPECT_EQ(textPaintedBy(&page.window).contains(kNotice), GetParam().read);
        return;
    } else {
        // Its size is counted in characters: large enough to hold the area whatever the font.
        page.xterm.start(QStringLiteral("xterm"),
            { QStringLiteral("-T"), QStringLiteral("cover"), QStringLiteral("-geometry"),
                QStringLiteral("60x8+%1+%2").arg(area.x()).arg(area.y()) });
        ASSERT_TRUE(page.xterm.waitForStarted(10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto windows = page.server.windowsOf(page.xterm.processId(), QStringLiteral("cover"));
                other = windows.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : windows.first();
                return other != XCB_WINDOW_NONE;
            },
            20000))
            << "xterm's window never came";
    }
    ASSERT_NE(other, xcb_window_t(XCB_WINDOW_NONE));
    ASSERT_TRUE(waitUntil([&] { return page.server.isViewable(other); }, 10000));
    if (GetParam().owner == Owner::xterm) {
        // Where the window manager put it is its to say: the row holds only where it lies as meant.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto shown = page.server.rectOnScreen(page.server.topLevelOf(other));
                return shown && shown->intersects(*label) == !GetParam().read;
            },
            10000))
            << "xterm's window is not where the row needs it";
    }
    // A window that went under ours leaves our window to repaint what it hid: read once that is done.
    QString painted;
    const bool read = waitUntil(
        [&] {
            painted = textPaintedBy(&page.window);
            return painted.contains(kNotice) || !GetParam().read;
        },
        10000);
    EXPECT_EQ(read && painted.contains(kNotice), GetParam().read) << painted.toStdString();
    if (page.xterm.state() != QProcess::NotRunning) {
        page.xterm.terminate();
        EXPECT_TRUE(page.xterm.waitForFinished(10000));
    }
}

// Our window taken into another client's container, with a sibling of it stacked over the notice.
TEST(PaintedTextReadX11, ASiblingOverItInAnotherProgramsContainerLeavesItUnread)
{
    Page page(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&page.window));
    ASSERT_TRUE(waitUntil([&] { return textPaintedBy(&page.window).contains(kNotice); }, 10000));
    const auto label = page.labelOnScreen();
    ASSERT_TRUE(label);
    ForeignWindow container(QRect(0, 0, 900, 700));
    const xcb_window_t ours = xcb_window_t(page.window.winId());
    container.adopt(ours, QPoint(100, 100));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto inside = page.server.rectOnScreen(ours);
            return inside && inside->topLeft() == QPoint(100, 100)
                && page.server.topLevelOf(ours) == container.id() && page.server.isViewable(ours);
        },
        10000))
        << "our window never came into the container";
    const QRect labelInContainer = page.label->geometry().translated(100, 100);
    ASSERT_TRUE(waitUntil([&] { return textPaintedBy(&page.window).contains(kNotice); }, 10000))
        << "read in the container before the sibling comes";
    ForeignWindow sibling(labelInContainer.adjusted(-4, -4, 4, 4), Shape { .parent = container.id() });
    ASSERT_TRUE(waitUntil([&] { return page.server.isViewable(sibling.id()); }, 10000));
    EXPECT_FALSE(textPaintedBy(&page.window).contains(kNotice));
}

// When the server cannot be asked where the window lies, nothing is taken as read.
TEST(PaintedTextReadX11, NoServerToAskLeavesItUnread)
{
    Page page;
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&page.window));
    ASSERT_TRUE(waitUntil([&] { return textPaintedBy(&page.window).contains(kNotice); }, 10000));
    const QByteArray display = qgetenv("DISPLAY");
    // A display no server listens on: the check's own connection fails.
    qputenv("DISPLAY", ":65000");
    const QString painted = textPaintedBy(&page.window);
    qputenv("DISPLAY", display);
    EXPECT_FALSE(painted.contains(kNotice)) << painted.toStdString();
}

// A window that is gone: the server cannot say what lies over it; one still there, it can.
TEST(PaintedTextReadX11, AWindowThatIsGoneHasNothingKnownOverIt)
{
    X11Windows server;
    ForeignWindow kept(QRect(10, 10, 20, 20), Shape { .mapped = false });
    const xcb_window_t id = kept.id();
    // The foreign connection ends with the object: its windows go with it.
    auto ended = std::make_unique<ForeignWindow>(QRect(10, 10, 20, 20), Shape { .mapped = false });
    const xcb_window_t endedId = ended->id();
    ended.reset();
    ASSERT_TRUE(waitUntil([&] { return !server.rectOnScreen(endedId); }, 10000));
    EXPECT_FALSE(server.shownAbove(endedId, {}).has_value());
    EXPECT_TRUE(server.shownAbove(id, {}).has_value());
}

QRect over(const QRect &label)
{
    return label.adjusted(-4, -4, 4, 4);
}

QRect overOneLetter(const QRect &label)
{
    return QRect(label.left() + label.width() / 2, label.top(), 3, label.height());
}

// A window left of the notice whose border alone reaches over its first letters.
QRect borderOver(const QRect &label)
{
    return QRect(label.left() - 36, label.top() - 4, 20, label.height() + 8);
}

QRect beside(const QRect &label)
{
    return QRect(label.left(), label.bottom() + 80, label.width(), 40);
}

// Inside the notice's window, below the label.
QRect insideBeside(const QRect &label)
{
    return QRect(label.left(), label.bottom() + 10, label.width(), 10);
}

INSTANTIATE_TEST_SUITE_P(Windows, PaintedTextReadX11Test,
    ::testing::Values(Covering { "oursOverIt", Owner::ours, over, false },
        Covering { "oursOverOneLetter", Owner::ours, overOneLetter, false },
        Covering { "oursBesideIt", Owner::ours, beside, true },
        Covering { "anotherProgramsOverIt", Owner::foreign, over, false },
        Covering { "anotherProgramsOverOneLetter", Owner::foreign, overOneLetter, false },
        Covering { "anotherProgramsBesideIt", Owner::foreign, beside, true },
        Covering { "anotherProgramsBorderOverIt", Owner::foreign, borderOver, false, 12 },
        Covering { "anotherProgramsBorderBesideIt", Owner::foreign, borderOver, true, 2 },
        Covering { "xtermOverIt", Owner::xterm, over, false },
        Covering { "xtermBesideIt", Owner::xterm, beside, true },
        Covering { "anotherProgramsInsideOursOverIt", Owner::foreignInsideOurs, over, false },
        Covering { "anotherProgramsInsideOursBesideIt", Owner::foreignInsideOurs, insideBeside, true },
        Covering { "anotherProgramsUnmappedOverIt", Owner::foreignUnmapped, over, true },
        Covering { "anotherProgramsInputOnlyOverIt", Owner::foreignInputOnly, over, true },
        Covering { "anotherProgramsUnderIt", Owner::foreignUnder, over, true },
        Covering { "aCompositorHoldsTheScreen", Owner::compositor, beside, false }),
    [](const ::testing::TestParamInfo<Covering> &info) { return std::string(info.param.name); });

// What another client does that no window tree tells: the screen no longer
// shows the notice as our window paints it. Done to a window of ours that no
// window manager holds, given the label's place in it.
struct ScreenChange
{
    const char *name;
    std::function<bool(ForeignWindow &other, xcb_window_t ours, const QRect &label)> make;
};

void PrintTo(const ScreenChange &c, std::ostream *out)
{
    *out << c.name;
}

class ScreenShowsItX11Test : public ::testing::TestWithParam<ScreenChange>
{
};

TEST_P(ScreenShowsItX11Test, WhatTheScreenDoesNotShowIsNotRead)
{
    Page page(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&page.window));
    ASSERT_TRUE(waitUntil([&] { return textPaintedBy(&page.window).contains(kNotice); }, 10000));
    const auto label = page.labelOnScreen();
    ASSERT_TRUE(label);
    // Its own window: a container when the row takes ours into one.
    ForeignWindow other(QRect(0, 0, 900, 700), Shape { .mapped = false });
    ASSERT_TRUE(GetParam().make(other, xcb_window_t(page.window.winId()), page.label->geometry()));
    other.sync();
    ASSERT_FALSE(page.server.compositing()) << "no compositor claims the screen: the row needs none";
    const QString painted = textPaintedBy(&page.window);
    EXPECT_FALSE(painted.contains(kNotice)) << painted.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenShowsItX11Test,
    ::testing::Values(
        ScreenChange { "theCompositeOverlayPaintedOverIt",
            [](ForeignWindow &other, xcb_window_t, const QRect &) { return other.paintOverlay(); } },
        ScreenChange { "everyWindowRedirectedAndNoCompositor",
            [](ForeignWindow &other, xcb_window_t, const QRect &) { return other.redirectEverything(); } },
        ScreenChange { "theScreenSaverOn",
            [](ForeignWindow &other, xcb_window_t, const QRect &) {
                other.blankTheScreen();
                return true;
            } },
        ScreenChange { "oursUnmappedByAnother",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &) {
                other.unmap(ours);
                return true;
            } },
        ScreenChange { "oursShapedToAPointByAnother",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &) {
                other.shape(ours, QRect(0, 0, 1, 1));
                return true;
            } },
        ScreenChange { "oursInAContainerThatCutsItInHalf",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &label) {
                // The container ends halfway along the label, our window at its corner.
                const int width = label.left() + label.width() / 2;
                const uint32_t size[] = { uint32_t(width), 700 };
                other.resize(size);
                other.map();
                other.adopt(ours, QPoint(0, 0));
                return true;
            } },
        ScreenChange { "partlyOffTheScreen",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &label) {
                // Only the label's first letter or two stay on the screen.
                const QRect screen = X11Windows().screenArea();
                other.move(ours, QPoint(screen.right() + 1 - label.left() - 12, 200));
                return true;
            } },
        ScreenChange { "thePointersCursorOverIt",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &label) {
                const auto inside = X11Windows().rectOnScreen(ours);
                return inside
                    && other.coverWithTheCursor(
                        label.size() + QSize(8, 8), inside->topLeft() + label.topLeft() - QPoint(4, 4));
            } },
        ScreenChange { "anotherProgramsWindowTakenIntoOursLater",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &label) {
                // Shown on the root first, then taken into ours over the notice.
                const uint32_t size[] = { uint32_t(label.width() + 8), uint32_t(label.height() + 8) };
                other.resize(size);
                other.map();
                other.sync();
                other.moveInto(ours, label.topLeft() - QPoint(4, 4));
                return true;
            } },
        ScreenChange { "theNoticesLastLettersPaintedOverByAnother",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &label) {
                // From the label's middle to past its corner: neither its first row nor its first column.
                other.paintWhite(ours, QRect(label.center(), label.bottomRight() + QPoint(4, 4)));
                return true;
            } },
        ScreenChange { "oursInAContainerNeverShown",
            [](ForeignWindow &other, xcb_window_t ours, const QRect &) {
                other.adopt(ours, QPoint(0, 0));
                return true;
            } }),
    [](const ::testing::TestParamInfo<ScreenChange> &info) { return std::string(info.param.name); });

} // namespace
