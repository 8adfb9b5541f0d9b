#include "Library/Event.h"
#include "Library/KeptRecordingFiles.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Platform/Ffmpeg.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/BusyLoops.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/PulseAudioServer.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace tandrel::test;

namespace {

double secondsNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// How far a movie that is still being written plays: the end of its last whole
// video packet, which is what the file would keep if the writer died now.
double playableSeconds(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    Ffmpeg::Input input(context);
    // The header alone names the tracks; their packets' times need no decoding.
    int index = -1;
    for (unsigned i = 0; i < context->nb_streams && index < 0; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            index = static_cast<int>(i);
    }
    if (index < 0)
        return 0;
    const double tick = av_q2d(context->streams[index]->time_base);
    double end = 0;
    Ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_CORRUPT))
            end = std::max(end, static_cast<double>(packet->pts + packet->duration) * tick);
        av_packet_unref(packet.get());
    }
    return end;
}

} // namespace

// The whole program killed with SIGKILL ten seconds into an SOP capture on a
// busy machine (six processes spinning): at every moment of the capture the
// movie on disk plays to within 3 s of the recording's time, so the movie left
// by the kill does too, with its audio; on the next start the unfinished
// session is still listed with its movie and log.
TEST(KilledCaptureX11Test, AKilledRecordingLeavesAPlayableMovieThatTheNextStartLists)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));

    auto first = std::make_unique<TandrelProcess>(home.path());
    ASSERT_TRUE(first->start());
    auto busy = std::make_unique<BusyLoops>(6);
    ASSERT_TRUE(first->choose(QStringLiteral("Create SOP")));
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });

    std::optional<Session> session;
    QList<Event> events;
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            if (!session || !session->existingWalkthroughVideoFile())
                return false;
            events = readEvents(session->eventsPath());
            return !events.isEmpty();
        },
        30000));
    ASSERT_EQ(events.first().kind, Event::Kind::start);
    const double startedAt = events.first().ts;
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("click"),
            QStringLiteral("1") });
    // What a kill at each of these moments would leave: the recording's time
    // against the movie on disk.
    const QString movie = *session->existingWalkthroughVideoFile();
    double longestLag = 0;
    double lagAt = 0;
    // clock: the lag is looked at over the first ten seconds, the span under test
    while (secondsNow() < startedAt + 10) {
        const double now = secondsNow();
        const double lag = (now - startedAt) - playableSeconds(movie);
        if (lag > longestLag) {
            longestLag = lag;
            lagAt = now - startedAt;
        }
        (void)waitUntil(
            [&] { return secondsNow() >= now + 0.25; }); // clock: one look at the lag each quarter second
    }
    EXPECT_LE(longestLag, 3.0) << "the movie on disk was " << longestLag << " s behind at " << lagAt << " s";

    const double killedAt = secondsNow();
    ASSERT_EQ(::kill(static_cast<pid_t>(first->pid()), SIGKILL), 0);
    ASSERT_TRUE(first->waitForEnd(10000));
    ASSERT_EQ(first->process().exitStatus(), QProcess::CrashExit);
    first.reset();
    busy.reset();

    const auto [probed, durationText] = runForOutput(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie });
    ASSERT_EQ(probed, 0) << durationText.toStdString();
    const double lost = (killedAt - startedAt) - durationText.toDouble();
    EXPECT_GE(lost, -0.5) << durationText.toStdString();
    EXPECT_LE(lost, 3.0) << durationText.toStdString();
    const auto [listed, codecs] = runForOutput(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", movie });
    EXPECT_EQ(codecs.split(QLatin1Char('\n')), QStringList({ "h264", "aac" })) << listed;
    // The last seconds decode without a single error.
    const auto [decoded, errors] = runForOutput(QStringLiteral("ffmpeg"),
        { "-nostdin", "-v", "error", "-sseof", "-3", "-i", movie, "-f", "null", "-" });
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();

    const auto meta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(meta.has_value());
    EXPECT_FALSE(meta->final);
    EXPECT_EQ(meta->kind, SessionKind::sop);
    const qint64 movieBytes = QFileInfo(movie).size();
    const qint64 logBytes = QFileInfo(session->eventsPath()).size();

    TandrelProcess second(home.path());
    ASSERT_TRUE(second.start());
    // The library's sidebar shows it, by the name it reads to assistive technology.
    EXPECT_TRUE(locateAccessible(second.pid(), QStringLiteral("table cell"), session->id).has_value());
    const auto again = onlySession();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, session->id);
    EXPECT_EQ(again->kind, SessionKind::sop);
    EXPECT_EQ(again->existingWalkthroughVideoFile(), movie);
    EXPECT_EQ(QFileInfo(movie).size(), movieBytes);
    EXPECT_EQ(QFileInfo(session->eventsPath()).size(), logBytes);
    EXPECT_EQ(readEvents(session->eventsPath()).first().kind, Event::Kind::start);
    // The narration the kill left is kept, and what the screens say was kept names it.
    EXPECT_GT(QFileInfo(session->filePath(QStringLiteral("narration/narration.caf"))).size(), 0);
    EXPECT_EQ(KeptRecordingFiles::names(*again), QStringList({ "movie", "event log", "narration" }));
}
