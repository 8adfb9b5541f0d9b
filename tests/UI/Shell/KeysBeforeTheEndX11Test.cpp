#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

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
    SessionMeta meta;
    meta.id = sessionID;
    meta.createdAt = QDateTime::currentDateTimeUtc().addSecs(-600);
    meta.stoppedAt = meta.createdAt.addSecs(60);
    meta.final = true;
    meta.kind = SessionKind::sop;
    const QString folder = QDir(SessionStore::sessionsRoot()).filePath(sessionID);
    QDir().mkpath(folder);
    RecordFile::writeJson(folder + QStringLiteral("/meta.json"), meta.toJson());
    const Session session = SessionStore::loadSession(folder);
    SOPDocument document;
    document.title = QStringLiteral("Untitled SOP");
    document.createdAt = meta.createdAt;
    for (int index = 1; index <= 3; ++index) {
        SOPStep step;
        step.id = QStringLiteral("step-%1").arg(index);
        step.instruction = QStringLiteral("Click Save Draft %1").arg(index);
        document.steps.append(step);
    }
    SOPDocBuilder::save(document, session);
    return session;
}

QString secondInstruction(const Session &session)
{
    try {
        return SOPDocBuilder::load(session).steps.value(1).instruction;
    } catch (const std::exception &) {
        return QString();
    }
}

bool type(const QString &text)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text })
        == 0;
}

class KeysBeforeTheEndX11Test : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(KeysBeforeTheEndX11Test, EveryKeyTheWindowReceivedIsSaved)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
    const Session session = writeSOP();

    TandrelProcess tandrel(home.path());
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(waitUntil([&] { return tandrel.click(QStringLiteral("table cell"), sessionID); }, 20000));
    const QString row = QStringLiteral("Step 2, Click Save Draft 2, included");
    ASSERT_TRUE(waitUntil([&] { return tandrel.click(QStringLiteral("list item"), row); }, 20000));
    // The chosen step's Instruction has the keys: a first one reaches the file.
    ASSERT_TRUE(type(QStringLiteral("!")));
    ASSERT_TRUE(waitUntil([&] {
        return secondInstruction(session) == QStringLiteral("Click Save Draft 2!");
    })) << secondInstruction(session).toStdString();

    const pid_t pid = static_cast<pid_t>(tandrel.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(type(QStringLiteral(" EDITED title X9")));
    ASSERT_EQ(::kill(pid, GetParam()), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(tandrel.process().waitForFinished(30000));
    EXPECT_EQ(tandrel.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondInstruction(session).toStdString(), "Click Save Draft 2! EDITED title X9");
}

INSTANTIATE_TEST_SUITE_P(Signals, KeysBeforeTheEndX11Test, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int> &info) {
        return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
    });
