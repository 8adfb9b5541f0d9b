#include "Platform/TranscriptionStatus.h"
#include "Platform/MicrophoneInput.h"
#include "Platform/TranscriptSidecar.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct StatusCase
{
    const char *name;
    double audioSeconds;
    double decodedSeconds;
    QString expected;
};

void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.name;
}

class TranscriptionStatusAfterPass : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(TranscriptionStatusAfterPass, choosesTheStatus)
{
    const StatusCase &c = GetParam();
    EXPECT_EQ(TranscriptionStatus::afterCompletePass(
                  QStringLiteral("some words"), c.decodedSeconds, c.audioSeconds),
        c.expected);
}

const QString kCompleted = QStringLiteral("Transcription completed.");

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptionStatusAfterPass,
    ::testing::Values(StatusCase { "shortAudioIsNeverTruncated", 4.0, 0.5, kCompleted },
        StatusCase { "decodingStoppedAtHalfIsTruncated", 60.0, 30.0,
            QStringLiteral("Transcript may be truncated — recognized 30.0s of 60.0s.") },
        StatusCase { "decodedToExactlySeventyPercentIsComplete", 60.0, 42.0, kCompleted },
        // Speech only at the start, then silence: the decoder still read it all.
        StatusCase { "readToTheEndIsCompleteWhateverWasSaid", 49.6, 49.6, kCompleted }),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(TranscriptionStatus, anEmptyTranscriptIsNoText)
{
    EXPECT_EQ(TranscriptionStatus::afterCompletePass(QString(), 60.0, 60.0),
        QStringLiteral("Speech recognition finished but returned no text."));
}

TEST(TranscriptionStatus, troubleIsFoundWhateverTheCase)
{
    struct
    {
        QString status;
        bool trouble;
    } cases[] = {
        { TranscriptionStatus::completed(), false },
        { TranscriptionStatus::noText(), true },
        { TranscriptionStatus::modelUnavailable(QStringLiteral("x")), true },
        { TranscriptionStatus::localeNotSupported(QStringLiteral("de_DE")), true },
        { TranscriptionStatus::incomplete(QStringLiteral("x")), true },
        { TranscriptionStatus::failed(QStringLiteral("x")), true },
        { TranscriptionStatus::couldNotOpenAudio(QStringLiteral("Permission denied")), false },
        { TranscriptionStatus::couldNotOpenAudio(QStringLiteral("decoder FAILED")), true },
        { TranscriptionStatus::afterCompletePass(QStringLiteral("a"), 1.0, 60), true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MicrophoneInput::statusIndicatesTrouble(c.status), c.trouble) << c.status.toStdString();
}

TEST(TranscriptSidecar, choosesItsFormFromTranscriptAndStatus)
{
    EXPECT_EQ(TranscriptSidecar::text({ QString(), TranscriptionStatus::noText(), {} }),
        QStringLiteral("(audio only - no transcript)\n\nSpeech recognition finished but returned no text."));
    // An empty transcript decides before the trouble test.
    EXPECT_EQ(TranscriptSidecar::text({ QString(), TranscriptionStatus::completed(), {} }),
        QStringLiteral("(audio only - no transcript)\n\nTranscription completed."));
    EXPECT_EQ(TranscriptSidecar::text(
                  { QStringLiteral("go forward"), TranscriptionStatus::incomplete(QStringLiteral("x")), {} }),
        QStringLiteral("go forward\n\n---\nStatus: Speech recognition incomplete: x"));
    EXPECT_EQ(TranscriptSidecar::text({ QStringLiteral("go forward"), TranscriptionStatus::completed(), {} }),
        QStringLiteral("go forward"));
}

TEST(TranscriptSidecar, sitsBesideTheAudioWithoutATrailingNewline)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("note-001.caf"));
    EXPECT_EQ(TranscriptSidecar::pathFor(audio), dir.filePath(QStringLiteral("note-001.txt")));
    EXPECT_EQ(TranscriptSidecar::pathFor(dir.filePath(QStringLiteral("a.b.caf"))),
        dir.filePath(QStringLiteral("a.b.txt")));

    TranscriptSidecar::write(audio, { QStringLiteral("héllo"), TranscriptionStatus::completed(), {} });
    QFile file(dir.filePath(QStringLiteral("note-001.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral("héllo").toUtf8());

    // A folder that is gone: nothing written, nothing thrown.
    TranscriptSidecar::write(
        dir.filePath(QStringLiteral("gone/x.caf")), { QStringLiteral("a"), QString(), {} });
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone/x.txt"))));
}

} // namespace
