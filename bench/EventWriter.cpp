// Cost of EventWriter::append on the caller's thread (goal: median under 1 µs),
// and the drained throughput of 1,000,000 events next to writing the same
// pre-encoded lines with plain write(2) in the same run (goal: at least half).
#include "Library/EventWriter.h"
#include "Library/Event.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Event clickEvent(int i)
{
    Event event;
    event.ts = 1741000000.0 + i * 0.001;
    event.kind = Event::Kind::click;
    event.app = QStringLiteral("Files");
    event.window = QStringLiteral("Home - Files");
    event.url = QStringLiteral("https://example.com/path/to/page");
    event.x = 640.5;
    event.y = 360.25;
    event.button = 1;
    event.ax = Event::AXSnapshot{QStringLiteral("push button"), QStringLiteral("Save"), false};
    return event;
}

void BM_AppendOnCallerThread(benchmark::State &state)
{
    QTemporaryDir dir;
    constexpr int perRound = 10000;
    const Event event = clickEvent(0);
    std::vector<double> samples;
    samples.reserve(perRound * 30);
    for (auto _ : state) {
        state.PauseTiming();
        EventWriter writer(dir.filePath(QStringLiteral("events.jsonl")));
        state.ResumeTiming();
        for (int i = 0; i < perRound; ++i) {
            const auto start = Clock::now();
            writer.append(event);
            samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        state.PauseTiming();
        writer.close();
        QFile::remove(dir.filePath(QStringLiteral("events.jsonl")));
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["append_median_ns"] = samples[samples.size() / 2];
    state.counters["append_p99_ns"] = samples[samples.size() * 99 / 100];
    state.counters["target_median_ns"] = 1000;
}
BENCHMARK(BM_AppendOnCallerThread)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_DrainedThroughputVersusRawWrite(benchmark::State &state)
{
    constexpr int count = 1000000;
    QTemporaryDir dir;
    std::vector<Event> events;
    events.reserve(count);
    std::vector<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        events.push_back(clickEvent(i));
        lines.push_back(events.back().encodeLine() + '\n');
    }
    double writerSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        const QString rawPath = dir.filePath(QStringLiteral("raw.jsonl"));
        const int fd = ::open(QFile::encodeName(rawPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        auto start = Clock::now();
        for (const QByteArray &line : lines) {
            if (::write(fd, line.constData(), static_cast<size_t>(line.size())) < 0)
                state.SkipWithError("raw write failed");
        }
        ::close(fd);
        rawSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QFile::remove(path);
        start = Clock::now();
        {
            EventWriter writer(path);
            for (const Event &event : events)
                writer.append(event);
            writer.close();
        }
        writerSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(writerSeconds);
        QFile::remove(path);
        QFile::remove(rawPath);
    }
    state.counters["writer_events_per_s"] = count / writerSeconds;
    state.counters["raw_write_events_per_s"] = count / rawSeconds;
    state.counters["writer_over_raw"] = rawSeconds / writerSeconds;
    state.counters["target_ratio"] = 0.5;
}
BENCHMARK(BM_DrainedThroughputVersusRawWrite)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
