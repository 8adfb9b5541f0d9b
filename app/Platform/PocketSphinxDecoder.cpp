#include "Platform/PocketSphinxDecoder.h"

#include "Core/TandrelError.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

// pocketsphinx_continuous reads in blocks of this size; the detector's verdict
// is checked after each one.
constexpr std::size_t kChunkSamples = 2048;
// settle() listens for one common word only: its cost is little more than
// the front end's.
constexpr const char *kSettleSearch = "settle";
constexpr const char *kSettleKeyphrase = "the";

bool isFiller(const char *word)
{
    return !word || word[0] == '<' || word[0] == '[' || word[0] == '\0';
}

} // namespace

PocketSphinxDecoder::PocketSphinxDecoder(const PocketSphinxModel &model, PieceHandler onPiece)
    : m_onPiece(std::move(onPiece))
{
    // pocketsphinx logs through one process-wide file handle; silence it once
    // instead of per decoder, so concurrent decoders never race on it.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });

    const QByteArray hmm = QFile::encodeName(model.acousticModelDir);
    const QByteArray lm = QFile::encodeName(model.languageModelFile);
    const QByteArray dict = QFile::encodeName(model.dictionaryFile);
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
        dict.constData(), nullptr);
    if (!m_config)
        throw TandrelError(QStringLiteral("pocketsphinx refused the model settings"));
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        cmd_ln_free_r(m_config);
        throw TandrelError(
            QStringLiteral("pocketsphinx could not load the model in %1").arg(model.acousticModelDir));
    }
    const long frameRate = cmd_ln_int32_r(m_config, "-frate");
    if (frameRate > 0)
        m_framesPerSecond = double(frameRate);
    m_wordSearch = QByteArray(ps_get_search(m_decoder));
    if (ps_set_keyphrase(m_decoder, kSettleSearch, kSettleKeyphrase) == 0)
        m_settleSearch = QByteArray(kSettleSearch);
    useSearch(m_wordSearch);
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

void PocketSphinxDecoder::process(const int16_t *samples, std::size_t count)
{
    while (count > 0) {
        const std::size_t chunk = std::min(count, kChunkSamples);
        processChunk(samples, chunk);
        samples += chunk;
        count -= chunk;
    }
}

void PocketSphinxDecoder::processChunk(const int16_t *samples, std::size_t count)
{
    if (!m_inUtterance) {
        if (ps_start_utt(m_decoder) < 0)
            throw TandrelError(QStringLiteral("pocketsphinx could not start an utterance"));
        m_inUtterance = true;
        m_heardSpeech = false;
    }
    if (ps_process_raw(m_decoder, samples, count, FALSE, FALSE) < 0)
        throw TandrelError(QStringLiteral("pocketsphinx rejected the audio"));
    const bool inSpeech = ps_get_in_speech(m_decoder);
    if (inSpeech)
        m_heardSpeech = true;
    else if (m_heardSpeech)
        endUtterance();
}

void PocketSphinxDecoder::finish()
{
    if (m_inUtterance)
        endUtterance();
}

void PocketSphinxDecoder::finishCut(double uncertainSeconds)
{
    if (!m_inUtterance)
        return;
    m_uncertainSeconds = uncertainSeconds;
    struct Reset
    {
        double &value;
        ~Reset() { value = 0; }
    } reset { m_uncertainSeconds };
    endUtterance();
}

void PocketSphinxDecoder::settle(const int16_t *samples, std::size_t count)
{
    finish();
    if (count == 0)
        return;
    // Without the keyword search the words are decoded and dropped: slower, same state.
    useSearch(m_settleSearch);
    m_settling = true;
    struct Restore
    {
        PocketSphinxDecoder &decoder;
        ~Restore() { decoder.m_settling = false; }
    } restore { *this };
    process(samples, count);
    finish();
    useSearch(m_wordSearch);
}

void PocketSphinxDecoder::useSearch(const QByteArray &name)
{
    if (!name.isEmpty() && ps_set_search(m_decoder, name.constData()) < 0)
        throw TandrelError(
            QStringLiteral("pocketsphinx could not switch to its %1 search").arg(QString::fromUtf8(name)));
}

void PocketSphinxDecoder::endUtterance()
{
    m_inUtterance = false;
    if (ps_end_utt(m_decoder) < 0)
        throw TandrelError(QStringLiteral("pocketsphinx could not finish an utterance"));
    if (m_settling)
        return;
    int32 score = 0;
    const char *hypothesis = ps_get_hyp(m_decoder, &score);
    QString text = QString::fromUtf8(hypothesis ? hypothesis : "").trimmed();
    if (text.isEmpty())
        return;

    struct Word
    {
        QString text;
        int start = 0;
        int end = 0;
    };
    // Word frames count from the start of the stream, across utterances.
    QList<Word> words;
    int cutFrame = -1;
    for (ps_seg_t *segment = ps_seg_iter(m_decoder); segment; segment = ps_seg_next(segment)) {
        int start = 0;
        int end = 0;
        ps_seg_frames(segment, &start, &end);
        cutFrame = std::max(cutFrame, end);
        if (isFiller(ps_seg_word(segment)))
            continue;
        // "read(2)" names the word's second pronunciation.
        QString word = QString::fromUtf8(ps_seg_word(segment));
        word.remove(QRegularExpression(QStringLiteral("\\(\\d+\\)$")));
        words.append({ word, start, end });
    }
    if (m_uncertainSeconds > 0) {
        const double lastCertain = cutFrame - m_uncertainSeconds * m_framesPerSecond;
        words.removeIf([&](const Word &word) { return word.end > lastCertain; });
        QStringList kept;
        for (const Word &word : words)
            kept << word.text;
        text = kept.join(QLatin1Char(' '));
    }
    if (words.isEmpty())
        return;
    const int firstFrame = words.first().start;
    int lastFrame = -1;
    for (const Word &word : words)
        lastFrame = std::max(lastFrame, word.end);
    const double timestamp = firstFrame / m_framesPerSecond;
    const double duration = (lastFrame + 1 - firstFrame) / m_framesPerSecond;
    m_onPiece(VoiceTranscriptionSegment { timestamp, duration, text });
}
