#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/SpeechPiece.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Decodes the pieces of one 16 kHz sample stream side by side: each worker
// thread loads its own pocketsphinx decoder and takes the next piece until none
// is left. Outcomes come back in stream order, timed from the stream's start.
namespace ParallelSpeechDecode {

struct PieceOutcome
{
    QList<VoiceTranscriptionSegment> segments;
    // How far the decoder read into the piece; the measure of a cut transcript.
    std::size_t decodedSamples = 0;
    // Why the piece stopped short; empty when it was decoded whole.
    QString error;
};

using ProgressHandler = std::function<void(int percent)>;

// Raises TandrelError (pocketsphinx's refusal) when no worker could load the model.
std::vector<PieceOutcome> decode(const PocketSphinxModel &model, const std::vector<int16_t> &samples,
    const std::vector<SpeechPiece> &pieces, int workers, const ProgressHandler &onProgress);

} // namespace ParallelSpeechDecode
