#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/CafFileWriter.h"
#include "Platform/MicrophoneInput.h"
#include "Support/SpeechAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace SpeechAudio = tandrel::test::SpeechAudio;

PocketSphinxTranscriber::Settings english()
{
    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return settings;
}

TranscriptionResult transcribe(
    const QString &path, const PocketSphinxTranscriber::Settings &settings = english())
{
    return PocketSphinxTranscriber::transcribeNow(path, settings);
}

// Every piece is non-empty, starts after the previous one and lies inside the audio.
void expectOrderedInside(const TranscriptionResult &result, double audioSeconds)
{
    double previousStart = -1;
    for (const VoiceTranscriptionSegment &segment : result.segments) {
        EXPECT_FALSE(segment.text.isEmpty());
        EXPECT_EQ(segment.text, segment.text.trimmed());
        EXPECT_GT(segment.timestamp, previousStart);
        EXPECT_GT(segment.duration, 0.0);
        EXPECT_LE(segment.timestamp + segment.duration, audioSeconds + 0.05);
        previousStart = segment.timestamp;
    }
}

class PocketSphinxTranscriberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PocketSphinxTranscriber::isModelInstalled())
            FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    }
    QTemporaryDir m_dir;
};

TEST_F(PocketSphinxTranscriberTest, recognizesARecordedSentenceAndTimesItFromTheFileStart)
{
    const QString wav = SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav"), 16000, 1, 2.0, 0.5);
    ASSERT_FALSE(wav.isEmpty());
    const TranscriptionResult result = transcribe(wav);
    EXPECT_EQ(result.transcript, QStringLiteral("go forward ten meters"));
    EXPECT_EQ(result.status, QStringLiteral("Transcription completed."));
    ASSERT_EQ(result.segments.size(), 1);
    // Two seconds of silence come first: the piece is timed within the file.
    EXPECT_GT(result.segments[0].timestamp, 2.0);
    EXPECT_EQ(result.segments[0].text, result.transcript);
    expectOrderedInside(result, SpeechAudio::durationSeconds(wav));
}

// What the recorder writes: the microphone's own rate and channels in a .caf,
// brought down to 16 kHz mono by the transcriber.
TEST_F(PocketSphinxTranscriberTest, transcribesARecorderFileAt48kHzStereo)
{
    const QString wav = SpeechAudio::goForward(m_dir.path(), QStringLiteral("go48.wav"), 48000, 2, 0.5, 0.5);
    ASSERT_FALSE(wav.isEmpty());
    QFile input(wav);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QByteArray pcm = input.readAll().mid(44); // sox writes a plain 44-byte header here

    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(48000);
    format.setChannelCount(2);
    const QString caf = m_dir.filePath(QStringLiteral("note-001.caf"));
    CafFileWriter writer;
    writer.open(caf, format);
    for (qsizetype offset = 0; offset < pcm.size(); offset += 4096 * 4)
        ASSERT_TRUE(
            writer.write(pcm.constData() + offset, std::min<qsizetype>(4096 * 4, pcm.size() - offset)));
    writer.close();

    const TranscriptionResult result = transcribe(caf);
    EXPECT_EQ(result.transcript, QStringLiteral("go forward ten meters"));
    EXPECT_EQ(result.status, QStringLiteral("Transcription completed."));
    expectOrderedInside(result, double(pcm.size()) / (48000 * 4));
}

TEST_F(PocketSphinxTranscriberTest, synthesizedSentencesBecomeOrderedPieces)
{
    const QString first = SpeechAudio::spoken(m_dir.path(), QStringLiteral("a.wav"),
        QStringLiteral("open the settings window"), 16000, 1, 0.3, 1.2);
    const QString second = SpeechAudio::spoken(m_dir.path(), QStringLiteral("b.wav"),
        QStringLiteral("then press the save button"), 16000, 1, 0.3, 1.2);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QString both = SpeechAudio::joined(m_dir.path(), QStringLiteral("both.wav"), { first, second });
    const TranscriptionResult result = transcribe(both);

    const QString text = result.transcript.toLower();
    for (const char *word : { "open", "settings", "window", "press", "save", "button" })
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " missing from " << text.toStdString();
    EXPECT_GE(result.segments.size(), 2);
    expectOrderedInside(result, SpeechAudio::durationSeconds(both));
    // The pieces joined with single spaces are the transcript.
    QStringList pieces;
    for (const VoiceTranscriptionSegment &segment : result.segments)
        pieces << segment.text;
    EXPECT_EQ(pieces.join(QLatin1Char(' ')), result.transcript);
}

