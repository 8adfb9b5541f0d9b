// A flood into the terminal with a screen reader listening: 2,000 rows in one
// read, and one row of 20,000 characters. Measured apart: the read itself
// (the screen drawn into, the rows scrolled off kept), and the telling once
// the output pauses (what scrolled is matched with what was told, and one
// insertion made). Each should stay within a frame or two (16–33 ms), so
// the window keeps answering keys while a program floods it; the telling's
// text is bounded by a few screens however long the flood.
#include "UI/Terminal/TerminalAccessible.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

qsizetype insertedCharacters = 0;

void countInsertions(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextInserted)
        insertedCharacters += static_cast<QAccessibleTextInsertEvent *>(event)->textInserted().size();
}

// Each round's output its own, as a build log's is.
QByteArray manyRows(int round)
{
    QByteArray bytes;
    for (int row = 0; row < 2000; ++row)
        bytes += "flood " + QByteArray::number(round) + " row " + QByteArray::number(row) + " of the build log, with a path /usr/lib/x86_64\r\n";
    return bytes;
}

QByteArray oneLongRow(int round)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 20000; ++i)
        bytes += "r" + QByteArray::number(round) + "w" + QByteArray::number(i) + ' ';
    bytes.truncate(20000);
    return bytes + "\r\n";
}

void flood(benchmark::State &state, QByteArray (*output)(int round), bool telling)
{
    TerminalEmulatorWidget terminal;
    terminal.show();
    // The bridge comes up once the session's accessibility bus answers.
    QElapsedTimer waited;
    waited.start();
    while (!QAccessible::isActive() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50); // clock: the bridge tells no state to wait on
    if (!QAccessible::isActive()) {
        state.SkipWithError("no screen reader bridge: run on a display with an accessibility bus");
        return;
    }
    // Counted here, not sent over the bus.
    QAccessible::installUpdateHandler(countInsertions);
    QElapsedTimer clock;
    int round = 0;
    for (auto _ : state) {
        const QByteArray bytes = output(round++);
        insertedCharacters = 0;
        clock.start();
        terminal.feed(bytes);
        const qint64 fed = clock.nsecsElapsed();
        // The telling comes once the output has paused: the pause is not
        // counted, only the event that tells.
        qint64 told = 0;
        while (terminal.toldText() != terminal.screenText()) {
            clock.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5); // clock: the telling comes on the pause timer
            told = std::max(told, clock.nsecsElapsed());
        }
        state.SetIterationTime(double(telling ? told : fed) / 1e9);
        state.counters["told_chars"] = double(insertedCharacters);
    }
}

void BM_TerminalFloodRead(benchmark::State &state, QByteArray (*output)(int)) { flood(state, output, false); }
void BM_TerminalFloodTelling(benchmark::State &state, QByteArray (*output)(int)) { flood(state, output, true); }

} // namespace

BENCHMARK_CAPTURE(BM_TerminalFloodRead, rows_2000, manyRows)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFloodTelling, rows_2000, manyRows)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFloodRead, row_of_20000, oneLongRow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFloodTelling, row_of_20000, oneLongRow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TerminalAccessible::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
