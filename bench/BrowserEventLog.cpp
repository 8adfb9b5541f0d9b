// Pins stored per second when a browser capture's browser/events.jsonl already
// holds 10,000 lines, next to the same pins on an empty log in the same run: a
// pin's log line must cost the same however long the capture has run (goal:
// the long log keeps at least 80 % of the empty log's rate).
#include "Browser/BrowserEventStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kExistingLines = 10000;
constexpr int kPinsPerRound = 1000;

void prepareLog(const QString &sessionFolder, int lines)
{
    QDir(sessionFolder).removeRecursively();
    QDir().mkpath(sessionFolder + QStringLiteral("/browser"));
    QByteArray log;
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            log += '\n';
        log += QStringLiteral(R"({"kind":"pin","path":"browser/pins/pin-%1.json"})")
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    QFile file(sessionFolder + QStringLiteral("/browser/events.jsonl"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(log);
}

double secondsForPins(const QString &sessionFolder, int existingLines)
{
    prepareLog(sessionFolder, existingLines);
    const BrowserEventStore store(sessionFolder);
    BrowserPin pin;
    pin.url = QStringLiteral("https://shop.example/cart");
    pin.title = QStringLiteral("Cart");
    pin.selector = QStringLiteral("#checkout");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPinsPerRound; ++i) {
        pin.index = existingLines + i;
        store.writePin(pin);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PinsOnALongLogAgainstAnEmptyOne(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("session"));
    double emptySeconds = 0;
    double longSeconds = 0;
    for (auto _ : state) {
        emptySeconds += secondsForPins(session, 0);
        const double seconds = secondsForPins(session, kExistingLines);
        longSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["long_log_pins_per_s"] = kPinsPerRound * rounds / longSeconds;
    state.counters["empty_log_pins_per_s"] = kPinsPerRound * rounds / emptySeconds;
    state.counters["long_over_empty"] = emptySeconds / longSeconds;
    state.counters["target_ratio"] = 0.8;
}
BENCHMARK(BM_PinsOnALongLogAgainstAnEmptyOne)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
