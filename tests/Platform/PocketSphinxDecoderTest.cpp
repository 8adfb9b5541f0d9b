#include "Platform/PocketSphinxDecoder.h"
#include "Platform/ParallelSpeechDecode.h"
#include "Platform/SpeechAudioReader.h"
#include "Support/SpeechAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

namespace SpeechAudio = tandrel::test::SpeechAudio;

std::vector<int16_t> samplesOf(const QString &path)
{
    std::vector<int16_t> samples;
    SpeechAudioReader reader(path);
    reader.readAll([&samples](const int16_t *chunk, std::size_t count) {
        samples.insert(samples.end(), chunk, chunk + count);
    });
    return samples;
}

class PocketSphinxDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_model = PocketSphinxModel::locate();
        if (!m_model)
            FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    }
    std::optional<PocketSphinxModel> m_model;
    QTemporaryDir m_dir;
};

// A decoder that only settled on the first sentences reports the last one as a
// decoder that heard everything does: same words, same stream times.
TEST_F(PocketSphinxDecoderTest, settledAudioReportsNothingAndWhatFollowsMatchesAFullPass)
{
    const QStringList parts { SpeechAudio::spoken(m_dir.path(), QStringLiteral("a.wav"),
                                  QStringLiteral("open the project settings and choose the build tab")),
        SpeechAudio::silence(m_dir.path(), QStringLiteral("g1.wav"), 1.5),
        SpeechAudio::spoken(
            m_dir.path(), QStringLiteral("b.wav"), QStringLiteral("then press the save button")),
        SpeechAudio::silence(m_dir.path(), QStringLiteral("g2.wav"), 1.5),
        SpeechAudio::spoken(m_dir.path(), QStringLiteral("c.wav"), QStringLiteral("close the window")) };
    for (const QString &part : parts)
        ASSERT_FALSE(part.isEmpty());
    const std::vector<int16_t> samples
        = samplesOf(SpeechAudio::joined(m_dir.path(), QStringLiteral("all.wav"), parts));
    double cutSeconds = 0;
    for (qsizetype n = 0; n < 4; ++n)
        cutSeconds += SpeechAudio::durationSeconds(parts[n]);
    const auto cut = static_cast<std::size_t>(cutSeconds * SpeechAudioReader::kSampleRate);
    ASSERT_LT(cut, samples.size());

    QList<VoiceTranscriptionSegment> full;
    PocketSphinxDecoder hearsAll(
        *m_model, [&full](const VoiceTranscriptionSegment &piece) { full << piece; });
    hearsAll.process(samples.data(), samples.size());
    hearsAll.finish();

    QList<VoiceTranscriptionSegment> settled;
    PocketSphinxDecoder settles(
        *m_model, [&settled](const VoiceTranscriptionSegment &piece) { settled << piece; });
    settles.settle(samples.data(), cut);
    EXPECT_TRUE(settled.isEmpty());
    settles.process(samples.data() + cut, samples.size() - cut);
    settles.finish();

    ASSERT_GE(full.size(), 2);
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0].text.toStdString(), full.last().text.toStdString());
    EXPECT_NEAR(settled[0].timestamp, full.last().timestamp, 0.05);
    EXPECT_NEAR(settled[0].duration, full.last().duration, 0.05);
    EXPECT_GT(settled[0].timestamp, cutSeconds);
}

// Workers load their decoders before there is work; a crew dropped before it
// is handed any (an exception while the audio is read) lets them go.
TEST_F(PocketSphinxDecoderTest, workersThatNeverGetPiecesAreReleased)
{
    auto crew = std::make_unique<ParallelSpeechDecode>(*m_model);
    crew->addWorkers(3);
    EXPECT_EQ(crew->workerCount(), 3);
    crew.reset();
}

} // namespace
