#pragma once

#include "Platform/PocketSphinxModel.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <QByteArray>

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
    // Ends an utterance the audio was cut in: a word the cut fell inside
    // decodes as one or more words never said, so every word that ends within
    // `uncertainSeconds` of the cut is left out.
    void finishCut(double uncertainSeconds);
    // Feeds audio only so that the running normalisation and the voice
    // detector reach the state they have after it; nothing heard is reported
    // and the utterance is ended where the audio ends. A keyword search stands
    // in for the language model, so this costs a fraction of decoding it.
    void settle(const int16_t *samples, std::size_t count);

private:
    void processChunk(const int16_t *samples, std::size_t count);
    void endUtterance();
    void useSearch(const QByteArray &name);

    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    // The language model search that reports words, and the cheap one settle() uses
    // (empty when pocketsphinx could not make it).
    QByteArray m_wordSearch;
    QByteArray m_settleSearch;
    PieceHandler m_onPiece;
    double m_framesPerSecond = 100.0;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
    bool m_settling = false;
    double m_uncertainSeconds = 0;
};
