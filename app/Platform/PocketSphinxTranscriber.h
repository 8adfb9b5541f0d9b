#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/SpeechTranscriber.h"

#include <QLocale>
#include <QThreadPool>

#include <optional>

// On-device transcription with pocketsphinx and its US English model. The pass
// runs on its own worker threads; the model is looked up for every pass, so
// installing it later needs no restart.
class PocketSphinxTranscriber : public SpeechTranscriber
{
public:
    struct Settings
    {
        // nullopt: PocketSphinxModel::locate() at each pass.
        std::optional<QString> modelFolder;
        QLocale locale = QLocale::system();
    };

    PocketSphinxTranscriber();
    explicit PocketSphinxTranscriber(Settings settings);
    ~PocketSphinxTranscriber() override;

    QFuture<TranscriptionResult> transcribe(const QString &audioPath) override;

    // The whole pass on the calling thread.
    static TranscriptionResult transcribeNow(const QString &audioPath, const Settings &settings);
    // The model is English only; the C locale counts as English.
    static bool supportsLocale(const QLocale &locale);
    // Whether a complete model is installed where the pass will look.
    static bool isModelInstalled();

private:
    Settings m_settings;
    QThreadPool m_pool;
};
