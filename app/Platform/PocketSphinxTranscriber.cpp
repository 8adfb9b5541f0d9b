#include "Platform/PocketSphinxTranscriber.h"

#include "Platform/PocketSphinxDecoder.h"
#include "Platform/SpeechAudioReader.h"
#include "Platform/TranscriptionStatus.h"
#include "Session/TandrelError.h"
#include "Session/TandrelLog.h"

#include <QtConcurrent/QtConcurrentRun>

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
        &m_pool, [audioPath, settings = m_settings] { return transcribeNow(audioPath, settings); });
}

bool PocketSphinxTranscriber::supportsLocale(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

bool PocketSphinxTranscriber::isModelInstalled()
{
    return PocketSphinxModel::locate().has_value();
}

TranscriptionResult PocketSphinxTranscriber::transcribeNow(const QString &audioPath, const Settings &settings)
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

    PieceCollector collector;
    std::unique_ptr<PocketSphinxDecoder> decoder;
    try {
        decoder = std::make_unique<PocketSphinxDecoder>(
            *model, [&collector](const VoiceTranscriptionSegment &piece) { collector.add(piece); });
    } catch (const TandrelError &error) {
        return emptyResult(TranscriptionStatus::modelUnavailable(error.description()));
    }

    std::unique_ptr<SpeechAudioReader> reader;
    try {
        reader = std::make_unique<SpeechAudioReader>(audioPath);
    } catch (const TandrelError &error) {
        return emptyResult(TranscriptionStatus::couldNotOpenAudio(error.description()));
    }

    // How far the decoder got: the measure of a cut transcript, pauses included.
    std::size_t decodedSamples = 0;
    try {
        reader->readAll([&decoder, &decodedSamples](const int16_t *samples, std::size_t count) {
            decoder->process(samples, count);
            decodedSamples += count;
        });
        decoder->finish();
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("transcription analyzer failed: ") + error.description());
        // Keep what the utterance in progress already holds.
        try {
            decoder->finish();
        } catch (const TandrelError &) {
        }
        if (!collector.text.isEmpty())
            return TranscriptionResult { collector.text, TranscriptionStatus::incomplete(error.description()),
                collector.segments };
        return emptyResult(TranscriptionStatus::failed(error.description()));
    }

    if (collector.text.isEmpty())
        return emptyResult(TranscriptionStatus::noText());
    const double decodedSeconds = double(decodedSamples) / SpeechAudioReader::kSampleRate;
    return TranscriptionResult { collector.text,
        TranscriptionStatus::afterCompletePass(collector.text, decodedSeconds, reader->durationSeconds()),
        collector.segments };
}