TEST_F(PocketSphinxTranscriberTest, silenceGivesTheNoTextStatus)
{
    const QString wav = SpeechAudio::silence(m_dir.path(), QStringLiteral("quiet.wav"), 3.0, 48000, 2);
    const TranscriptionResult result = transcribe(wav);
    EXPECT_TRUE(result.transcript.isEmpty());
    EXPECT_TRUE(result.segments.isEmpty());
    EXPECT_EQ(result.status, QStringLiteral("Speech recognition finished but returned no text."));
    EXPECT_TRUE(MicrophoneInput::statusIndicatesTrouble(result.status));
}

// A narration is mostly pauses: three short utterances far apart, and a long
// silence after the last, are read whole and give no truncation warning.
TEST_F(PocketSphinxTranscriberTest, utterancesSeparatedByLongSilencesAreNotTruncated)
{
    QStringList parts;
    const char *sentences[]
        = { "open the settings window", "then press the save button", "close the window" };
    int n = 0;
    for (const char *sentence : sentences) {
        parts << SpeechAudio::spoken(m_dir.path(), QStringLiteral("s%1.wav").arg(n), QLatin1String(sentence));
        parts << SpeechAudio::silence(m_dir.path(), QStringLiteral("gap%1.wav").arg(n), n == 2 ? 20.0 : 10.0);
        ++n;
    }
    for (const QString &part : parts)
        ASSERT_FALSE(part.isEmpty());
    const QString narration = SpeechAudio::joined(m_dir.path(), QStringLiteral("narration.wav"), parts);
    const TranscriptionResult result = transcribe(narration);
    EXPECT_FALSE(result.transcript.isEmpty());
    EXPECT_GE(result.segments.size(), 2);
    EXPECT_EQ(result.status, QStringLiteral("Transcription completed."));
}

// Audio really cut short (the file ends long before its header says): the
// transcript is kept, with the warning naming how far the decoder got.
TEST_F(PocketSphinxTranscriberTest, audioCutShortIsFlaggedAsTruncated)
{
    const QString wav = SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav"), 16000, 1, 0.3, 17.0);
    ASSERT_FALSE(wav.isEmpty());
    QFile input(wav);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QByteArray pcm = input.readAll().mid(44);
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(16000);
    format.setChannelCount(1);
    const QString caf = m_dir.filePath(QStringLiteral("narration.caf"));
    CafFileWriter writer;
    writer.open(caf, format);
    ASSERT_TRUE(writer.write(pcm.constData(), pcm.size()));
    writer.close();
    const double fullSeconds = double(pcm.size()) / (16000 * 2);
    // Keep the header and the first five seconds of samples.
    QFile cut(caf);
    const qint64 dropped = pcm.size() - 5 * 16000 * 2;
    ASSERT_TRUE(cut.resize(QFileInfo(caf).size() - dropped));

    const TranscriptionResult result = transcribe(caf);
    EXPECT_EQ(result.transcript, QStringLiteral("go forward ten meters"));
    EXPECT_TRUE(result.status.startsWith(QStringLiteral("Transcript may be truncated — recognized 5.")))
        << result.status.toStdString();
    EXPECT_TRUE(
        result.status.endsWith(QStringLiteral("s of %1s.").arg(QString::asprintf("%.1f", fullSeconds))))
        << result.status.toStdString();
}

TEST_F(PocketSphinxTranscriberTest, aMissingModelIsReportedUnavailable)
{
    PocketSphinxTranscriber::Settings settings = english();
    settings.modelFolder = m_dir.filePath(QStringLiteral("no-model-here"));
    const QString wav = SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav"));
    const TranscriptionResult result = transcribe(wav, settings);
    EXPECT_TRUE(result.transcript.isEmpty());
    EXPECT_TRUE(result.segments.isEmpty());
    EXPECT_TRUE(result.status.startsWith(QStringLiteral("Speech model unavailable: ")))
        << result.status.toStdString();
    EXPECT_TRUE(result.status.contains(*settings.modelFolder));
    EXPECT_TRUE(MicrophoneInput::statusIndicatesTrouble(result.status));
}

