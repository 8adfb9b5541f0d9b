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
        const TranscriptionResult cut
            = PocketSphinxTranscriber::transcribeNow(narration, settings, [&cutAt](int percent) {
                  if (percent >= 20 && cutAt < 0) {
                      cutAt = percent;
                      FinishingYield::request();
                  }
              });
        ASSERT_GE(cutAt, 20) << "the pass never reported a fifth decoded: " << cut.status.toStdString();
        EXPECT_TRUE(cut.status.contains(QStringLiteral("Tandrel was ending"))) << cut.status.toStdString();
        FinishingYield::withdraw();

        const TranscriptionResult whole = PocketSphinxTranscriber::transcribeNow(narration, settings);
        EXPECT_FALSE(whole.status.contains(QStringLiteral("Tandrel was ending")))
            << whole.status.toStdString();
        EXPECT_GT(whole.transcript.size(), cut.transcript.size());
        // The words the cut pass kept are words of the narration, in its order.
        const QStringList kept = cut.transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList all = whole.transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_FALSE(kept.isEmpty()) << "the cut pass kept no words";
        qsizetype next = 0;
        for (const QString &word : kept) {
            next = all.indexOf(word, next);
            if (next < 0)
                break;
            ++next;
        }
        EXPECT_GE(next, 0) << "kept: " << cut.transcript.toStdString()
                           << "\nwhole: " << whole.transcript.toStdString();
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
        bool requested = false;
        const TranscriptionResult cut
            = PocketSphinxTranscriber::transcribeNow(narration, settings, [&](int percent) {
                  if (percent >= cutPercent && !requested) {
                      requested = true;
                      FinishingYield::request();
                  }
              });
        FinishingYield::withdraw();
        if (!cut.status.contains(QStringLiteral("Tandrel was ending")))
            continue; // the pass ended before the cut came
        const QStringList kept = cut.transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        cutsWithWords += kept.isEmpty() ? 0 : 1;
        qsizetype next = 0;
        for (const QString &word : kept) {
            next = all.indexOf(word, next);
            if (next < 0)
                break;
            ++next;
        }
        EXPECT_GE(next, 0) << "kept: " << cut.transcript.toStdString()
                           << "\nwhole: " << whole.transcript.toStdString();
    }
    EXPECT_GE(cutsWithWords, 3) << "too few cuts fell inside the speech";
}
