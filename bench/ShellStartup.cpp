// Start-up of Tandrel to its main window on screen, side by side with a
// minimal Qt Widgets program that shows one window, in the same run; and the
// resident memory each has reached by then. Goal: Tandrel takes at most 3 times
// as long as the minimal program. It also prints which of the libraries that
// Tandrel loads only at their first use were indeed not loaded at start.
// StartupToMainWindow runs both offscreen (unless QT_QPA_PLATFORM says
// otherwise); StartupToMainWindowOnX11 runs both on the X server in DISPLAY,
// where the real platform's costs (GLX, the window manager) count too, and is
// skipped without one.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ChildRun
{
    double wallMs = 0;
    double maxRssMB = 0;
    bool ok = false;
};

std::string selfPath;
std::string tandrelPath;
std::string scratchHome;

// Runs a program to its end with a private home; wall time and peak RSS. With
// no platform named, offscreen unless QT_QPA_PLATFORM names one.
ChildRun runChild(const std::vector<std::string> &argv, const char *platform = nullptr)
{
    ChildRun run;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", scratchHome.c_str(), 1);
        setenv("XDG_DATA_HOME", (scratchHome + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratchHome + "/config").c_str(), 1);
        if (platform)
            setenv("QT_QPA_PLATFORM", platform, 1);
        else
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        // exec: the built application and its flags, no shell between
        // clock: the built application run, its start-up the figure measured
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // clock: the child's end, a state; its usage is the figure
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    run.maxRssMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void startupToMainWindow(benchmark::State &state, const char *platform)
{
    double tandrelMs = 0, minimalMs = 0, tandrelRss = 0, minimalRss = 0;
    int runs = 0;
    for (auto _ : state) {
        const ChildRun minimal = runChild({ selfPath, "--minimal-window" }, platform);
        const ChildRun tandrel = runChild({ tandrelPath, "--exit-when-shown" }, platform);
        if (!minimal.ok || !tandrel.ok) {
            state.SkipWithError("a child program failed to start or show its window");
            return;
        }
        state.SetIterationTime((tandrel.wallMs) / 1000.0);
        tandrelMs += tandrel.wallMs;
        minimalMs += minimal.wallMs;
        tandrelRss += tandrel.maxRssMB;
        minimalRss += minimal.maxRssMB;
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["tandrel_ms"] = tandrelMs / runs;
    state.counters["minimal_ms"] = minimalMs / runs;
    state.counters["ratio"] = tandrelMs / minimalMs;
    state.counters["tandrel_rss_MB"] = tandrelRss / runs;
    state.counters["minimal_rss_MB"] = minimalRss / runs;
    state.SetLabel(tandrelMs / minimalMs <= 3.0 ? "ratio within 3" : "ratio ABOVE 3");
}
void StartupToMainWindow(benchmark::State &state)
{
    startupToMainWindow(state, nullptr);
}
BENCHMARK(StartupToMainWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void StartupToMainWindowOnX11(benchmark::State &state)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X server: DISPLAY is not set");
        for (auto _ : state) { }
        return;
    }
    startupToMainWindow(state, "xcb");
}
BENCHMARK(StartupToMainWindowOnX11)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// One more start with its output read: Tandrel names each library it defers that
// was not loaded when its window showed ("tandrel-deferred NAME").
void printDeferred()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", scratchHome.c_str(), 1);
        setenv("XDG_DATA_HOME", (scratchHome + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratchHome + "/config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        std::freopen("/dev/null", "w", stderr);
        // exec: the built application, no shell between
        // clock: the built application run, its start-up the figure measured
        execl(tandrelPath.c_str(), tandrelPath.c_str(), "--exit-when-shown", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    std::string deferred;
    const std::string marker = "tandrel-deferred ";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const size_t end = output.find('\n', at);
        deferred
            += (deferred.empty() ? "" : ", ") + output.substr(at + marker.size(), end - at - marker.size());
    }
    std::printf("Deferred until first use: %s\n", deferred.empty() ? "nothing" : deferred.c_str());
}

int minimalWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(1100, 720);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    // clock: one turn to the first frame, quit by the posted quit
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minimal-window") == 0)
            return minimalWindow(argc, argv);
    }
    char resolved[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
    selfPath = length > 0 ? std::string(resolved, static_cast<size_t>(length)) : std::string(argv[0]);
    const std::string benchDir = selfPath.substr(0, selfPath.rfind('/'));
    tandrelPath = benchDir + "/../bin/Tandrel";
    QTemporaryDir home;
    scratchHome = home.path().toStdString();

    benchmark::Initialize(&argc, argv);
    printDeferred();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