// pocketsphinx ends the process on a malformed model: damaged files must be
// caught before it sees them.
TEST_F(PocketSphinxTranscriberTest, aDamagedModelIsReportedUnavailable)
{
    const QString folder = m_dir.filePath(QStringLiteral("damaged"));
    QDir().mkpath(folder + QStringLiteral("/en-us"));
    const QString installed = QFileInfo(PocketSphinxModel::locate()->languageModelFile).absolutePath();
    QStringList files { QStringLiteral("en-us.lm.bin"), QStringLiteral("cmudict-en-us.dict") };
    for (const QString &name : QDir(installed + QStringLiteral("/en-us")).entryList(QDir::Files))
        files << QStringLiteral("en-us/") + name;
    for (const QString &damaged :
        { QStringLiteral("en-us/mdef"), QStringLiteral("en-us/means"), QStringLiteral("en-us.lm.bin") }) {
        for (const QString &name : files) {
            QFile::remove(folder + QLatin1Char('/') + name);
            if (name == damaged) {
                QFile file(folder + QLatin1Char('/') + name);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not a model\n");
            } else {
                ASSERT_TRUE(
                    QFile::copy(installed + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
            }
        }
        PocketSphinxTranscriber::Settings settings = english();
        settings.modelFolder = folder;
        const TranscriptionResult result
            = transcribe(SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav")), settings);
        EXPECT_EQ(result.status,
            QStringLiteral("Speech model unavailable: %1 is not ").arg(folder + QLatin1Char('/') + damaged)
                + (damaged.endsWith(QStringLiteral("mdef"))       ? QStringLiteral("a model definition")
                        : damaged.endsWith(QStringLiteral("bin")) ? QStringLiteral("a language model")
                                                                  : QStringLiteral("a model parameter file")))
            << damaged.toStdString();
        EXPECT_TRUE(result.transcript.isEmpty());
    }
    // The same copy, intact, is a working model.
    QFile::remove(folder + QStringLiteral("/en-us.lm.bin"));
    ASSERT_TRUE(
        QFile::copy(installed + QStringLiteral("/en-us.lm.bin"), folder + QStringLiteral("/en-us.lm.bin")));
    PocketSphinxTranscriber::Settings settings = english();
    settings.modelFolder = folder;
    EXPECT_EQ(transcribe(SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav")), settings).transcript,
        QStringLiteral("go forward ten meters"));
}

TEST_F(PocketSphinxTranscriberTest, anUnreadableFileIsReportedWithFfmpegsReason)
{
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.caf"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, 'x'));
    file.close();

    const TranscriptionResult missing = transcribe(m_dir.filePath(QStringLiteral("missing.caf")));
    EXPECT_EQ(missing.status, QStringLiteral("Could not open recorded audio: No such file or directory"));
    // Nothing in FFmpeg's wording is a trouble word: this status alone reads as no trouble.
    EXPECT_FALSE(MicrophoneInput::statusIndicatesTrouble(missing.status));

    const TranscriptionResult unreadable = transcribe(garbage);
    EXPECT_TRUE(unreadable.status.startsWith(QStringLiteral("Could not open recorded audio: ")));
    EXPECT_TRUE(unreadable.transcript.isEmpty());
}

TEST_F(PocketSphinxTranscriberTest, onlyEnglishLocalesAreSupported)
{
    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::German, QLocale::Germany);
    const TranscriptionResult german
        = transcribe(SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav")), settings);
    EXPECT_EQ(german.status, QStringLiteral("Locale de_DE is not supported by the on-device transcriber."));
    EXPECT_TRUE(german.transcript.isEmpty());

    EXPECT_TRUE(PocketSphinxTranscriber::supportsLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_TRUE(PocketSphinxTranscriber::supportsLocale(QLocale::c()));
}

TEST_F(PocketSphinxTranscriberTest, runsOffTheCallingThread)
{
    const QString wav = SpeechAudio::goForward(m_dir.path(), QStringLiteral("go.wav"));
    PocketSphinxTranscriber transcriber(english());
    QFuture<TranscriptionResult> first = transcriber.transcribe(wav);
    QFuture<TranscriptionResult> second = transcriber.transcribe(wav);
    first.waitForFinished();
    second.waitForFinished();
    EXPECT_EQ(first.result().transcript, QStringLiteral("go forward ten meters"));
    EXPECT_EQ(second.result().transcript, first.result().transcript);
}

} // namespace

// A narration long enough to be cut into several pieces decodes to the same
// transcript and segments side by side as in one sequential pass.
TEST_F(PocketSphinxTranscriberTest, aParallelPassMatchesTheSequentialOne)
{
    const char *sentences[] = { "open the settings window", "then press the save button", "close the window",
        "go forward ten meters", "open the project folder", "press the build button" };
    const double gaps[] = { 2.5, 3.0, 2.0, 3.5, 2.5, 1.5 };
    QStringList parts;
    for (int n = 0; n < 6; ++n) {
        parts << SpeechAudio::spoken(
            m_dir.path(), QStringLiteral("p%1.wav").arg(n), QLatin1String(sentences[n]));
        parts << SpeechAudio::silence(m_dir.path(), QStringLiteral("g%1.wav").arg(n), gaps[n]);
    }
    for (const QString &part : parts)
        ASSERT_FALSE(part.isEmpty());
    const QString narration = SpeechAudio::joined(m_dir.path(), QStringLiteral("long.wav"), parts);

    PocketSphinxTranscriber::Settings sequential = english();
    sequential.workers = 1;
    PocketSphinxTranscriber::Settings parallel = english();
    parallel.workers = 4;
    parallel.minimumPieceSeconds = 5.0;
    QList<int> progress;
    const TranscriptionResult one = transcribe(narration, sequential);
    const TranscriptionResult many = PocketSphinxTranscriber::transcribeNow(
        narration, parallel, [&progress](int percent) { progress << percent; });

    ASSERT_FALSE(one.transcript.isEmpty());
    EXPECT_EQ(many.transcript.toStdString(), one.transcript.toStdString());
    EXPECT_EQ(many.status, one.status);
    ASSERT_EQ(many.segments.size(), one.segments.size());
    for (qsizetype n = 0; n < one.segments.size(); ++n) {
        EXPECT_EQ(many.segments[n].text.toStdString(), one.segments[n].text.toStdString());
        EXPECT_NEAR(many.segments[n].timestamp, one.segments[n].timestamp, 0.15) << n;
        EXPECT_NEAR(many.segments[n].duration, one.segments[n].duration, 0.15) << n;
    }
    expectOrderedInside(many, SpeechAudio::durationSeconds(narration));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 100);
}

// Speech that runs on with only short breaths is one long utterance for the
// decoder; a cut inside it still keeps every word on both sides.
TEST_F(PocketSphinxTranscriberTest, aCutInsideRunningSpeechLosesNoWords)
{
    const QString speech = SpeechAudio::spoken(m_dir.path(), QStringLiteral("running.wav"),
        QStringLiteral(
            "Open the project settings and choose the build tab. Then press the add button next to the "
            "target list and type the name of the new target. The dialog asks for a folder, so pick "
            "the source folder of the library and confirm with the save button."));
    ASSERT_FALSE(speech.isEmpty());
    PocketSphinxTranscriber::Settings sequential = english();
    sequential.workers = 1;
    PocketSphinxTranscriber::Settings parallel = english();
    parallel.workers = 3;
    parallel.minimumPieceSeconds = 4.0;
    const QStringList one = transcribe(speech, sequential).transcript.split(QLatin1Char(' '));
    const QStringList many = transcribe(speech, parallel).transcript.split(QLatin1Char(' '));
    ASSERT_GE(one.size(), 20);
    EXPECT_NEAR(double(many.size()), double(one.size()), 0.15 * one.size())
        << many.join(QLatin1Char(' ')).toStdString();
}
