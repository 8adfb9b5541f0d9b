#include "Support/Capture/WaitUntil.h"
#include "Support/TandrelProcess.h"
#include "Support/X11Panel.h"
#include "Support/X11Windows.h"

#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

// The main window as a new user first meets it on a scaled desktop (ctest
// runs these again on 1366x768 and 1920x1080 screens): its frame, title bar
// included, inside the work area from the moment it shows, a panel's strip
// left out, and a minimum size the window manager can honour there.
namespace {

using namespace tandrel::test;

struct StartCase
{
    const char *name;
    // QT_SCALE_FACTOR for the program, empty for none.
    const char *qtScale;
    // The X resource Xft.dpi for the desktop, 0 for none.
    int xftDpi;
    // A panel along the bottom edge, 0 for none.
    int panelHeight;
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string describe(const QRect &rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.x())
        + "+" + std::to_string(rect.y());
}

QByteArray xrdb(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess xrdb;
    xrdb.start(QStringLiteral("xrdb"), arguments);
    if (!xrdb.waitForStarted(10000))
        return {};
    xrdb.write(input);
    xrdb.closeWriteChannel();
    if (xrdb.state() != QProcess::NotRunning && !xrdb.waitForFinished(10000))
        return {};
    return xrdb.readAllStandardOutput();
}

// The desktop's resources with Xft.dpi set, as they were again afterwards
// (the cases that follow share this desktop).
class XftDpi
{
public:
    explicit XftDpi(int dpi)
        : m_before(xrdb({ QStringLiteral("-query") }))
    {
        xrdb({ QStringLiteral("-merge") }, QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    }
    ~XftDpi()
    {
        if (m_before.isEmpty())
            xrdb({ QStringLiteral("-remove") });
        else
            xrdb({ QStringLiteral("-load") }, m_before);
    }
    bool isSet(int dpi) const
    {
        return xrdb({ QStringLiteral("-query") }).contains(QStringLiteral("Xft.dpi:\t%1").arg(dpi).toLatin1());
    }

private:
    QByteArray m_before;
};

class MainWindowInsideWorkAreaX11Test : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(MainWindowInsideWorkAreaX11Test, TheFrameIsInsideTheWorkAreaFromTheStart)
{
    const StartCase &c = GetParam();
    X11Windows windows;
    std::unique_ptr<X11Panel> panel;
    if (c.panelHeight > 0) {
        panel = std::make_unique<X11Panel>(c.panelHeight);
        ASSERT_TRUE(panel->waitUntilReserved());
    }
    // The desktop's own resources, read by the program as it starts (this
    // test process has a desktop of its own).
    std::unique_ptr<XftDpi> dpi;
    if (c.xftDpi > 0) {
        dpi = std::make_unique<XftDpi>(c.xftDpi);
        ASSERT_TRUE(dpi->isSet(c.xftDpi));
    }
    const auto area = windows.workArea();
    ASSERT_TRUE(area);

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TandrelProcess tandrel(home.path());
    if (*c.qtScale)
        tandrel.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.qtScale));
    ASSERT_TRUE(tandrel.launchProgram());

    // Every frame seen from the moment the window shows until the program is ready.
    xcb_window_t client = XCB_WINDOW_NONE;
    QList<QRect> frames;
    const auto look = [&] {
        if (client == XCB_WINDOW_NONE) {
            const auto found = windows.windowsOf(tandrel.pid(), QStringLiteral("Tandrel"));
            for (const xcb_window_t window : found) {
                if (windows.isViewable(window))
                    client = window;
            }
        }
        if (client == XCB_WINDOW_NONE || !windows.isViewable(client))
            return false;
        if (const auto frame = windows.rectOnScreen(windows.topLevelOf(client));
            frame && (frames.isEmpty() || frames.last() != *frame))
            frames.append(*frame);
        return true;
    };
    ASSERT_TRUE(waitUntil(look, 30000));
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, look);
        watch.start(5);
        ASSERT_TRUE(tandrel.waitUntilReady());
    }
    look();

    ASSERT_FALSE(frames.isEmpty());
    for (const QRect &frame : frames)
        EXPECT_TRUE(area->contains(frame)) << "frame " << describe(frame) << " outside the work area "
                                           << describe(*area);
    // The window manager can make it fit: its smallest size fits there too.
    const auto minimum = windows.minimumSize(client);
    ASSERT_TRUE(minimum);
    EXPECT_LE(minimum->width(), area->width());
    EXPECT_LE(minimum->height(), area->height());
    if (panel) {
        EXPECT_FALSE(frames.last().intersects(panel->strip())) << describe(frames.last());
    }
    std::printf("%s: work area %s, frame %s\n", c.name, describe(*area).c_str(), describe(frames.last()).c_str());
}

INSTANTIATE_TEST_SUITE_P(Desktops, MainWindowInsideWorkAreaX11Test,
    ::testing::Values(StartCase { "ScaledTwice", "2", 0, 0 }, StartCase { "ScaledTwiceOverAPanel", "2", 0, 40 },
        StartCase { "At192Dpi", "", 192, 0 }, StartCase { "At192DpiOverAPanel", "", 192, 40 },
        StartCase { "UnscaledOverAPanel", "", 0, 40 }),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
