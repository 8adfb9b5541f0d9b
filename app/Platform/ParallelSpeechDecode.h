#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/SpeechPiece.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Decodes the pieces of one 16 kHz sample stream side by side: each worker
// thread loads its own pocketsphinx decoder and takes the next piece until none
// is left. Workers start loading their decoders as soon as they are added, so
// the model loads while the audio is still being read. Outcomes come back in
// stream order, timed from the stream's start.
class ParallelSpeechDecode
{
public:
    struct PieceOutcome
    {
        QList<VoiceTranscriptionSegment> segments;
        // How far the decoder read into the piece; the measure of a cut transcript.
        std::size_t decodedSamples = 0;
        // Why the piece stopped short; empty when it was decoded whole.
        QString error;
    };
    using ProgressHandler = std::function<void(int percent)>;

    explicit ParallelSpeechDecode(const PocketSphinxModel &model);
    // Workers that never got pieces are released; all are joined.
    ~ParallelSpeechDecode();
    ParallelSpeechDecode(const ParallelSpeechDecode &) = delete;
    ParallelSpeechDecode &operator=(const ParallelSpeechDecode &) = delete;

    // Starts workers until there are `count`; none once decode() has begun.
    void addWorkers(int count);
    int workerCount() const { return int(m_threads.size()); }

    // Decodes the pieces (at least one worker is added if there is none);
    // onProgress is called on the calling thread with the share of the samples
    // decoded. Call once. Raises TandrelError (pocketsphinx's refusal) when no
    // worker could load the model.
    std::vector<PieceOutcome> decode(const std::vector<int16_t> &samples,
        const std::vector<SpeechPiece> &pieces, const ProgressHandler &onProgress);

    // Audio decoded before a piece, without reporting its words, so that the
    // decoder's running normalisation has settled as it has at that point of a
    // sequential pass.
    static constexpr double kLeadInSeconds = 30.0;

private:
    class Shared;
    std::unique_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};
