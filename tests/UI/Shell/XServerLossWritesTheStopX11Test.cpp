#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/PulseAudioServer.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// An X server of the test's own, apart from the desktop the test itself runs
// on, so that killing it ends no one but the program put on it. Ended by pid.
class DisposableXServer
{
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 9);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "9", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                "+extension", "XInputExtension", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return m_pid > 0 && !number.isEmpty();
    }
    // Gone at once, as a crashed X server is.
    bool kill()
    {
        if (m_pid <= 0 || ::kill(m_pid, SIGKILL) != 0)
            return false;
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return true;
    }
    // Still there but answering nothing, as a hung display or GPU is.
    bool freeze()
    {
        return m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0;
    }
    // Whether the kernel has stopped it (its state in /proc is T).
    bool isFrozen() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (m_pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype afterName = line.lastIndexOf(')');
        return afterName > 0 && line.mid(afterName + 2, 1) == "T";
    }
    ~DisposableXServer()
    {
        if (m_pid > 0) {
            // A stopped server takes no SIGTERM until it runs again.
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const QString &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// A CAF file's data chunk: where its samples begin and the size its header
// declares (-1 while the writer has not closed it), from the file itself.
struct CafData
{
    qint64 samplesAt = -1;
    qint64 declaredSize = 0;
};

std::optional<CafData> cafData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("caff"))
        return std::nullopt;
    qint64 at = 8;
    while (at + 12 <= bytes.size()) {
        qint64 size = 0;
        for (int i = 0; i < 8; ++i)
            size = (size << 8) | static_cast<unsigned char>(bytes[at + 4 + i]);
        if (bytes.mid(at, 4) == "data")
            return CafData { at + 12, size };
        if (size < 0)
            return std::nullopt;
        at += 12 + size;
    }
    return std::nullopt;
}

// The top-level boxes of an MP4 file, in order, as long as each is whole.
// A movie still being written ends in a box cut short, or in fragments with
// no index after them.
struct Boxes
{
    QList<QByteArray> types;
    bool wholeToTheEnd = false;
};

Boxes topLevelBoxes(const QString &path)
{
    Boxes boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    const qint64 end = file.size();
    qint64 at = 0;
    while (at + 8 <= end) {
        file.seek(at);
        const QByteArray head = file.read(16);
        qint64 size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | static_cast<unsigned char>(head[i]);
        if (size == 1 && head.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | static_cast<unsigned char>(head[i]);
        }
        if (size < 8 || at + size > end)
            return boxes;
        boxes.types << head.mid(4, 4);
        at += size;
    }
    boxes.wholeToTheEnd = at == end;
    return boxes;
}

struct CaptureKind
{
    const char *name;
    const char *menuItem;
    SessionKind kind;
    bool narrated;
};

class XServerLossWritesTheStopX11Test : public ::testing::TestWithParam<CaptureKind>
{
};

// Tandrel on an X server of its own, its library in a home of its own (the
// library's override put back afterwards), ready to start.
struct OwnDesktop
{
    DisposableXServer xserver;
    QTemporaryDir home;
    TempLibrary library;
    std::unique_ptr<TandrelProcess> tandrel;

    bool prepare()
    {
        if (!xserver.start() || !home.isValid())
            return false;
        TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
        tandrel = std::make_unique<TandrelProcess>(home.path());
        tandrel->setEnvironment(QStringLiteral("DISPLAY"), xserver.display());
        return true;
    }

    // Capture › `menuItem` chosen with the mouse, its countdown skipped with Space.
    bool startCapture(const QString &menuItem)
    {
        return tandrel->choose(menuItem) && tandrel->xdotool({ "key", "space" }) == 0;
    }
};

} // namespace

