#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/SpeechTranscriber.h"

#include <QLocale>
#include <QThreadPool>

#include <functional>
#include <optional>

// On-device transcription with pocketsphinx and its US English model. The pass
// runs on its own worker threads; its future reports progress in percent; the model is looked up for every
// pass, so installing it later needs no restart.
class PocketSphinxTranscriber : public SpeechTranscriber
{
public:
    struct Settings
    {
        // nullopt: PocketSphinxModel::locate() at each pass.
        std::optional<QString> modelFolder;
        QLocale locale = QLocale::system();
        // Decoders run side by side, one per worker; 0: one per core, at most kMostDefaultWorkers.
        int workers = 0;
        // Pieces are cut at silences, each about 1 / (2 x workers) of the audio
        // still ahead and at least this long, so they shrink toward the end.
        double minimumPieceSeconds = 20.0;
    };
    using ProgressHandler = std::function<void(int percent)>;
    static constexpr int kMostDefaultWorkers = 8;

    PocketSphinxTranscriber();
    explicit PocketSphinxTranscriber(Settings settings);
    ~PocketSphinxTranscriber() override;

    QFuture<TranscriptionResult> transcribe(const QString &audioPath) override;

    // The whole pass, its decoders on worker threads of its own; onProgress is
    // called on the calling thread with the share of the audio decoded.
    static TranscriptionResult transcribeNow(
        const QString &audioPath, const Settings &settings, const ProgressHandler &onProgress = {});
    // The model is English only; the C locale counts as English.
    static bool supportsLocale(const QLocale &locale);
    // Whether a complete model is installed where the pass will look.
    static bool isModelInstalled();

private:
    Settings m_settings;
    QThreadPool m_pool;
};
