#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/PrivateXServer.h"
#include "Support/PulseAudioServer.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

using namespace tandrel::test;

namespace {

// How the process goes on once the capture is stopped with its sound server frozen.
enum class AfterStop { serverResumedAtOnce, sigterm, xServerLost };

struct Ending
{
    const char *name;
    AfterStop after;
};

// Named in the test's listing by its name, not its bytes.
void PrintTo(const Ending &ending, std::ostream *out)
{
    *out << ending.name;
}

class FrozenSoundCutOnEveryEndingX11Test : public ::testing::TestWithParam<Ending>
{
};

} // namespace

// Record + Narration with a tone in the microphone; the sound server freezes
// (it hands nothing on and closes nothing) and the person clicks Stop. However
// the process goes on (the server answering again at once, SIGTERM while it
// finishes, its X server lost while it finishes), the log's last line is its
// one stop, and it names the movie's sound cut from about when the server froze.
TEST_P(FrozenSoundCutOnEveryEndingX11Test, TheStopLineNamesTheCut)
{
    const Ending &ending = GetParam();
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    // Whatever fails, the server goes on before it is ended.
    struct Thaw
    {
        PulseAudioServer &audio;
        ~Thaw() { audio.hold(false); }
    } thaw { audio };
    PrivateXServer xserver(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(xserver.display().isEmpty()) << "no X server of the test's own";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
    TandrelProcess tandrel(home.path());
    tandrel.setEnvironment(QStringLiteral("DISPLAY"), QString::fromLatin1(xserver.display()));
    const QString logPath = home.filePath(QStringLiteral("tandrel.log"));
    tandrel.setLogFile(logPath);
    const auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(tandrel.choose(QStringLiteral("Record + Narration")) && tandrel.xdotool({ "key", "space" }) == 0);

    // The movie's sound flows: its stream is on the server and the log has its first lines.
    std::optional<Session> session;
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            return session && session->existingWalkthroughVideoFile()
                && QFileInfo(*session->existingWalkthroughVideoFile()).size() > 0
                && audio.recordingStream(QStringLiteral("Tandrel movie sound")).index >= 0
                && !readEvents(session->eventsPath()).isEmpty();
        },
        60000))
        << "the capture did not start recording: " << log().toStdString();
    // Found while the process answers; clicked while the server is frozen.
    const auto stop = locateAccessible(tandrel.pid(), QStringLiteral("push button"), QStringLiteral("Stop"));
    ASSERT_TRUE(stop.has_value()) << "no Stop button";

    const double frozenAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(audio.hold(true));
    QElapsedTimer frozen;
    frozen.start();
    // clock: the track's sound must stop well past its jitter before the stop, the moment under test
    ASSERT_TRUE(waitUntil([&] { return frozen.elapsed() >= 800; }, 5000));
    ASSERT_TRUE(tandrel.clickAt(*stop));
    const QByteArray finishingLine = "capture " + session->id.toUtf8() + " stopped; finishing it";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto meta = SessionMeta::read(session->metaPath());
            return log().contains(finishingLine) && meta && meta->stoppedAt.has_value();
        },
        30000))
        << "the Stop was not written: " << log().toStdString();

    // The end comes while the movie still waits for its frozen sound.
    if (ending.after != AfterStop::serverResumedAtOnce) {
        ASSERT_TRUE(waitUntil([&] { return log().contains("was still waiting for its source at the stop"); }, 30000))
            << log().toStdString();
    }
    switch (ending.after) {
    case AfterStop::serverResumedAtOnce:
        ASSERT_TRUE(audio.hold(false));
        ASSERT_TRUE(waitUntil([&] { return log().contains("capture " + session->id.toUtf8() + " finished"); }, 90000))
            << log().toStdString();
        break;
    case AfterStop::sigterm:
        ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
        break;
    case AfterStop::xServerLost:
        xserver.kill();
        break;
    }
    if (ending.after != AfterStop::serverResumedAtOnce) {
        ASSERT_TRUE(tandrel.waitForEnd(30000)) << "Tandrel ran on: " << log().toStdString();
        audio.hold(false);
    }

    QFile events(session->eventsPath());
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = events.readAll().trimmed().split('\n');
    int stops = 0;
    for (const QByteArray &line : lines)
        stops += QJsonDocument::fromJson(line).object().value(QStringLiteral("kind")).toString() == QStringLiteral("stop");
    EXPECT_EQ(stops, 1);
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    ASSERT_EQ(last.value(QStringLiteral("kind")).toString().toStdString(), "stop") << log().toStdString();
    const QString soundCut = last.value(QStringLiteral("meta")).toObject().value(QStringLiteral("soundCut")).toString();
    const QString prefix = QStringLiteral("video/walkthrough.mov from ");
    ASSERT_TRUE(soundCut.startsWith(prefix)) << "soundCut: \"" << soundCut.toStdString() << "\"\n"
                                             << log().toStdString();
    const QDateTime from = QDateTime::fromString(soundCut.mid(prefix.size()), Qt::ISODateWithMs);
    ASSERT_TRUE(from.isValid()) << soundCut.toStdString();
    // The last sound handed over came about when the server froze.
    EXPECT_NEAR(from.toMSecsSinceEpoch() / 1000.0, frozenAt, 0.5) << soundCut.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AfterStop, FrozenSoundCutOnEveryEndingX11Test,
    ::testing::Values(Ending { "ServerResumedAtOnce", AfterStop::serverResumedAtOnce },
        Ending { "Sigterm", AfterStop::sigterm }, Ending { "XServerLost", AfterStop::xServerLost }),
    [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });
