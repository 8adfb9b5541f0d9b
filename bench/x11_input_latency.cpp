// Latency from an XTest-injected key or click to the CapturedInput handed to
// the main thread (median and p99 over 2,000 events), and the CPU an idle tap
// uses over 10 s. Always on a private Xvfb: thousands of injected key presses
// and clicks must never reach the desktop of whoever runs it.
#include "Platform/X11EventTap.h"
#include "Platform/X11FocusInspector.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int eventCount = 2000;
using Clock = std::chrono::steady_clock;

pid_t ownXvfb = -1;

bool startOwnXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    ownXvfb = ::fork();
    if (ownXvfb == 0) {
        ::dup2(fds[1], 9);
        ::close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", "9", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void stopOwnXvfb()
{
    if (ownXvfb > 0) {
        ::kill(ownXvfb, SIGTERM);
        ::waitpid(ownXvfb, nullptr, 0);
    }
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// Injects one press, waits until the tap hands it over, returns the latency in ms.
template <typename Inject> std::vector<double> measure(benchmark::State &state, Inject inject)
{
    X11EventTap tap(&X11FocusInspector::snapshotAtEvent);
    if (!tap.start()) {
        state.SkipWithError(tap.unavailableReason().toStdString().c_str());
        return {};
    }
    Display *display = XOpenDisplay(nullptr);
    QEventLoop loop;
    Clock::time_point received;
    QObject::connect(&tap, &InputEventSource::inputCaptured, &loop, [&](const CapturedInput &) {
        received = Clock::now();
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

    std::vector<double> latencies;
    latencies.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i) {
        received = {};
        guard.start(2000);
        const auto sent = Clock::now();
        inject(display, true);
        XFlush(display);
        // clock: quit by the event's arrival, the guard only a bound
        loop.exec();
        inject(display, false);
        XFlush(display);
        if (received == Clock::time_point {}) {
            state.SkipWithError("an injected event was not reported within 2 s");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(received - sent).count());
    }
    XSync(display, False);
    XCloseDisplay(display);
    tap.stop();
    return latencies;
}

void report(benchmark::State &state, const std::vector<double> &latencies)
{
    if (latencies.empty())
        return;
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["events"] = double(latencies.size());
}

void BM_KeyPressToCapturedInput(benchmark::State &state)
{
    for (auto _ : state) {
        const auto latencies = measure(state, [](Display *display, bool press) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_a), press ? True : False, CurrentTime);
        });
        report(state, latencies);
    }
}
BENCHMARK(BM_KeyPressToCapturedInput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClickToCapturedInput(benchmark::State &state)
{
    for (auto _ : state) {
        const auto latencies = measure(state, [](Display *display, bool press) {
            XTestFakeButtonEvent(display, 1, press ? True : False, CurrentTime);
        });
        report(state, latencies);
    }
}
BENCHMARK(BM_ClickToCapturedInput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The whole process idles with a started tap (and the focus tracker it uses).
void BM_IdleTapCpuOver10s(benchmark::State &state)
{
    for (auto _ : state) {
        X11EventTap tap(&X11FocusInspector::snapshotAtEvent);
        if (!tap.start()) {
            state.SkipWithError(tap.unavailableReason().toStdString().c_str());
            return;
        }
        const double before = cpuSeconds();
        QEventLoop loop;
        // clock: the idle while measured: the tap's CPU over ten seconds of nothing
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // clock: the idle while measured, ended by the timer above
        loop.exec();
        const double usedMs = (cpuSeconds() - before) * 1000.0;
        tap.stop();
        state.counters["cpu_ms"] = usedMs;
        state.counters["cpu_percent"] = usedMs / 10000.0 * 100.0;
    }
}
BENCHMARK(BM_IdleTapCpuOver10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!startOwnXvfb()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    // Accessibility and session buses of the real desktop stay out of it too.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopOwnXvfb();
    return 0;
}
