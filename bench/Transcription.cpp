// Real-time factor of on-device transcription of one minute of speech, next to
// pocketsphinx_continuous decoding the same file in the same run. The ratio
// counter is ours over theirs: what our reading, resampling and piece-making
// add to pocketsphinx itself (goal: at most 1.05).
#include "Platform/PocketSphinxModel.h"
#include "Platform/PocketSphinxTranscriber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr double kSpeechSeconds = 60.0;

const char *const kText
    = "Open the project settings and choose the build tab. Then press the add button next to the target list "
      "and type the name of the new target. The dialog asks for a folder, so pick the source folder of the "
      "library and confirm with the save button. Now go back to the main window, select the new target and "
      "start the build from the toolbar. When the build has finished, open the output panel and read the "
      "warnings one by one. Most of them come from old code in the network layer, which we will clean up "
      "next week. After that, run the unit tests from the test menu and wait until every test is green. "
      "If a test fails, click on it to open the source file at the failing line, fix the problem and run "
      "the tests again. Finally commit the change with a short message and push it to the shared branch so "
      "that the rest of the team can pick it up in the morning.";

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// flite's speech, repeated and cut to exactly one minute of 16 kHz mono.
QString makeSpeech(const QTemporaryDir &dir)
{
    const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
    const QString minute = dir.filePath(QStringLiteral("minute.wav"));
    if (!run(QStringLiteral("flite"),
            { QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                QString::fromUtf8(kText), QStringLiteral("-o"), spoken }))
        return {};
    if (!run(QStringLiteral("sox"),
            { spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), minute,
                QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.7"), QStringLiteral("repeat"),
                QStringLiteral("3"), QStringLiteral("trim"), QStringLiteral("0"),
                QString::number(kSpeechSeconds) }))
        return {};
    return minute;
}

double ourSeconds(const QString &wav, const PocketSphinxTranscriber::Settings &settings, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    const TranscriptionResult result = PocketSphinxTranscriber::transcribeNow(wav, settings);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = !result.transcript.isEmpty();
    benchmark::DoNotOptimize(result.transcript);
    return seconds;
}

double continuousSeconds(const QString &wav, const PocketSphinxModel &model, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = run(QStringLiteral("pocketsphinx_continuous"),
        { QStringLiteral("-infile"), wav, QStringLiteral("-hmm"), model.acousticModelDir,
            QStringLiteral("-lm"), model.languageModelFile, QStringLiteral("-dict"), model.dictionaryFile,
            QStringLiteral("-logfn"), QStringLiteral("/dev/null") });
    return timer.nsecsElapsed() / 1e9;
}

void BM_TranscribeOneMinuteAgainstPocketsphinxContinuous(benchmark::State &state)
{
    const std::optional<PocketSphinxModel> model = PocketSphinxModel::locate();
    if (!model) {
        state.SkipWithError("pocketsphinx-en-us is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString wav = makeSpeech(dir);
    if (wav.isEmpty()) {
        state.SkipWithError("could not make the speech file (flite, sox)");
        return;
    }
    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    settings.modelFolder = QFileInfo(model->languageModelFile).absolutePath();

    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        bool oursOk = false;
        bool theirsOk = false;
        // Alternate so that both see the same machine load.
        const double oneOurs = ourSeconds(wav, settings, &oursOk);
        const double oneTheirs = continuousSeconds(wav, *model, &theirsOk);
        if (!oursOk || !theirsOk) {
            state.SkipWithError(
                oursOk ? "pocketsphinx_continuous failed" : "our transcription found no words");
            return;
        }
        state.SetIterationTime(oneOurs);
        ours += oneOurs;
        theirs += oneTheirs;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_rtf"] = ours / iterations / kSpeechSeconds;
    state.counters["continuous_rtf"] = theirs / iterations / kSpeechSeconds;
    state.counters["ratio"] = ours / theirs;
}

BENCHMARK(BM_TranscribeOneMinuteAgainstPocketsphinxContinuous)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