// The X server killed while a capture records (a tone sounding into the
// microphone where the capture is narrated): the stop line and stoppedAt are
// on disk and the movie and the narration are closed, their headers and
// indexes final, although Qt ends the process the moment it learns the server
// is gone and again whenever the event loop turns after that.
TEST_P(XServerLossWritesTheStopX11Test, TheStopIsWrittenAndTheFilesClosed)
{
    const CaptureKind &kind = GetParam();
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.prepare()) << "no X server or home of the test's own";
    DisposableXServer &xserver = desktop.xserver;
    TandrelProcess &tandrel = *desktop.tandrel;
    const QTemporaryDir &home = desktop.home;
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(desktop.startCapture(QString::fromLatin1(kind.menuItem)));

    // Recording: the first event logged, the movie's first fragment whole on
    // disk and (narrated) the tone's first samples in the narration; the tone
    // sounds on, so the microphone's input is busy when the server goes.
    std::optional<Session> session;
    QString narration;
    const auto listing = [&] {
        QStringList files;
        QDirIterator it(session ? session->folder : home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            files << it.filePath() + QStringLiteral(" ") + QString::number(it.fileInfo().size());
        }
        return files.join('\n').toStdString();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            if (!session || !session->existingWalkthroughVideoFile()
                || !topLevelBoxes(*session->existingWalkthroughVideoFile()).types.contains("mdat")
                || readEvents(session->eventsPath()).isEmpty())
                return false;
            if (!kind.narrated)
                return true;
            QDirIterator sounds(
                session->folder, { QStringLiteral("*.caf") }, QDir::Files, QDirIterator::Subdirectories);
            narration = sounds.hasNext() ? sounds.next() : QString();
            const auto data = narration.isEmpty() ? std::nullopt : cafData(narration);
            return data && QFileInfo(narration).size() > data->samplesAt;
        },
        60000))
        << "the capture did not start recording:\n"
        << listing();
    ASSERT_EQ(session->kind, kind.kind);
    ASSERT_FALSE(SessionMeta::read(session->metaPath())->stoppedAt.has_value());
    const QString movie = *session->existingWalkthroughVideoFile();
    ASSERT_FALSE(topLevelBoxes(movie).types.contains("mfra")) << "the movie is closed before the end";
    if (kind.narrated) {
        ASSERT_EQ(cafData(narration)->declaredSize, -1) << "the narration is closed before the end";
    }

    ASSERT_TRUE(xserver.kill());
    ASSERT_TRUE(tandrel.waitForEnd(30000)) << "Tandrel ran on without its X server";

    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().kind, Event::Kind::start);
    EXPECT_EQ(events.last().kind, Event::Kind::stop) << "no stop line";
    const auto meta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->stoppedAt.has_value()) << "no stoppedAt";
    // The narration, never transcribed now, has its line all the same, naming its file.
    if (kind.narrated) {
        const QString file = QDir(session->folder).relativeFilePath(narration);
        const auto lines = std::count_if(events.begin(), events.end(), [&file](const Event &event) {
            return event.kind == Event::Kind::voiceNote && event.meta
                && event.meta->value(QStringLiteral("audioFile")) == file;
        });
        EXPECT_EQ(lines, 1) << "the narration's line, naming " << file.toStdString();
    }

    // Closed: the movie's fragments end in the index its writer adds only when
    // it finishes the file, every box whole to the file's end; the narration's
    // header declares the size of the samples that follow it, where an
    // unfinished file says -1.
    const Boxes boxes = topLevelBoxes(movie);
    EXPECT_TRUE(boxes.wholeToTheEnd) << "the movie ends in a box cut short";
    EXPECT_TRUE(boxes.types.contains("moof")) << "the movie has no fragment";
    EXPECT_EQ(boxes.types.value(boxes.types.size() - 1), QByteArray("mfra")) << "the movie was not finished";
    if (kind.narrated) {
        const auto data = cafData(narration);
        ASSERT_TRUE(data.has_value()) << narration.toStdString();
        EXPECT_GT(data->declaredSize, 4) << "the narration was not closed";
        EXPECT_EQ(data->samplesAt + data->declaredSize, QFileInfo(narration).size())
            << "the narration's header does not declare its samples";
    }
    // And read to their end without a single error.
    QStringList files { movie };
    if (kind.narrated)
        files << narration;
    for (const QString &file : files) {
        const auto [decoded, errors] = runForOutput(
            QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", file, "-f", "null", "-" });
        EXPECT_EQ(decoded, 0) << file.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << file.toStdString() << ": " << errors.toStdString();
        EXPECT_GT(mediaSeconds(file).value_or(0), 0) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, XServerLossWritesTheStopX11Test,
    ::testing::Values(CaptureKind { "SOP", "Create SOP", SessionKind::sop, true },
        CaptureKind { "Review", "Design & Development Review", SessionKind::feedback, true },
        CaptureKind { "NarratedWorkflow", "Record + Narration", SessionKind::workflow, true },
        CaptureKind { "Workflow", "Record Workflow", SessionKind::workflow, false }),
    [](const ::testing::TestParamInfo<CaptureKind> &info) { return std::string(info.param.name); });

namespace {

struct HungDisplayEnding
{
    const char *name;
    CaptureKind capture;
    int signalNumber;
};

void PrintTo(const HungDisplayEnding &ending, std::ostream *out)
{
    *out << ending.name;
}

class XServerLossWritesTheStopWhenTheDisplayHangsX11Test : public ::testing::TestWithParam<HungDisplayEnding>
{
};

} // namespace

// The X server stops answering without going away (a hung display or GPU:
// here stopped by SIGSTOP) while a capture records, then the process is
// asked to end by a signal: the event loop's thread waits on the display for
// good, yet the stop line and stoppedAt are on disk, the capture unfinished
// (final false), and the narration's header declares its whole sample frames
// so that it decodes to its end, before Tandrel is ended regardless.
TEST_P(XServerLossWritesTheStopWhenTheDisplayHangsX11Test, TheStopIsWrittenWithoutTheDisplay)
{
    const HungDisplayEnding &ending = GetParam();
    const CaptureKind &kind = ending.capture;
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.prepare()) << "no X server or home of the test's own";
    TandrelProcess &tandrel = *desktop.tandrel;
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(desktop.startCapture(QString::fromLatin1(kind.menuItem)));

    std::optional<Session> session;
    QString narration;
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            if (!session || readEvents(session->eventsPath()).isEmpty())
                return false;
            if (!kind.narrated)
                return true;
            QDirIterator sounds(
                session->folder, { QStringLiteral("*.caf") }, QDir::Files, QDirIterator::Subdirectories);
            narration = sounds.hasNext() ? sounds.next() : QString();
            const auto data = narration.isEmpty() ? std::nullopt : cafData(narration);
            // Samples past the chunk's edit count: once the display hangs
            // nothing more reaches the file, and this is what it keeps.
            return data && QFileInfo(narration).size() > data->samplesAt + 4;
        },
        60000))
        << "the capture did not start recording";
    ASSERT_EQ(session->kind, kind.kind);
    ASSERT_FALSE(SessionMeta::read(session->metaPath())->stoppedAt.has_value());

    ASSERT_TRUE(desktop.xserver.freeze());
    ASSERT_TRUE(waitUntil([&] { return desktop.xserver.isFrozen(); }, 10000)) << "the X server runs on";
    ASSERT_EQ(::kill(pid_t(tandrel.pid()), ending.signalNumber), 0);
    ASSERT_TRUE(tandrel.waitForEnd(30000)) << "Tandrel ran on past its promised end";

    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().kind, Event::Kind::start);
    EXPECT_EQ(events.last().kind, Event::Kind::stop) << "no stop line";
    const auto meta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->stoppedAt.has_value()) << "no stoppedAt";
    EXPECT_FALSE(meta->final) << "a capture never finished reads as finished";
    if (meta->stoppedAt && events.last().kind == Event::Kind::stop) {
        // meta.json keeps whole seconds.
        EXPECT_EQ(qint64(events.last().ts), meta->stoppedAt->toSecsSinceEpoch())
            << "the stop line and stoppedAt tell different moments";
    }
    if (kind.narrated) {
        const auto data = cafData(narration);
        ASSERT_TRUE(data.has_value()) << narration.toStdString();
        EXPECT_GT(data->declaredSize, 4) << "the narration's header declares no size";
        EXPECT_EQ(data->samplesAt + data->declaredSize, QFileInfo(narration).size())
            << "the narration's header does not declare its samples";
        const auto [decoded, errors] = runForOutput(
            QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", narration, "-f", "null", "-" });
        EXPECT_EQ(decoded, 0) << narration.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << narration.toStdString() << ": " << errors.toStdString();
        EXPECT_GT(mediaSeconds(narration).value_or(0), 0) << narration.toStdString();
    }
}

