#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/Event.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Support/FinishedRecordings.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/StoppedProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

// Keys typed into a step's Instruction field just before Tandrel is told to end
// (SIGTERM, SIGINT, SIGHUP) reach sop.json: the program is stopped while the X
// server queues the keys for it, then gets the signal and goes on, so every key
// is still unread when the end begins.
namespace {

using namespace tandrel::test;

const QString sessionID = QStringLiteral("20261213-043608-d8d78905");

Session writeSOP()
{
    return tandrel::test::writeSOPRecording(sessionID,
        tandrel::test::sopWithSteps(QStringLiteral("Untitled SOP"),
            { QStringLiteral("Click Save Draft 1"), QStringLiteral("Click Save Draft 2"),
                QStringLiteral("Click Save Draft 3") }));
}

QString secondInstruction(const Session &session)
{
    try {
        return SOPDocBuilder::load(session).steps.value(1).instruction;
    } catch (const std::exception &) {
        return QString();
    }
}

bool type(const QString &text, int delayMs)
{
    // clock: keys at the caller's pace (20 ms a key at most), typed while the program is stopped
    return QProcess::execute(QStringLiteral("xdotool"),
               { QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text })
        == 0;
}

QStringList sessionIDs()
{
    QStringList ids;
    for (const Session &session : SessionStore::listSessions())
        ids << session.id;
    return ids;
}

// The session of the capture the program is making, once it has begun.
std::optional<Session> capturedSession(const QStringList &before)
{
    for (const Session &session : SessionStore::listSessions()) {
        if (!before.contains(session.id) && !readEvents(session.eventsPath()).isEmpty())
            return session;
    }
    return std::nullopt;
}

// One SOP capture as a user makes it: from the Capture menu, a click while it
// records, stopped from the recording bar, finished.
::testing::AssertionResult captureOnce(TandrelProcess &tandrel)
{
    const QStringList before = sessionIDs();
    if (!tandrel.choose(QStringLiteral("Create SOP")))
        return ::testing::AssertionFailure() << "no Create SOP in the Capture menu";
    // Past the countdown at once.
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });
    std::optional<Session> session;
    if (!waitUntil([&] { return (session = capturedSession(before)).has_value(); }, 30000))
        return ::testing::AssertionFailure() << "the capture did not begin";
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("click"),
            QStringLiteral("1") });
    if (!waitUntil(
            [&] { return tandrel.click(QStringLiteral("push button"), QStringLiteral("Stop")); }, 20000))
        return ::testing::AssertionFailure() << "no Stop button on the recording bar";
    if (!waitUntil(
            [&] {
                const auto meta = SessionMeta::read(session->metaPath());
                return meta && meta->final;
            },
            60000))
        return ::testing::AssertionFailure() << "the capture was not finished";
    return ::testing::AssertionSuccess();
}

// The SOP's second step opened in its editor, its Instruction focused, and a
// first key saved: the field takes keys as usual.
::testing::AssertionResult openSecondStep(TandrelProcess &tandrel, const Session &session)
{
    if (!waitUntil([&] { return tandrel.click(QStringLiteral("table cell"), sessionID); }, 20000))
        return ::testing::AssertionFailure() << "the SOP is not in the library";
    const QString row = QStringLiteral("Step 2, Click Save Draft 2, included");
    if (!waitUntil([&] { return tandrel.click(QStringLiteral("list item"), row); }, 20000))
        return ::testing::AssertionFailure() << "the SOP editor shows no second step";
    if (!type(QStringLiteral("!"), 20))
        return ::testing::AssertionFailure() << "xdotool failed";
    if (!waitUntil([&] { return secondInstruction(session) == QStringLiteral("Click Save Draft 2!"); }))
        return ::testing::AssertionFailure()
            << "the first key was not saved: " << secondInstruction(session).toStdString();
    return ::testing::AssertionSuccess();
}

// Stops the program, types while it cannot read, sends the signal and lets it go on.
::testing::AssertionResult typeThenEnd(TandrelProcess &tandrel, const QString &text, int delayMs, int signal)
{
    const pid_t pid = static_cast<pid_t>(tandrel.pid());
    if (!stopProcess(pid))
        return ::testing::AssertionFailure() << "the program did not stop";
    if (!type(text, delayMs))
        return ::testing::AssertionFailure() << "xdotool failed";
    if (::kill(pid, signal) != 0 || ::kill(pid, SIGCONT) != 0)
        return ::testing::AssertionFailure() << "the signal was not sent";
    if (!tandrel.waitForEnd(60000))
        return ::testing::AssertionFailure() << "the program did not end";
    if (tandrel.process().exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the program crashed";
    return ::testing::AssertionSuccess();
}

class KeysBeforeTheEndX11Test : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        TandrelStorage::setOverrideRoot(m_home.path() + QStringLiteral("/.local/share/Tandrel"));
        m_session = writeSOP();
    }

    QTemporaryDir m_home;
    TempLibrary m_library; // puts the override back afterwards
    Session m_session;
};

std::string signalName(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

} // namespace

TEST_P(KeysBeforeTheEndX11Test, EveryKeyTheWindowReceivedIsSaved)
{
    TandrelProcess tandrel(m_home.path());
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(openSecondStep(tandrel, m_session));

    ASSERT_TRUE(typeThenEnd(tandrel, QStringLiteral(" EDITED title X9"), 20, GetParam()));
    EXPECT_EQ(secondInstruction(m_session).toStdString(), "Click Save Draft 2! EDITED title X9");
}

// A capture leaves the accessibility bus listened to, so every key the program
// reads is first held for the bus's answer: the end waits for those keys too.
TEST_P(KeysBeforeTheEndX11Test, AfterACaptureEveryKeyTheWindowReceivedIsSaved)
{
    TandrelProcess tandrel(m_home.path());
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(captureOnce(tandrel));
    ASSERT_TRUE(openSecondStep(tandrel, m_session));

    const QString keys = QStringLiteral(" thirty keys typed at 1 ms, 30");
    ASSERT_TRUE(typeThenEnd(tandrel, keys, 1, GetParam()));
    EXPECT_EQ(secondInstruction(m_session).toStdString(), ("Click Save Draft 2!" + keys).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Signals, KeysBeforeTheEndX11Test, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int> &info) { return signalName(info.param); });
