#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct ps_decoder_s;
struct cmd_ln_s;

// One pocketsphinx decoding run over a stream of 16 kHz mono samples. The
// stream is cut into utterances at pauses (pocketsphinx's voice activity
// detector), the way pocketsphinx_continuous does it; each utterance with words
// becomes one timed piece, timed by its first and last word.
class PocketSphinxDecoder
{
public:
    using PieceHandler = std::function<void(const VoiceTranscriptionSegment &piece)>;

    // Loads the model. Raises TandrelError when pocketsphinx refuses it.
    PocketSphinxDecoder(const PocketSphinxModel &model, PieceHandler onPiece);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder &) = delete;
    PocketSphinxDecoder &operator=(const PocketSphinxDecoder &) = delete;

    // Raises TandrelError when pocketsphinx rejects the audio.
    void process(const int16_t *samples, std::size_t count);
    // Ends the last utterance and reports it.
    void finish();

private:
    void processChunk(const int16_t *samples, std::size_t count);
    void endUtterance();

    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    PieceHandler m_onPiece;
    double m_framesPerSecond = 100.0;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
};
