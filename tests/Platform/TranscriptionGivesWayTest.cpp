#include "Core/FinishingYield.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Support/SpeechAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace SpeechAudio = tandrel::test::SpeechAudio;

struct YieldWithdrawn
{
    ~YieldWithdrawn() { FinishingYield::withdraw(); }
};

// The narration transcribed with an end that cannot wait asked for once the
// pass reports `percent` decoded; the end is called off again after it.
TranscriptionResult transcribedWithAnEndAt(
    const QString &narration, const PocketSphinxTranscriber::Settings &settings, int percent, int *cutAt)
{
    *cutAt = -1;
    const TranscriptionResult cut
        = PocketSphinxTranscriber::transcribeNow(narration, settings, [percent, cutAt](int reported) {
              if (reported >= percent && *cutAt < 0) {
                  *cutAt = reported;
                  FinishingYield::request();
              }
          });
    FinishingYield::withdraw();
    return cut;
}

// Whether every word kept is a word of the whole, in its order.
::testing::AssertionResult keptInOrder(const QString &kept, const QString &whole)
{
    const QStringList all = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype next = 0;
    for (const QString &word : kept.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        next = all.indexOf(word, next);
        if (next < 0)
            return ::testing::AssertionFailure()
                << "kept: " << kept.toStdString() << "\nwhole: " << whole.toStdString();
        ++next;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// An end that cannot wait comes while a long narration is transcribed: the pass
// stops within a block, keeps the words it has and says why it is incomplete;
// once the end is called off, the same narration transcribes whole. For one
// decoder and for several side by side.
TEST(SignalDuringFinishingTranscription, ThePassGivesWayAndKeepsWhatItHas)
{
    if (!PocketSphinxTranscriber::isModelInstalled())
        FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    YieldWithdrawn withdrawn;
    QTemporaryDir dir;
    QStringList parts;
    const char *sentences[] = { "open the settings window", "then press the save button",
        "go forward ten meters", "open the project folder" };
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 4; ++n) {
            parts << SpeechAudio::spoken(
                dir.path(), QStringLiteral("p%1-%2.wav").arg(round).arg(n), QLatin1String(sentences[n]));
            parts << SpeechAudio::silence(dir.path(), QStringLiteral("g%1-%2.wav").arg(round).arg(n), 1.5);
        }
    }
    for (const QString &part : parts)
        ASSERT_FALSE(part.isEmpty());
    const QString narration = SpeechAudio::joined(dir.path(), QStringLiteral("long.wav"), parts);

    for (const int workers : { 1, 3 }) {
        SCOPED_TRACE(workers);
        PocketSphinxTranscriber::Settings settings;
        settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        settings.workers = workers;
        settings.minimumPieceSeconds = 5.0;
        // The end comes once the pass has decoded a fifth of the narration:
        // the first sentence (a tenth of it) and more are behind it. The first
        // report (0 %) comes before a single sample is decoded, where there is
        // nothing yet to keep.
        int cutAt = -1;
        const TranscriptionResult cut = transcribedWithAnEndAt(narration, settings, 20, &cutAt);
        ASSERT_GE(cutAt, 20) << "the pass never reported a fifth decoded: " << cut.status.toStdString();
        EXPECT_TRUE(cut.status.contains(QStringLiteral("Tandrel was ending"))) << cut.status.toStdString();

        const TranscriptionResult whole = PocketSphinxTranscriber::transcribeNow(narration, settings);
        EXPECT_FALSE(whole.status.contains(QStringLiteral("Tandrel was ending")))
            << whole.status.toStdString();
        EXPECT_GT(whole.transcript.size(), cut.transcript.size());
        // The words the cut pass kept are words of the narration, in its order.
        EXPECT_FALSE(cut.transcript.trimmed().isEmpty()) << "the cut pass kept no words";
        EXPECT_TRUE(keptInOrder(cut.transcript, whole.transcript));
    }
}

// The end falls inside a word (speech without pauses, cut at several points):
// half a word decodes as a word that was never said, so the pass keeps none
// of it. Every word it keeps is a word of the whole narration, in its order.
TEST(SignalDuringFinishingTranscription, ACutInsideAWordKeepsNoHalfOfIt)
{
    if (!PocketSphinxTranscriber::isModelInstalled())
        FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    YieldWithdrawn withdrawn;
    QTemporaryDir dir;
    const QString narration = SpeechAudio::spoken(dir.path(), QStringLiteral("unbroken.wav"),
        QStringLiteral("the refrigerator temperature photographer university extraordinary laboratory "
                       "independent international communication administration"));
    ASSERT_FALSE(narration.isEmpty());
    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    settings.workers = 1;
    settings.minimumPieceSeconds = 5.0;
    const TranscriptionResult whole = PocketSphinxTranscriber::transcribeNow(narration, settings);
    const QStringList all = whole.transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(all.size(), 6) << whole.transcript.toStdString();
    int cutsWithWords = 0;
    for (const int cutPercent : { 25, 35, 45, 55, 65, 75, 85 }) {
        SCOPED_TRACE(cutPercent);
        int cutAt = -1;
        const TranscriptionResult cut = transcribedWithAnEndAt(narration, settings, cutPercent, &cutAt);
        if (!cut.status.contains(QStringLiteral("Tandrel was ending")))
            continue; // the pass ended before the cut came
        cutsWithWords += cut.transcript.trimmed().isEmpty() ? 0 : 1;
        EXPECT_TRUE(keptInOrder(cut.transcript, whole.transcript));
    }
    EXPECT_GE(cutsWithWords, 3) << "too few cuts fell inside the speech";
}
