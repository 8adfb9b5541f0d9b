#include "Support/Capture/WaitUntil.h"
#include "Support/DrawnText.h"
#include "Support/X11Windows.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <xcb/xcb.h>

// On a real X server a notice counts as read only if no window lies over it
// on the screen: one of ours, or another program's the application never sees.
namespace {

using namespace tandrel::test;

const QString kNotice = QStringLiteral("the disk was full");

// A bare window of another client: Qt knows nothing of it.
class ForeignWindow
{
public:
    // `area`'s corner is the border's outer corner, its size the inside's.
    explicit ForeignWindow(const QRect &area, int border = 0)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        const xcb_screen_t *screen = screens.data;
        m_window = xcb_generate_id(m_connection);
        // Placed where asked and stacked on top, with no window manager between.
        const uint32_t values[] = { screen->black_pixel, screen->black_pixel, 1 };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(area.x()),
            int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), uint16_t(border),
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ForeignWindow() { xcb_disconnect(m_connection); }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    xcb_window_t id() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

struct Page
{
    Page()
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
enum class Owner { ours, foreign, xterm };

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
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
        page.foreign = std::make_unique<ForeignWindow>(area, GetParam().border);
        other = page.foreign->id();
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
    const QString painted = textPaintedBy(&page.window);
    EXPECT_EQ(painted.contains(kNotice), GetParam().read) << painted.toStdString();
    if (page.xterm.state() != QProcess::NotRunning) {
        page.xterm.terminate();
        EXPECT_TRUE(page.xterm.waitForFinished(10000));
    }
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
        Covering { "xtermBesideIt", Owner::xterm, beside, true }),
    [](const ::testing::TestParamInfo<Covering> &info) { return std::string(info.param.name); });

} // namespace
