#include "Core/TandrelError.h"
#include "Platform/CafFileWriter.h"
#include "Platform/PulseMicrophoneCapture.h"
#include "Platform/QtAudioInput.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PulseAudioServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using tandrel::test::PulseAudioServer;
using tandrel::test::waitUntil;

// The narration (Qt's stream) and the movie's sound (libpulse's own choice)
// are two tracks of one capture: whatever tells libpulse where to record
// (PULSE_SOURCE, a client.conf's default-source), both open on that one
// source, or the narration says plainly why it cannot.
namespace {

struct Setting
{
    const char *name;
    // PULSE_SOURCE, or a client.conf's default-source; empty: not set.
    QByteArray environment;
    QByteArray clientConf;
    // Where both tracks record; empty: the narration refuses, saying `refusal`.
    QString bothOn;
    QString refusal;
    // Where the movie's sound records when the narration refuses; empty: it cannot open either.
    QString movieAloneOn;
};

const Setting kSettings[] = {
    { "nothing set: the server's default", {}, {}, QStringLiteral("test_mic"), {}, {} },
    { "PULSE_SOURCE", "other_mic", {}, QStringLiteral("other_mic"), {}, {} },
    { "client.conf default-source", {}, "other_mic", QStringLiteral("other_mic"), {}, {} },
    { "PULSE_SOURCE over client.conf", "test_mic", "other_mic", QStringLiteral("test_mic"), {}, {} },
    { "PULSE_SOURCE naming no source", "no_such_source", {}, {}, QStringLiteral("could not be opened"), {} },
    // Qt offers no monitor as an input: the narration says so, never records another source.
    { "PULSE_SOURCE naming a monitor", "test_sink.monitor", {}, {}, QStringLiteral("choose test_sink.monitor"),
        QStringLiteral("test_sink.monitor") },
};

// The source the stream whose name begins with `prefix` records from, once listed.
QString sourceOf(PulseAudioServer &audio, const QString &prefix)
{
    PulseAudioServer::RecordingStream stream;
    if (!waitUntil(
            [&] {
                stream = audio.recordingStream(prefix);
                return stream.index >= 0;
            },
            10000))
        return {};
    return stream.source;
}

TEST(NarrationAndMovieSoundOneSourceTest, BothTracksOpenOnTheSourceTheClientIsTold)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    // Loaded before Qt first lists the inputs.
    ASSERT_TRUE(audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=other_mic") }));
    ASSERT_TRUE(audio.pactl({ QStringLiteral("set-default-source"), QStringLiteral("test_mic") }));
    QTemporaryDir dir;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    int run = 0;
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.name);
        ++run;
        const QString conf = dir.filePath(QStringLiteral("client-%1.conf").arg(run));
        {
            QFile file(conf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (!setting.clientConf.isEmpty())
                file.write("default-source = " + setting.clientConf + '\n');
        }
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(conf));
        if (setting.environment.isEmpty())
            qunsetenv("PULSE_SOURCE");
        else
            qputenv("PULSE_SOURCE", setting.environment);
        struct Unset
        {
            ~Unset()
            {
                qunsetenv("PULSE_SOURCE");
                qunsetenv("PULSE_CLIENTCONFIG");
            }
        } unset;

        CafFileWriter writer;
        std::unique_ptr<AudioInput> narration;
        QString refused;
        try {
            narration = QtAudioInput::start(
                writer, dir.filePath(QStringLiteral("note-%1.caf").arg(run)), [](const QString &) {});
        } catch (const TandrelError &error) {
            refused = error.description();
        }
        std::unique_ptr<PulseMicrophoneCapture> movie;
        QString movieRefused;
        try {
            movie = std::make_unique<PulseMicrophoneCapture>(PulseMicrophoneCapture::newStreamName());
        } catch (const TandrelError &error) {
            movieRefused = error.description();
        }

        if (setting.bothOn.isEmpty()) {
            EXPECT_FALSE(narration) << "the narration opened on a source the settings do not choose";
            EXPECT_TRUE(refused.contains(setting.refusal)) << refused.toStdString();
            if (setting.movieAloneOn.isEmpty()) {
                EXPECT_FALSE(movie) << "the movie's sound opened anyway";
            } else {
                ASSERT_TRUE(movie) << movieRefused.toStdString();
                EXPECT_EQ(sourceOf(audio, QStringLiteral("Tandrel movie sound ") + pid + QLatin1Char('.')).toStdString(),
                    setting.movieAloneOn.toStdString());
            }
        } else {
            ASSERT_TRUE(narration) << refused.toStdString();
            ASSERT_TRUE(movie) << movieRefused.toStdString();
            EXPECT_EQ(sourceOf(audio, QStringLiteral("QtmPulseStream-") + pid + QLatin1Char('-')).toStdString(),
                setting.bothOn.toStdString())
                << "the narration";
            EXPECT_EQ(sourceOf(audio, QStringLiteral("Tandrel movie sound ") + pid + QLatin1Char('.')).toStdString(),
                setting.bothOn.toStdString())
                << "the movie's sound";
        }
        if (narration)
            narration->stop();
        narration.reset();
        movie.reset();
        writer.close();
        // Gone before the next case looks for its own.
        EXPECT_TRUE(waitUntil([&] { return audio.recordingStream(QStringLiteral("QtmPulseStream-") + pid).index < 0
                && audio.recordingStream(QStringLiteral("Tandrel movie sound ") + pid).index < 0; },
            10000));
    }
}

} // namespace