constexpr CaptureKind narratedSop { "SOP", "Create SOP", SessionKind::sop, true };
constexpr CaptureKind review { "Review", "Design & Development Review", SessionKind::feedback, true };
constexpr CaptureKind narratedWorkflow { "NarratedWorkflow", "Record + Narration", SessionKind::workflow, true };
constexpr CaptureKind workflow { "Workflow", "Record Workflow", SessionKind::workflow, false };

INSTANTIATE_TEST_SUITE_P(EveryKindAndSignal, XServerLossWritesTheStopWhenTheDisplayHangsX11Test,
    ::testing::Values(HungDisplayEnding { "SopSigterm", narratedSop, SIGTERM },
        HungDisplayEnding { "ReviewSigint", review, SIGINT },
        HungDisplayEnding { "NarratedWorkflowSighup", narratedWorkflow, SIGHUP },
        HungDisplayEnding { "WorkflowSigterm", workflow, SIGTERM }),
    [](const ::testing::TestParamInfo<HungDisplayEnding> &info) { return std::string(info.param.name); });

namespace {

enum class EndingWay { xServerKilled, sigterm, sighup };

struct PeersEnding
{
    const char *name;
    EndingWay way;
    // A workflow capture records when the end comes: the end that skips the event loop.
    bool capturing;
    // The person's logging rules, which may silence Qt's warnings.
    const char *loggingRules = nullptr;
};

// Named in test listings by its name, not its bytes.
void PrintTo(const PeersEnding &ending, std::ostream *out)
{
    *out << ending.name;
}

class TandrelEndingsTellPeersX11Test : public ::testing::TestWithParam<PeersEnding>
{
};

QByteArray companionFrame(const QByteArray &body)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body;
}

