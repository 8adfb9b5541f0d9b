#include "Platform/ProcessHeap.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/LeftBehind.h"
#include "Support/ProcessGuard.h"
#include "Support/VirtualDesktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

// Qt's own setter of the global shared GL context (no public header).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

void ignoreMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// The browser engine, linked into the tests, has Qt make a shared GL context
// as the application starts. Tandrel loads the engine only when the web
// companion first opens, and makes that context then: undone here, so that
// every test takes Tandrel's way. Qt warns about the attribute's late change,
// which is this one call's own doing.
void startWithoutSharedGlContext()
{
    // Unset only: the engine deletes its own context as the application ends.
    qt_gl_set_global_share_context(nullptr);
    const QtMessageHandler previous = qInstallMessageHandler(ignoreMessage);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    qInstallMessageHandler(previous);
}

// Each test's start and end ("1" passed) in the mutation run's log, beside its
// waits' answers: a test that starts and never ends there crashed or hung, and
// is named rather than lost with the rest of its program.
class TestPhases : public ::testing::EmptyTestEventListener
{
public:
    explicit TestPhases(std::FILE *log)
        : m_log(log)
    {
    }

private:
    void write(const ::testing::TestInfo &test, const char *phase, bool passed)
    {
        std::fprintf(m_log, "%s.%s\t@%s\t%d\n", test.test_suite_name(), test.name(), phase, int(passed));
        std::fflush(m_log);
    }
    void OnTestStart(const ::testing::TestInfo &test) override { write(test, "start", false); }
    // A skipped test is green to ctest, so it counts as passed here too; its skip is told apart.
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (test.result()->Skipped())
            write(test, "skip", true);
        write(test, "end", !test.result()->Failed());
    }

    std::FILE *m_log;
};

// Test names (Suite.Test) the not-installable table excuses from failing when they skip.
std::set<std::string> excusedSkips()
{
    std::set<std::string> names;
    // A check of this very rule hands its own table.
    const char *own = std::getenv("TANDREL_TEST_NOT_INSTALLABLE");
    std::ifstream table(own && *own ? std::string(own) : std::string(TANDREL_TEST_FIXTURES "/not-installable-here.tsv"));
    for (std::string line; std::getline(table, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos && tab > 0 && line[0] != '#')
            names.insert(line.substr(0, tab));
    }
    return names;
}

// However a test skipped (any macro, any helper), a skip is green to ctest: here it
// becomes a failure of that test unless the table names it. End events reach this
// listener before the result printer, so the test is reported failed, not skipped.
class SkipFailsUnlessExcused : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (!test.result()->Skipped())
            return;
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        if (!m_excused.count(name))
            ADD_FAILURE() << name << " skipped: a skip fails unless tests/fixtures/not-installable-here.tsv "
                                     "names the test with why";
    }

    const std::set<std::string> m_excused = excusedSkips();
};

} // namespace

// One Qt application object per test process. x11 tests get a private
// virtual desktop (Xvfb, session bus, accessibility bus, openbox) that is up
// before Qt connects to the display; the others run on the offscreen platform.
int main(int argc, char **argv)
{
    // First, before any thread or child: what the run leaves, by any way out
    // of its tree, comes back here to be named (a helper's is its caller's).
    const char *helper = std::getenv("TANDREL_TEST_HELPER");
    if (!helper || !*helper)
        tandrel::test::reapWhatThisProgramLeaves(argv[0]);
    // Whatever this program starts ends with it, however it is ended (SIGKILL
    // included), helpers' children too.
    tandrel::test::guardThisTestProgram();
    // Before any thread: a mutation run's asks are read and taken out of the environment.
    // clock: no wait, the environment read once
    tandrel::test::waitAnswers().testName = [] {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("?");
    };
    if (const auto helperResult = tandrel::test::runRequestedHelper(argc, argv))
        return *helperResult;
    // The heap behaves as in Tandrel itself (helpers above choose their own).
    ProcessHeap::configure();
    ::testing::InitGoogleTest(&argc, argv);
    // clock: no wait, whether the mutation run asked for its log
    if (std::FILE *log = tandrel::test::waitAnswers().log)
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestPhases(log));
    else // a mutation run tells skips apart itself, from its log
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsUnlessExcused);
    // Every process the test starts carries its name, so that one still
    // running after the suite tells which test left it.
    setenv("TANDREL_TEST_NAME", GTEST_FLAG_GET(filter).c_str(), 1);
    setenv("TANDREL_TEST_SUITE", TANDREL_BINARY_DIR, 1);
    const char *labelEnv = std::getenv("TANDREL_TEST_LABEL");
    const std::string label = labelEnv ? labelEnv : "unit";

    std::unique_ptr<tandrel::test::VirtualDesktop> desktop;
    if (label == "x11") {
        desktop = std::make_unique<tandrel::test::VirtualDesktop>();
        // Under heavy parallel load a fresh Xvfb now and then refuses its first
        // clients ("Failed to open the display"); a second desktop does not.
        bool started = false;
        // A test run once more without one asks for none.
        const char *manager = std::getenv("TANDREL_TEST_WINDOW_MANAGER");
        const bool withWindowManager = !manager || std::string(manager) != "none";
        for (int attempt = 0; attempt < 3 && !started; ++attempt)
            started = desktop->start(withWindowManager);
        if (!started) {
            std::fprintf(stderr, "could not start the virtual desktop: %s\n", desktop->error().c_str());
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }

    // Tandrel runs `claude` and interview scripts through the user's login
    // shell; here that shell must not depend on this machine's start-up files.
    // Tests that check what a profile does set SHELL and HOME themselves.
    setenv("SHELL", TANDREL_TEST_FIXTURES "/Shell/quiet-login-shell", 1);

    // Chromium refuses its sandbox to root, which the test machines run as.
    if (::geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    std::unique_ptr<QGuiApplication> app;
    if (label == "unit")
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    startWithoutSharedGlContext();
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
