// Drafting an SOP from a finished capture: events.jsonl, click screenshots,
// browser pins and narration segments in a temp session folder.
#include "Browser/BrowserPin.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Documents/NarrationSegment.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/Event.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double T0 = 1740837900.0;

// A session of `eventCount` events of which `clickCount` clicks, each with its
// screen-sized screenshot and its annotation; the rest typing, switches and pins.
Session makeCapture(const QString &root, int eventCount, int clickCount, const QByteArray &png)
{
    Session session;
    session.id = QStringLiteral("bench-%1").arg(eventCount);
    session.folder = root + QLatin1Char('/') + session.id;
    session.createdAt = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(T0));
    session.kind = SessionKind::sop;
    session.name = QStringLiteral("Synthetic capture");
    QDir().mkpath(session.folder + QStringLiteral("/clicks"));
    QDir().mkpath(session.folder + QStringLiteral("/browser/pins"));
    QDir().mkpath(session.folder + QStringLiteral("/narration"));

    QByteArray log;
    QList<NarrationSegment> segments;
    const auto append = [&](const Event &event) { log += event.encodeLine() + '\n'; };
    Event start;
    start.kind = Event::Kind::start;
    start.ts = T0;
    start.meta = QMap<QString, QString> { { "schema", "1" }, { "kind", "sop" } };
    append(start);
    int written = 1;
    int clicks = 0;
    double ts = T0;
    const int othersPerClick = (eventCount - 1 - 2 * clickCount) / std::max(clickCount, 1);
    while (written < eventCount) {
        if (clicks < clickCount) {
            ++clicks;
            ts += 1.0;
            Event click;
            click.kind = Event::Kind::click;
            click.ts = ts;
            click.app = QStringLiteral("Firefox");
            click.window = QStringLiteral("Orders");
            click.url = QStringLiteral("https://shop.example/orders/%1?tab=a").arg(clicks);
            click.x = 100 + clicks;
            click.y = 200;
            Event::AXSnapshot ax;
            ax.role = QStringLiteral("push button");
            ax.label = QStringLiteral("Button %1").arg(clicks);
            click.ax = ax;
            append(click);
            const QString shot = QStringLiteral("clicks/click-%1.png").arg(clicks, 3, 10, QLatin1Char('0'));
            QFile file(session.folder + QLatin1Char('/') + shot);
            file.open(QIODevice::WriteOnly);
            file.write(png);
            Event annotation;
            annotation.kind = Event::Kind::annotation;
            annotation.ts = ts;
            annotation.x = click.x;
            annotation.y = click.y;
            annotation.note = QStringLiteral("Click screenshot %1").arg(clicks);
            annotation.meta = QMap<QString, QString> { { "clickIndex", QString::number(clicks) },
                { "clickScreenshot", shot } };
            append(annotation);
            written += 2;
            NarrationSegment segment;
            segment.index = clicks;
            segment.clickTimestamp = ts;
            segment.relativeTime = ts - T0;
            segment.text = QStringLiteral("now press button %1").arg(clicks);
            segment.utterances = QList<NarrationUtterance> { { ts + 0.2, ts + 0.2 - T0, segment.text } };
            segments.append(segment);
            if (clicks % 10 == 0) {
                BrowserPin pin;
                pin.index = clicks / 10;
                pin.timestamp = ts + 0.3;
                pin.url = click.url;
                pin.ariaName = QStringLiteral("Pinned %1").arg(clicks);
                pin.source = BrowserEvidenceSource::click;
                RecordFile::writeJson(session.folder
                        + QStringLiteral("/browser/pins/pin-%1.json").arg(pin.index, 3, 10, QLatin1Char('0')),
                    pin.toJson());
            }
        }
        for (int i = 0; i < othersPerClick && written < eventCount; ++i, ++written) {
            ts += 0.05;
            Event key;
            key.kind = i % 25 == 24 ? Event::Kind::appSwitch : Event::Kind::key;
            key.ts = ts;
            key.app = QStringLiteral("Firefox");
            key.window = QStringLiteral("Orders");
            key.key = QStringLiteral("a");
            Event::AXSnapshot ax;
            ax.role = QStringLiteral("text");
            ax.label = QStringLiteral("Field %1").arg(i / 5);
            key.ax = ax;
            append(key);
        }
        if (clicks >= clickCount && othersPerClick == 0)
            break;
    }
    RecordFile::writeAtomically(session.folder + QStringLiteral("/events.jsonl"), log);
    RecordFile::writeJson(
        session.folder + QStringLiteral("/narration/segments.json"), NarrationSegment::toJsonArray(segments));
    return session;
}

QByteArray screenSizedPng()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7) & 0xff, (y * 3) & 0xff, ((x + y) * 5) & 0xff);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_MakeInitialDraft(benchmark::State &state)
{
    static const QByteArray png = screenSizedPng();
    QTemporaryDir dir;
    const int eventCount = static_cast<int>(state.range(0));
    const int clickCount = static_cast<int>(state.range(1));
    const Session session = makeCapture(dir.path(), eventCount, clickCount, png);
    qsizetype steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(session.folder + QStringLiteral("/sop.json"));
        QFile::remove(session.folder + QStringLiteral("/sop.md"));
        state.ResumeTiming();
        const SOPDocument document = SOPDocBuilder::makeInitialDraft(session);
        steps = document.steps.size();
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_MakeInitialDraft)
    ->Args({ 500, 50 })
    ->Args({ 5000, 500 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Keeps each run's time so that the growth from the small to the large capture can be printed.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto timeOf = [&](const std::string &prefix) {
        for (const auto &[name, time] : reporter.times) {
            if (name.rfind(prefix, 0) == 0)
                return time;
        }
        return 0.0;
    };
    const double small = timeOf("BM_MakeInitialDraft/500/50");
    const double large = timeOf("BM_MakeInitialDraft/5000/500");
    if (small > 0 && large > 0) {
        std::printf("SOP draft: 5,000 events / 500 screenshots took %.1f ms, %.2fx the 500 / 50 capture "
                    "(10x is linear)\n",
            large, large / small);
    }
    benchmark::Shutdown();
    return 0;
}
