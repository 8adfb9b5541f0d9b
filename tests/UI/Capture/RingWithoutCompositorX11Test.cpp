#include "Capture/CaptureCoordinator.h"
#include "Library/Event.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/StartedTandrel.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WhenShown.h"
#include "UI/Capture/ClickRingView.h"
#include "UI/Capture/CursorOverlay.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RoundedWindowShape.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// A window of another program with one button whose label is large black
// text on white; prints the button's screen centre once shown and ends when
// its standard input closes.
int bigLabelButtonMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(QStringLiteral("MMMM"));
    button->setStyleSheet(
        QStringLiteral("QPushButton { font-size: 110px; font-weight: bold; color: black; background: white; "
                       "border: none; }"));
    layout->addWidget(button);
    window.setGeometry(240, 300, 800, 240);
    window.show();
    tandrel::test::whenTrue(
        &window, [&] { return tandrel::test::isShownOnScreen(window); },
        [&] {
            const QPoint centre = button->mapToGlobal(button->rect().center());
            std::printf("ready %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        if (::read(0, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    // clock: the helper program's own event loop, ended by the test that started it
    return app.exec();
}
TANDREL_TEST_HELPER("big-label-button", bigLabelButtonMain);

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

bool isRingRed(const QColor &c)
{
    return c.red() > 190 && c.green() < 120 && c.blue() < 120;
}

// The share of pixels within radius of the centre that are light (the
// label's white, under at most the picture's own light tint) and dark (its
// black letters). A dark disc over the label leaves no light pixel.
struct Inside
{
    double light = 0;
    double dark = 0;
};
Inside readInside(const QImage &image, QPoint centre, int radius)
{
    int light = 0, dark = 0, all = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy > radius * radius)
                continue;
            const QColor c = image.pixelColor(centre + QPoint(dx, dy));
            ++all;
            if (c.red() > 200 && c.green() > 150 && c.blue() > 150)
                ++light;
            else if (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                ++dark;
        }
    }
    return { double(light) / all, double(dark) / all };
}

// How many of 72 points on the circle of that radius are the ring's red.
int redOnCircle(const QImage &image, QPoint centre, double radius)
{
    int red = 0;
    for (int i = 0; i < 72; ++i) {
        const double angle = i * 2 * M_PI / 72;
        const QPoint p = centre + QPoint(qRound(radius * std::cos(angle)), qRound(radius * std::sin(angle)));
        if (isRingRed(image.pixelColor(p)))
            ++red;
    }
    return red;
}

// Counts the click rings shown and tells how many are still up, however
// briefly each was: a ring seen only between two looks still counts.
class RingsShown : public QObject
{
public:
    int shown = 0;
    int visible() const
    {
        int up = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            up += qobject_cast<ClickRingView *>(widget) && widget->isVisible() ? 1 : 0;
        return up;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ClickRingView *>(watched))
            ++shown;
        return false;
    }
};

} // namespace

// Without a compositing manager an SOP capture's click on a large label: the
// on-screen ring is an outline, so the movie's frame at the click shows the
// label inside it, not a dark disc; and the click screenshot, which draws its
// own ring, shows none of the on-screen one.
TEST(RingWithoutCompositorX11Test, TheClickedLabelShowsInsideTheRingInScreenshotAndMovie)
{
    ASSERT_FALSE(RoundedWindowShape::compositorRunning());
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("big-label-button"));
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(other.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] { return (said += other.readAllStandardOutput()).contains('\n'); }));
    const QList<QByteArray> words = said.trimmed().split(' ');
    ASSERT_EQ(words.size(), 3);
    const QPoint click(words[1].toInt(), words[2].toInt());

    tandrel::test::StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.launch());
    TandrelShell &shell = tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();
    shell.mainWindow()->captureMenu()->actionTitled(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isScreenRecording(); }, 30000));
    const Session session = *coordinator.currentSession();

    xdotool({ QStringLiteral("mousemove"), QString::number(click.x()), QString::number(click.y()) });
    ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == click; }));
    RingsShown rings;
    qApp->installEventFilter(&rings);
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    const QString screenshot = session.folder + QStringLiteral("/clicks/click-001.png");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(screenshot); }, 30000));
    // The movie goes on until the ring has come and gone on screen, however late a loaded machine shows it.
    ASSERT_TRUE(waitUntil([&] { return rings.shown > 0 && rings.visible() == 0; }, 30000))
        << "the ring was shown " << rings.shown << " times, " << rings.visible() << " still up";
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));

    const QImage picture(screenshot);
    ASSERT_FALSE(picture.isNull());
    const Inside inPicture = readInside(picture, click, 24);
    EXPECT_GT(inPicture.light, 0.2) << "the label does not show inside the screenshot's ring";
    EXPECT_GT(inPicture.dark, 0.05) << "the label's letters do not show inside the screenshot's ring";
    // The picture's own ring ends 33 pixels out; the on-screen one would be red from 35 to 42.
    EXPECT_EQ(redOnCircle(picture, click, 39), 0) << "the on-screen ring is in the click screenshot";

    // The movie's frame a moment after the click shows the on-screen ring, and the label inside it.
    const QList<Event> events = readEvents(session.eventsPath());
    ASSERT_FALSE(events.isEmpty());
    std::optional<double> clickedAt;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::click && !clickedAt)
            clickedAt = event.ts - events.first().ts;
    }
    ASSERT_TRUE(clickedAt.has_value());
    QTemporaryDir scratch;
    const QString movie = session.folder + QStringLiteral("/video/walkthrough.mov");
    const QString whole = scratch.filePath(QStringLiteral("whole.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                  { "-nostdin", "-v", "error", "-ss", QString::number(*clickedAt, 'f', 3), "-i", movie, "-frames:v",
                      "1", "-y", whole }),
        0);
    ASSERT_EQ(QImage(whole).size(), QGuiApplication::primaryScreen()->geometry().size());
    // The frame in which the ring shows best, among every frame from just
    // before the click to the movie's end: under load the ring shows late, and
    // the movie's start and the events' clock may stand a little apart. Each
    // frame is cut to the ring's square around the click.
    constexpr int half = 50;
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                  { "-nostdin", "-v", "error", "-ss", QString::number(std::max(0.0, *clickedAt - 0.5), 'f', 3), "-i",
                      movie, "-vf",
                      QStringLiteral("crop=%1:%1:%2:%3").arg(2 * half).arg(click.x() - half).arg(click.y() - half),
                      "-fps_mode", "passthrough", "-y", scratch.filePath(QStringLiteral("frame-%04d.png")) }),
        0);
    const QPoint centre(half, half);
    QImage movieFrame;
    int bestRed = -1;
    QString seen;
    const QStringList frames
        = QDir(scratch.path()).entryList({ QStringLiteral("frame-*.png") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(frames.isEmpty()) << "no frame after the click";
    for (const QString &name : frames) {
        const QImage image(scratch.filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const int red = redOnCircle(image, centre, 38.5);
        seen += QStringLiteral(" %1").arg(red);
        if (red > bestRed) {
            bestRed = red;
            movieFrame = image;
        }
    }
    EXPECT_GT(bestRed, 36) << "no movie frame after the click shows the ring:" << seen.toStdString()
                           << " clicked at " << *clickedAt << " at " << click.x() << "," << click.y();
    const Inside inMovie = readInside(movieFrame, centre, 24);
    EXPECT_GT(inMovie.light, 0.2) << "the ring covers the label in the movie";
    EXPECT_GT(inMovie.dark, 0.05) << "the ring covers the label in the movie";
    other.closeWriteChannel();
    endProcess(other, true);
}

// With a compositing manager (xcompmgr) the ring is the translucent disc it
// was, and it fades: its red outline on screen turns into the white beneath.
TEST(RingWithoutCompositorX11Test, WithACompositorTheRingStillFades)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([] { return RoundedWindowShape::compositorRunning(); }, 20000));

    QWidget white(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    white.setStyleSheet(QStringLiteral("background: white"));
    white.setGeometry(QGuiApplication::primaryScreen()->geometry());
    white.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&white));
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("512") });
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(640, 512); }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";

    CursorOverlay overlay(3000, nullptr);
    overlay.flash(QPointF(640, 512));
    ASSERT_EQ(overlay.activeWindows().size(), 1);
    ClickRingView *ring = overlay.activeWindows().front();
    EXPECT_EQ(ring->look(), ClickRingView::Look::translucentDisc);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto outline
        = [&] { return screen->grabWindow(0, 640 - 39, 512 - 1, 3, 3).toImage().pixelColor(1, 1); };
    ASSERT_TRUE(waitUntil([&] { return isRingRed(outline()); }, 5000)) << "the ring never showed";
    // Its inside is a light tint, blended by the compositor, not drawn over black.
    const QColor inside = screen->grabWindow(0, 640 - 20, 512 - 20, 3, 3).toImage().pixelColor(1, 1);
    EXPECT_GT(inside.green(), 150) << inside.name().toStdString();
    EXPECT_GT(inside.red(), inside.green()) << inside.name().toStdString();
    // Well into the fade the outline is mostly the white beneath.
    EXPECT_TRUE(waitUntil([&] { return outline().green() > 170; }, 5000)) << outline().name().toStdString();
    EXPECT_TRUE(waitUntil([&] { return overlay.activeWindows().isEmpty(); }, 10000));
    endProcess(compositor, true);
}
