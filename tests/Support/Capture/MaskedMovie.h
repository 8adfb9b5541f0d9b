#pragma once

#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/WebCompanionPrivacyMask.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

// What the tests of the companion's mask measure in a real movie: how sharp
// the text in a box is, how much ink it holds, every frame as FFmpeg decodes
// it, and the capture's mask pushed into the one companion of the test.
namespace tandrel::test {

// The capture's mask pushed into the test's web companion, once it is set.
class ControllerMask final : public WebCompanionPrivacyMask
{
public:
    WebCompanionController *controller = nullptr;
    void setPrivacyMask(State state) override
    {
        if (controller)
            controller->setPrivacyMask(state);
    }
    void whenShown(std::function<void()> shown) override
    {
        if (controller)
            controller->whenShown(std::move(shown));
        else
            shown();
    }
};

// The mean difference of neighbouring pixels' greys: high for crisp glyphs,
// low once blurred.
inline double sharpness(const QImage &image, const QRect &area)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect inside = area.intersected(grey.rect().adjusted(0, 0, -1, -1));
    if (inside.width() < 2 || inside.height() < 1)
        return 0;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = inside.left(); x < inside.right(); ++x)
            sum += std::abs(int(line[x + 1]) - int(line[x]));
    }
    return sum / (double(inside.width() - 1) * inside.height());
}

// The mean grey of an area: 255 where nothing is drawn on a white page.
inline double meanGrey(const QImage &image, const QRect &area)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect inside = area.intersected(grey.rect());
    if (inside.isEmpty())
        return 255;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x)
            sum += line[x];
    }
    return sum / (double(inside.width()) * inside.height());
}

// A screen rectangle in a movie frame scaled by `scale`.
inline QRect scaled(const QRect &rect, double scale)
{
    return QRect(QPoint(std::lround(rect.left() * scale), std::lround(rect.top() * scale)),
        QSize(std::lround(rect.width() * scale), std::lround(rect.height() * scale)));
}

// Lets the event loop run for `ms`.
inline void keepRunning(int ms)
{
    QElapsedTimer timer;
    timer.start();
    (void)waitUntil([&] { return timer.elapsed() >= ms; },
        ms + 1000); // clock: the movie runs for ms, the length under test
}

// Every frame of `movie` that FFmpeg decodes (through `filter` when one is
// given), as PNG files in `folder`, in order; empty with `failure` set when
// FFmpeg fails.
inline QStringList movieFrames(
    const QString &movie, const QString &folder, const QString &filter, QString &failure)
{
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("cannot make ") + folder;
        return {};
    }
    QStringList arguments { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie };
    if (!filter.isEmpty())
        arguments << QStringLiteral("-vf") << filter;
    arguments << QStringLiteral("-vsync") << QStringLiteral("0")
              << QDir(folder).filePath(QStringLiteral("f%05d.png"));
    const auto [code, output] = runForOutput(QStringLiteral("ffmpeg"), arguments);
    if (code != 0) {
        failure = output;
        return {};
    }
    QStringList frames;
    for (const QString &name : QDir(folder).entryList({ QStringLiteral("f*.png") }, QDir::Files, QDir::Name))
        frames << QDir(folder).filePath(name);
    return frames;
}

// A capture that records the real screen with FFmpeg while the test's web
// companion, masked by that capture, shows at the top left of the screen.
class MaskedCompanionCapture
{
public:
    explicit MaskedCompanionCapture(QSize viewSize)
        : m_mask(new ControllerMask)
        , coordinator(sources(m_fakes, m_mask))
        , controller(&coordinator)
    {
        m_mask->controller = &controller;
        view()->resize(viewSize);
        view()->move(0, 0);
        view()->show();
    }
    ~MaskedCompanionCapture() { m_mask->controller = nullptr; }

    QWebEngineView *view() const { return controller.webView(); }
    bool load(const QString &url)
    {
        QSignalSpy loaded(view()->page(), &QWebEnginePage::loadFinished);
        controller.setUrlString(url);
        controller.loadURL();
        return waitUntil([&] { return !loaded.isEmpty(); }, 30000);
    }
    // Writes `html` as a page in `folder` and loads it.
    bool loadPage(const QString &folder, const QByteArray &html)
    {
        QFile page(QDir(folder).filePath(QStringLiteral("page.html")));
        if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size())
            return false;
        page.close();
        return load(QUrl::fromLocalFile(page.fileName()).toString());
    }
    // Starts a capture with `start` and waits until the screen is recorded;
    // its session, or none with `failure` set.
    std::optional<Session> record(const std::function<void()> &start, QString &failure)
    {
        start();
        if (!waitUntil([&] { return coordinator.isRecording(); })) {
            failure = QStringLiteral("the capture does not start");
            return std::nullopt;
        }
        const Session session = *coordinator.currentSession();
        if (!waitUntil([&] { return coordinator.screen().isRecording(); }, 60000)) {
            failure = coordinator.screen().lastError();
            return std::nullopt;
        }
        return session;
    }
    // Where a rectangle of the view stands on the screen.
    QRect onScreen(const QRect &inView) const
    {
        return QRect(view()->mapToGlobal(inView.topLeft()), inView.size());
    }
    static QImage grabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    // How much smaller a movie frame `width` pixels wide is than the screen.
    static double movieScale(int width)
    {
        return double(width) / QGuiApplication::primaryScreen()->geometry().width();
    }

private:
    static CaptureSources sources(CaptureFakes &fakes, ControllerMask *mask)
    {
        CaptureSources made = fakes.sources();
        made.screen = std::make_unique<FfmpegScreenRecorder>();
        made.webPrivacyMask.reset(mask);
        return made;
    }

    CaptureFakes m_fakes;
    ControllerMask *m_mask; // owned by the coordinator

public:
    CaptureCoordinator coordinator;
    WebCompanionController controller;
};

} // namespace tandrel::test
