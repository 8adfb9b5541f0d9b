#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <source_location>
#include <string>

namespace tandrel::test {

// What the suite's mutation run (tests/suite/waits_decide.py) asks of the
// waits below, through the environment of this test program alone: every one
// answers at once as if its state never came (TANDREL_TEST_WAITS_ANSWER_NO),
// and each answer is written down with the test and the line that waited
// (TANDREL_TEST_WAITS_LOG). A test that passes with every wait answering "not
// reached" has a wait whose answer decides nothing.
struct WaitAnswers
{
    bool answerNo = false;
    std::FILE *log = nullptr;
    // The running test's name, given by the test program's main.
    std::function<std::string()> testName;
};

// Read once, before any thread (the test program's main asks first), and
// taken out of the environment: the programs a test runs wait as they should.
inline WaitAnswers &waitAnswers()
{
    static WaitAnswers answers = [] {
        WaitAnswers read;
        read.answerNo = qEnvironmentVariableIsSet("TANDREL_TEST_WAITS_ANSWER_NO");
        const QByteArray log = qgetenv("TANDREL_TEST_WAITS_LOG");
        if (!log.isEmpty())
            read.log = std::fopen(log.constData(), "ae");
        qunsetenv("TANDREL_TEST_WAITS_ANSWER_NO");
        qunsetenv("TANDREL_TEST_WAITS_LOG");
        return read;
    }();
    return answers;
}

inline bool answered(const std::source_location &where, bool answer)
{
    WaitAnswers &answers = waitAnswers();
    if (answers.log) {
        const std::string test = answers.testName ? answers.testName() : std::string("?");
        std::fprintf(answers.log, "%s\t%s:%u\t%d\n", test.c_str(), where.file_name(), unsigned(where.line()),
            int(answer));
        std::fflush(answers.log);
    }
    return answer;
}

// Runs the event loop until condition holds or the (generous) time-out passes.
[[nodiscard]] inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000,
    const std::source_location &where = std::source_location::current())
{
    if (waitAnswers().answerNo)
        return answered(where, false);
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return answered(where, false);
        QCoreApplication::processEvents(
            QEventLoop::AllEvents, 20); // clock: between looks, under the deadline
        QThread::msleep(1); // clock: the pause between two looks, under the deadline above
    }
    return answered(where, true);
}

// Runs what is already queued (posted events, due timers, ready sockets) until
// the event loop has nothing left to do at once: no time is waited for.
// Returns false when work kept coming until the deadline.
[[nodiscard]] inline bool deliverPostedEvents(int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QCoreApplication::sendPostedEvents();
    auto *dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
        if (deadline.hasExpired())
            return false;
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

// Lets queued work run for a few turns of the event loop. Returns at once
// when nothing is pending: it is no wait, and never shows that nothing comes.
inline void spinEventLoop(int turns = 20)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // clock: what is queued, no wait
}

// Holds a negative claim ("the window does not grow", "the key stops
// nothing") for a real while of holdMs: the event loop runs for the whole of
// it and the claim is checked throughout. False as soon as the claim fails.
// The one wait by the clock that stands for a state: nothing changes for this
// long.
[[nodiscard]] inline bool stillTrueAfter(int holdMs, const std::function<bool()> &claim,
    const std::source_location &where = std::source_location::current())
{
    if (waitAnswers().answerNo)
        return answered(where, false);
    QDeadlineTimer held(holdMs);
    while (!held.hasExpired()) { // clock: the hold is the claim's named while
        if (!claim())
            return answered(where, false);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // clock: inside the hold
        QThread::msleep(2); // clock: processEvents returns at once when idle; the hold above is the wait
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return answered(where, claim());
}

} // namespace tandrel::test