// A peer of the companion socket, its reads bounded.
int companionPeer(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const timeval patience { 20, 0 };
    // clock: a bound on each read, a state: the read ends when the answer or the close comes
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

// Every frame's message until the close, "(cut)" for bytes after the last whole one.
QStringList messagesUntilClosed(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    QStringList messages;
    while (bytes.size() >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.constData(), 4);
        if (bytes.size() - 4 < static_cast<qsizetype>(length))
            break;
        messages << QJsonDocument::fromJson(bytes.mid(4, length)).object().value("message").toString();
        bytes.remove(0, 4 + length);
    }
    if (!bytes.isEmpty())
        messages << QStringLiteral("(cut)");
    return messages;
}

} // namespace

// However Tandrel ends that it can see (its X server killed, SIGTERM, SIGHUP),
// with or without a capture recording, each companion peer (one idle after an
// answer, one inside a frame) reads that Tandrel is quitting before the close,
// and the log has a line for each.
TEST_P(TandrelEndingsTellPeersX11Test, EveryPeerHearsTandrelQuit)
{
    const PeersEnding &ending = GetParam();
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.prepare()) << "no X server or home of the test's own";
    DisposableXServer &xserver = desktop.xserver;
    TandrelProcess &tandrel = *desktop.tandrel;
    const QTemporaryDir &home = desktop.home;
    if (ending.loggingRules)
        tandrel.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(ending.loggingRules));
    const QString logPath = home.filePath(QStringLiteral("tandrel.log"));
    tandrel.setLogFile(logPath);
    const auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(tandrel.start());
    if (ending.capturing) {
        ASSERT_TRUE(desktop.startCapture(QStringLiteral("Record Workflow")));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto session = onlySession();
                return session && !readEvents(session->eventsPath()).isEmpty();
            },
            60000))
            << "the capture did not start recording";
    }
    const QString socket = home.filePath(QStringLiteral(".local/share/Tandrel/run/browser-companion.sock"));
    int peers[2] = { -1, -1 };
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 30000)) << "the companion never listened";
    const QByteArray hello = companionFrame(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})");
    for (int &peer : peers) {
        peer = companionPeer(socket);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(::write(peer, hello.constData(), hello.size()), hello.size());
    }
    // Each answered once: both connections are Tandrel's.
    for (const int peer : peers) {
        char header[4];
        ASSERT_EQ(::read(peer, header, 4), 4);
        std::uint32_t length = 0;
        std::memcpy(&length, header, 4);
        QByteArray body(length, '\0');
        ASSERT_EQ(::read(peer, body.data(), length), static_cast<ssize_t>(length));
    }
    ASSERT_EQ(::write(peers[1], hello.constData(), 10), 10);

    switch (ending.way) {
    case EndingWay::xServerKilled:
        ASSERT_TRUE(xserver.kill());
        break;
    case EndingWay::sigterm:
        ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
        break;
    case EndingWay::sighup:
        ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGHUP), 0);
        break;
    }
    const QString quitting
        = QStringLiteral("Tandrel is quitting: no frame is read or answered after this; the connection closes");
    for (const int peer : peers) {
        EXPECT_EQ(messagesUntilClosed(peer).join('\n').toStdString(), quitting.toStdString()) << log().toStdString();
        ::close(peer);
    }
    ASSERT_TRUE(tandrel.waitForEnd(30000)) << "Tandrel ran on";
    EXPECT_EQ(log().count(QStringLiteral("browser companion connection closed: ") + quitting), 2)
        << log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, TandrelEndingsTellPeersX11Test,
    ::testing::Values(PeersEnding { "XServerKilled", EndingWay::xServerKilled, false },
        PeersEnding { "XServerKilledWhileRecording", EndingWay::xServerKilled, true },
        PeersEnding { "XServerKilledWithWarningsOff", EndingWay::xServerKilled, false, "*.warning=false" },
        PeersEnding { "XServerKilledWhileRecordingWithDefaultWarningsOff", EndingWay::xServerKilled, true,
            "default.warning=false" },
        PeersEnding { "Sigterm", EndingWay::sigterm, false },
        PeersEnding { "SigtermWhileRecording", EndingWay::sigterm, true },
        PeersEnding { "Sighup", EndingWay::sighup, false }),
    [](const ::testing::TestParamInfo<PeersEnding> &info) { return std::string(info.param.name); });
