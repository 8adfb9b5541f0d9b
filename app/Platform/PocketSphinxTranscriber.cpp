#include "Platform/PocketSphinxTranscriber.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/ParallelSpeechDecode.h"
#include "Platform/SilenceSplitter.h"
#include "Platform/SpeechAudio.h"
#include "Platform/TranscriptionStatus.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

TranscriptionResult emptyResult(const QString &status)
{
    return TranscriptionResult { QString(), status, {} };
}

// Gathers the recognized pieces in arrival order, as the transcript's text
// and its timed segments.
struct PieceCollector
{
    QString text;
    QList<VoiceTranscriptionSegment> segments;

    void add(const VoiceTranscriptionSegment &piece)
    {
        const QString trimmed = piece.text.trimmed();
        if (trimmed.isEmpty())
            return;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += trimmed;
        segments.append(VoiceTranscriptionSegment { piece.timestamp, piece.duration, trimmed });
    }
};

} // namespace

PocketSphinxTranscriber::PocketSphinxTranscriber()
    : PocketSphinxTranscriber(Settings {})
{
}

PocketSphinxTranscriber::PocketSphinxTranscriber(Settings settings)
    : m_settings(std::move(settings))
{
    // Narration and a voice note may be transcribed side by side, never more.
    m_pool.setMaxThreadCount(2);
}

PocketSphinxTranscriber::~PocketSphinxTranscriber()
{
    m_pool.waitForDone();
}

QFuture<TranscriptionResult> PocketSphinxTranscriber::transcribe(const QString &audioPath)
{
    return QtConcurrent::run(
        &m_pool, [audioPath, settings = m_settings](QPromise<TranscriptionResult> &promise) {
            promise.setProgressRange(0, 100);
            promise.addResult(transcribeNow(
                audioPath, settings, [&promise](int percent) { promise.setProgressValue(percent); }));
        });
}

bool PocketSphinxTranscriber::supportsLocale(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

bool PocketSphinxTranscriber::isModelInstalled()
{
    return PocketSphinxModel::locate().has_value();
}

TranscriptionResult PocketSphinxTranscriber::transcribeNow(
    const QString &audioPath, const Settings &settings, const ProgressHandler &onProgress)
{
    if (!supportsLocale(settings.locale))
        return emptyResult(TranscriptionStatus::localeNotSupported(settings.locale.name()));

    const std::optional<PocketSphinxModel> model = settings.modelFolder
        ? PocketSphinxModel::inFolder(*settings.modelFolder)
        : PocketSphinxModel::locate();
    if (!model) {
        const QString where = settings.modelFolder
            ? *settings.modelFolder
            : PocketSphinxModel::searchFolders().join(QStringLiteral(", "));
        return emptyResult(TranscriptionStatus::modelUnavailable(
            QStringLiteral("the US English pocketsphinx model is not installed (looked in %1)").arg(where)));
    }

    if (const QString damage = model->damage(); !damage.isEmpty())
        return emptyResult(TranscriptionStatus::modelUnavailable(damage));

    // Each worker holds its own model (about 90 MB while the pass runs), hence the cap.
    const int workers = settings.workers > 0
        ? settings.workers
        : std::clamp(QThread::idealThreadCount(), 1, PocketSphinxTranscriber::kMostDefaultWorkers);
    const auto minimumPiece
        = static_cast<std::size_t>(settings.minimumPieceSeconds * SpeechAudio::kSampleRate);
    // Each piece is a share of what is left, so the pieces shrink toward the
    // end and the workers finish together.
    const auto pieceTarget = [minimumPiece, workers](std::size_t remaining) {
        return std::max(minimumPiece, remaining / (2 * std::size_t(workers)));
    };

    // The whole narration is held at 16 kHz (about 115 MB an hour) so that its
    // pieces can be decoded side by side; it is freed with the pass.
    std::vector<int16_t> samples;
    double durationSeconds = 0;
    QString readError;
    std::optional<ParallelSpeechDecode> crew;
    try {
        const std::unique_ptr<SpeechAudio> reader = MediaModuleLoader::require().openSpeechAudio(audioPath);
        crew.emplace(*model);
        // The decoders load while the audio is read, as many as the declared length has pieces for.
        const double declared = reader->durationSeconds();
        if (workers > 1 && settings.minimumPieceSeconds > 0)
            crew->addWorkers(std::min<int>(workers, int(declared / settings.minimumPieceSeconds)));
        try {
            reader->readAll([&samples](const int16_t *chunk, std::size_t count) {
                samples.insert(samples.end(), chunk, chunk + count);
            });
        } catch (const TandrelError &error) {
            readError = error.description();
        }
        durationSeconds = reader->durationSeconds();
    } catch (const TandrelError &error) {
        return emptyResult(TranscriptionStatus::couldNotOpenAudio(error.description()));
    }

    const std::vector<SpeechPiece> pieces = workers == 1
        ? std::vector<SpeechPiece> { { 0, samples.size() } }
        : SilenceSplitter::split(samples.data(), samples.size(), pieceTarget, SpeechAudio::kSampleRate);
    crew->addWorkers(std::min<int>(workers, int(pieces.size())));

    std::vector<ParallelSpeechDecode::PieceOutcome> outcomes;
    try {
        outcomes = crew->decode(samples, pieces, onProgress);
    } catch (const TandrelError &error) {
        return emptyResult(TranscriptionStatus::modelUnavailable(error.description()));
    }
    crew.reset();
    samples = {};

    // Pieces join in stream order; a piece that stopped short ends the transcript there.
    PieceCollector collector;
    std::size_t decodedSamples = 0;
    QString failure = readError;
    for (const ParallelSpeechDecode::PieceOutcome &outcome : outcomes) {
        for (const VoiceTranscriptionSegment &segment : outcome.segments)
            collector.add(segment);
        decodedSamples += outcome.decodedSamples;
        if (!outcome.error.isEmpty()) {
            failure = outcome.error;
            break;
        }
    }
    if (!failure.isEmpty()) {
        TandrelLog::line(QStringLiteral("transcription analyzer failed: ") + failure);
        if (!collector.text.isEmpty())
            return TranscriptionResult { collector.text, TranscriptionStatus::incomplete(failure),
                collector.segments };
        return emptyResult(TranscriptionStatus::failed(failure));
    }

    if (collector.text.isEmpty())
        return emptyResult(TranscriptionStatus::noText());
    const double decodedSeconds = double(decodedSamples) / SpeechAudio::kSampleRate;
    return TranscriptionResult { collector.text,
        TranscriptionStatus::afterCompletePass(collector.text, decodedSeconds, durationSeconds),
        collector.segments };
}
