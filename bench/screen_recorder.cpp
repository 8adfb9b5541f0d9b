// The screen recorder's side of bench/screen_recorder.bench.sh, plus one
// in-process benchmark.
//   bench_screen_recorder                        click screenshot composition: pointer-sized
//                                                ring drawn into a 1920x1080 screen and the PNG
//   bench_screen_recorder --paint                keeps $DISPLAY changing (full-screen window
//                                                repainted 30 times a second)
//   bench_screen_recorder --record SECONDS DIR   records $DISPLAY into DIR/video/walkthrough.mov
//                                                and prints what it wrote
//   bench_screen_recorder --pace SECONDS         records $DISPLAY at rest, then beside six busy
//                                                loops, and prints the movie's length against
//                                                the wall time of each, with how long after the
//                                                start (the movie's time zero) the first picture came
#include "Core/TandrelError.h"
#include "Platform/Ffmpeg.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/H264MovieWriter.h"
#include "Platform/ProcessHeap.h"
#include "Platform/X11ClickScreenshotCapturer.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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
    // clock: the painter's event loop, ended with its process
    return app.exec();
}

struct RecordingRun
{
    bool started = false;
    double wallSeconds = 0; // from the start asked for, the movie's time zero, to the stop
    double movieSeconds = 0;
    ScreenRecordingOutcome outcome;
    QString error;
};

double movieSeconds(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    Ffmpeg::Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream->duration > 0)
            return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    return 0;
}

RecordingRun recordFor(QCoreApplication &app, int seconds, const QString &folder)
{
    RecordingRun run;
    FfmpegScreenRecorder recorder;
    // As a capture does: time zero is the moment the start is asked for, and
    // the movie counts from it however long the recorder takes to come up.
    QElapsedTimer wall;
    wall.start();
    recorder
        .start(folder, ScreenCaptureSource::MicrophoneAudio::excluded,
            QDateTime::currentMSecsSinceEpoch() * 1000)
        .then(&app,
            [&](const QString &moviePath) {
                run.started = true;
                // clock: the length of the recording measured
                QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, [&, moviePath] {
                    auto stopped = recorder.stop();
                    run.wallSeconds = wall.elapsed() / 1000.0;
                    stopped.then(&app, [&, moviePath](std::optional<QString>) {
                        run.outcome = recorder.lastOutcome();
                        run.error = recorder.lastError();
                        run.movieSeconds = movieSeconds(moviePath);
                        app.quit();
                    });
                });
            })
        .onFailed(&app, [&](const TandrelError &error) {
            run.error = error.description();
            app.quit();
        });
    // clock: the recording's event loop, quit when it ends
    app.exec();
    return run;
}

int record(int argc, char **argv, int seconds, const QString &folder)
{
    QCoreApplication app(argc, argv);
    std::printf("preset=%s fps=%d gop=%d\n", H264MovieWriter::x264Preset, H264MovieWriter::framesPerSecond,
        H264MovieWriter::keyframeInterval);
    const RecordingRun run = recordFor(app, seconds, folder);
    if (!run.started) {
        std::fprintf(stderr, "recording did not start: %s\n", qPrintable(run.error));
        return 1;
    }
    std::printf("frames=%lld lost=%lld late=%lld maxlag=%lld start=%lld wall=%.2f movie=%.2f error=%s\n",
        static_cast<long long>(run.outcome.framesWritten), static_cast<long long>(run.outcome.framesLost),
        static_cast<long long>(run.outcome.framesLate), static_cast<long long>(run.outcome.maximumLagMs),
        static_cast<long long>(run.outcome.firstPictureDelayMs), run.wallSeconds, run.movieSeconds,
        qPrintable(run.error.isEmpty() ? QStringLiteral("none") : run.error));
    return 0;
}

// Processes that only spin, as many as asked, stopped by their ids.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int n = 0; n < count; ++n) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;) {
                    __asm__ volatile("" ::: "memory");
                }
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The movie's length against the wall time of the recording, with the machine
// at rest and with six processes spinning beside the recorder.
int pace(int argc, char **argv, int seconds)
{
    QCoreApplication app(argc, argv);
    std::printf("%d s of the screen at %d fps, at rest and beside six busy loops\n", seconds,
        H264MovieWriter::framesPerSecond);
    std::printf("%-16s%10s%10s%12s%16s%8s%8s%14s\n", "", "wall s", "movie s", "movie-wall", "first picture",
        "frames", "lost", "longest lag");
    int status = 0;
    for (const int loops : { 0, 6 }) {
        QTemporaryDir folder;
        RecordingRun run;
        {
            BusyLoops busy(loops);
            run = recordFor(app, seconds, folder.path());
        }
        if (!run.started) {
            std::fprintf(stderr, "recording did not start: %s\n", qPrintable(run.error));
            return 1;
        }
        std::printf("%-16s%10.2f%10.2f%+12.2f%14.2f s%8lld%8lld%11lld ms\n",
            loops ? "six busy loops" : "at rest", run.wallSeconds, run.movieSeconds,
            run.movieSeconds - run.wallSeconds, run.outcome.firstPictureDelayMs / 1000.0,
            static_cast<long long>(run.outcome.framesWritten), static_cast<long long>(run.outcome.framesLost),
            static_cast<long long>(run.outcome.maximumLagMs));
        if (std::abs(run.movieSeconds - run.wallSeconds) > 0.3)
            status = 1;
    }
    std::printf(status ? "goal missed: the movie's length is off the wall time by more than 0.3 s\n"
                       : "goal met: the movie lasts as long as the recording (within 0.3 s)\n");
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
    if (argc >= 3 && std::strcmp(argv[1], "--pace") == 0)
        return pace(argc, argv, std::atoi(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--record") == 0)
        return record(argc, argv, std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
