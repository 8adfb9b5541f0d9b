// The screen recorder's side of bench/screen_recorder.bench.sh, plus one
// in-process benchmark.
//   bench_screen_recorder                        click screenshot composition: pointer-sized
//                                                ring drawn into a 1920x1080 screen and the PNG
//   bench_screen_recorder --paint                keeps $DISPLAY changing (full-screen window
//                                                repainted 30 times a second)
//   bench_screen_recorder --record SECONDS DIR   records $DISPLAY into DIR/video/walkthrough.mov
//                                                and prints what it wrote
#include "Core/TandrelError.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/H264MovieWriter.h"
#include "Platform/ProcessHeap.h"
#include "Platform/X11ClickScreenshotCapturer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Moving gradients, boxes and text over the whole screen: every frame differs.
class ChangingScreen : public QWidget
{
public:
    ChangingScreen()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        m_clock.start();
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer->start(33);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double t = m_clock.elapsed() / 1000.0;
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor::fromHsvF(std::fmod(t * 0.05, 1.0), 0.5, 0.9));
        gradient.setColorAt(1, QColor::fromHsvF(std::fmod(t * 0.05 + 0.5, 1.0), 0.6, 0.5));
        painter.fillRect(rect(), gradient);
        for (int i = 0; i < 24; ++i) {
            const int x = static_cast<int>((i * 83 + t * (60 + i * 7))) % std::max(1, width() - 200);
            const int y = static_cast<int>((i * 47 + t * (40 + i * 5))) % std::max(1, height() - 120);
            painter.fillRect(x, y, 200, 120, QColor::fromHsv((i * 15) % 360, 200, 220));
        }
        painter.setPen(Qt::black);
        for (int row = 0; row < height(); row += 40) {
            painter.drawText(10, row + 30,
                QStringLiteral("line %1 at %2 s: the quick brown fox jumps over the lazy dog")
                    .arg(row / 40)
                    .arg(t, 0, 'f', 2));
        }
    }

private:
    QElapsedTimer m_clock;
};

int paint(int argc, char **argv)
{
    QApplication app(argc, argv);
    ChangingScreen screen;
    screen.setGeometry(QGuiApplication::primaryScreen()->geometry());
    screen.show();
    return app.exec();
}

int record(int argc, char **argv, int seconds, const QString &folder)
{
    QCoreApplication app(argc, argv);
    FfmpegScreenRecorder recorder;
    std::printf("preset=%s fps=%d gop=%d\n", H264MovieWriter::x264Preset, H264MovieWriter::framesPerSecond,
        H264MovieWriter::keyframeInterval);
    int status = 0;
    auto started = recorder.start(folder, ScreenCaptureSource::MicrophoneAudio::excluded);
    started
        .then(&app,
            [&](QString) {
                QTimer::singleShot(seconds * 1000, &app, [&] {
                    recorder.stop().then(&app, [&](std::optional<QString>) {
                        const auto outcome = recorder.lastOutcome();
                        std::printf("frames=%lld late=%lld maxlag=%lld error=%s\n",
                            static_cast<long long>(outcome.framesWritten),
                            static_cast<long long>(outcome.framesLate),
                            static_cast<long long>(outcome.maximumLagMs),
                            qPrintable(recorder.lastError().isEmpty() ? QStringLiteral("none")
                                                                      : recorder.lastError()));
                        app.quit();
                    });
                });
            })
        .onFailed(&app, [&](const TandrelError &error) {
            std::fprintf(stderr, "recording did not start: %s\n", error.what());
            status = 1;
            app.quit();
        });
    app.exec();
    return status;
}

void BM_ClickScreenshotComposition(benchmark::State &state)
{
    QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    screen.fill(QColor(40, 90, 160));
    QTemporaryDir dir;
    for (auto _ : state) {
        QImage image = screen.copy();
        X11ClickScreenshotCapturer::drawRing(image, QPointF(960, 540));
        benchmark::DoNotOptimize(image.save(dir.filePath(QStringLiteral("click.png")), "PNG"));
    }
}
BENCHMARK(BM_ClickScreenshotComposition)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::configure(); // as Tandrel's own start-up does
    if (argc >= 2 && std::strcmp(argv[1], "--paint") == 0)
        return paint(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--record") == 0)
        return record(argc, argv, std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
