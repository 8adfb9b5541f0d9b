// Real-time factor of on-device transcription of one minute of speech, next to
// pocketsphinx_continuous decoding the same file in the same run. The ratio
// counter is ours over theirs: what our reading, resampling and piece-making
// add to pocketsphinx itself (goal: at most 1.05).
// Then a long narration (an hour; TANDREL_BENCH_NARRATION_MINUTES to change it)
// decoded in parallel on four workers (TANDREL_BENCH_WORKERS) against
// pocketsphinx_continuous: speedup (goal at least 3) and both word error rates
// (goal: ours no worse by more than a point). Beside them: both tools' CPU
// seconds, how busy our workers were, the serial parts timed alone (reading
// the narration, loading one decoder) and the machine's load average before
// and after, since the machine may be shared.
#include "Platform/PocketSphinxDecoder.h"
#include "Platform/PocketSphinxModel.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/ProcessHeap.h"
#include "Platform/SpeechAudioReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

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
    // clock: a tool the bench names, its end the state waited for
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
    // One decoder, as pocketsphinx_continuous has: the ratio is our overhead.
    settings.workers = 1;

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

QStringList words(const QString &text)
{
    QString plain = text.toLower();
    for (QChar &c : plain)
        if (!c.isLetter() && c != QLatin1Char('\''))
            c = QLatin1Char(' ');
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Word error rate of a hypothesis against a reference, in percent.
double wordErrorRate(const QStringList &reference, const QStringList &hypothesis)
{
    std::vector<int> previous(hypothesis.size() + 1);
    std::vector<int> current(hypothesis.size() + 1);
    for (qsizetype j = 0; j <= hypothesis.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j)
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1,
                previous[j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1) });
        std::swap(previous, current);
    }
    return reference.isEmpty() ? 0 : 100.0 * previous[hypothesis.size()] / reference.size();
}

// CPU seconds used so far by this process (RUSAGE_SELF) or its waited-for children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The machine's one-minute load average: what else was running.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

void BM_TranscribeLongNarrationOnFourCores(benchmark::State &state)
{
    const std::optional<PocketSphinxModel> model = PocketSphinxModel::locate();
    if (!model) {
        state.SkipWithError("pocketsphinx-en-us is not installed");
        return;
    }
    bool minutesOk = false;
    double minutes = qEnvironmentVariable("TANDREL_BENCH_NARRATION_MINUTES").toDouble(&minutesOk);
    if (!minutesOk || minutes <= 0)
        minutes = 60;
    QTemporaryDir dir;
    const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
    const QString padded = dir.filePath(QStringLiteral("padded.wav"));
    const QString narration = dir.filePath(QStringLiteral("narration.wav"));
    // Each sentence of the text is said with pauses of a narration around it.
    if (!run(QStringLiteral("flite"),
            { QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                QString::fromUtf8(kText), QStringLiteral("-o"), spoken })
        || !run(QStringLiteral("sox"),
            { spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), padded,
                QStringLiteral("pad"), QStringLiteral("1.0"), QStringLiteral("3.0") })) {
        state.SkipWithError("could not make the speech file (flite, sox)");
        return;
    }
    const double copySeconds = QFileInfo(padded).size() / 32000.0;
    const int copies = std::max(1, int(std::ceil(minutes * 60 / copySeconds)));
    if (!run(QStringLiteral("sox"),
            { padded, narration, QStringLiteral("repeat"), QString::number(copies - 1) })) {
        state.SkipWithError("could not repeat the speech (sox)");
        return;
    }
    QStringList reference;
    for (int n = 0; n < copies; ++n)
        reference += words(QString::fromUtf8(kText));

    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    settings.modelFolder = QFileInfo(model->languageModelFile).absolutePath();
    bool workersOk = false;
    const int workers = qEnvironmentVariable("TANDREL_BENCH_WORKERS").toInt(&workersOk);
    settings.workers = workersOk && workers > 0 ? workers : 4;
    // The parts that do not run side by side, timed alone: reading the whole
    // narration into samples, and loading one decoder.
    QElapsedTimer partTimer;
    partTimer.start();
    std::size_t readSamples = 0;
    SpeechAudioReader(narration).readAll(
        [&readSamples](const int16_t *, std::size_t count) { readSamples += count; });
    const double readSeconds = partTimer.nsecsElapsed() / 1e9;
    partTimer.restart();
    PocketSphinxDecoder(*model, [](const VoiceTranscriptionSegment &) {});
    const double loadSeconds = partTimer.nsecsElapsed() / 1e9;
    benchmark::DoNotOptimize(readSamples);
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const TranscriptionResult ours = PocketSphinxTranscriber::transcribeNow(narration, settings);
        const double oursCpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double oursSeconds = timer.nsecsElapsed() / 1e9;

        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        timer.restart();
        QProcess continuous;
        continuous.setStandardInputFile(QProcess::nullDevice());
        continuous.setStandardErrorFile(QProcess::nullDevice());
        // clock: the recogniser compared against, its end the state waited for
        continuous.start(QStringLiteral("pocketsphinx_continuous"),
            { QStringLiteral("-infile"), narration, QStringLiteral("-hmm"), model->acousticModelDir,
                QStringLiteral("-lm"), model->languageModelFile, QStringLiteral("-dict"),
                model->dictionaryFile, QStringLiteral("-logfn"), QStringLiteral("/dev/null") });
        if (!continuous.waitForFinished(-1) || continuous.exitCode() != 0 || ours.transcript.isEmpty()) {
            state.SkipWithError("a decoder failed");
            return;
        }
        const double theirsSeconds = timer.nsecsElapsed() / 1e9;
        const double theirsCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        const QString theirs = QString::fromUtf8(continuous.readAllStandardOutput());
        state.SetIterationTime(oursSeconds);
        state.counters["audio_minutes"] = copies * copySeconds / 60;
        state.counters["workers"] = settings.workers;
        state.counters["ours_s"] = oursSeconds;
        state.counters["continuous_s"] = theirsSeconds;
        state.counters["speedup"] = theirsSeconds / oursSeconds;
        // CPU time is what the machine's other load does not change much: ours
        // over theirs is the work the pieces' lead-ins and model loads add.
        state.counters["ours_cpu_s"] = oursCpuSeconds;
        state.counters["continuous_cpu_s"] = theirsCpuSeconds;
        // How busy the workers were over our wall time (the serial reading,
        // loading and an uneven tail lower it).
        state.counters["workers_busy_pct"] = 100 * oursCpuSeconds / (settings.workers * oursSeconds);
        state.counters["cores"] = QThread::idealThreadCount();
        state.counters["read_s"] = readSeconds;
        state.counters["decoder_load_s"] = loadSeconds;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
        state.counters["ours_wer_pct"] = wordErrorRate(reference, words(ours.transcript));
        state.counters["continuous_wer_pct"] = wordErrorRate(reference, words(theirs));
    }
}

BENCHMARK(BM_TranscribeLongNarrationOnFourCores)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::configure(); // as Tandrel's own start-up does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
