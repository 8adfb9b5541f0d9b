#include "Platform/ParallelSpeechDecode.h"

#include "Core/FinishingYield.h"
#include "Core/TandrelError.h"
#include "Platform/PocketSphinxDecoder.h"
#include "Platform/SpeechAudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Fed in one-second blocks so that progress moves while a piece is decoded.
constexpr std::size_t kBlockSamples = SpeechAudio::kSampleRate;
// Longer than a long spoken word: what ends this close to a cut may be part of the word cut.
constexpr double kCutWordSeconds = 1.2;
constexpr auto kLeadInSamples
    = static_cast<std::size_t>(ParallelSpeechDecode::kLeadInSeconds * SpeechAudio::kSampleRate);

QString yieldedText()
{
    return QStringLiteral("Tandrel was ending, so the transcription stopped early");
}

} // namespace

class ParallelSpeechDecode::Shared
{
public:
    explicit Shared(PocketSphinxModel model)
        : m_model(std::move(model))
    {
    }

    void work()
    {
        PieceOutcome *current = nullptr;
        std::unique_ptr<PocketSphinxDecoder> decoder = load(current);
        // The decoder is loaded before the audio is there; wait for it.
        bool hasJob = false;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_started || m_closing; });
            hasJob = m_started;
        }
        // A decoder times its words from the first sample it was fed.
        std::size_t fed = 0;
        while (hasJob && decoder && !FinishingYield::requested()) {
            const std::size_t index = m_next.fetch_add(1);
            if (index >= m_pieces->size())
                break;
            current = &m_outcomes[index];
            if (!decodePiece(*decoder, (*m_pieces)[index], fed, *current)) {
                if (FinishingYield::requested())
                    break;
                // A decoder that failed mid-utterance is not trusted again.
                decoder = load(current);
                fed = 0;
            }
        }
        {
            std::lock_guard lock(m_lock);
            ++m_finished;
        }
        m_changed.notify_all();
    }

    void start(const std::vector<int16_t> &samples, const std::vector<SpeechPiece> &pieces)
    {
        {
            std::lock_guard lock(m_lock);
            m_samples = &samples;
            m_pieces = &pieces;
            m_outcomes.assign(pieces.size(), {});
            m_started = true;
        }
        m_changed.notify_all();
    }

    void close()
    {
        {
            std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_changed.notify_all();
    }

    // Waits up to `interval` for `workers` workers to be done; true when they are.
    bool waitForWorkers(int workers, std::chrono::milliseconds interval)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, interval, [this, workers] { return m_finished >= workers; });
    }

    std::size_t decodedSamples() const { return m_decoded.load(); }

    std::vector<PieceOutcome> takeOutcomes()
    {
        std::lock_guard lock(m_lock);
        if (!m_anyLoaded)
            throw TandrelError(m_loadError);
        // Pieces nobody took: the model failed to load, or the pass gave way to an end.
        const QString untaken = FinishingYield::requested() ? yieldedText() : m_loadError;
        for (std::size_t index = std::min(m_next.load(), m_outcomes.size()); index < m_outcomes.size();
             ++index)
            if (m_outcomes[index].error.isEmpty() && m_outcomes[index].decodedSamples == 0)
                m_outcomes[index].error = untaken;
        return std::move(m_outcomes);
    }

private:
    std::unique_ptr<PocketSphinxDecoder> load(PieceOutcome *&current)
    {
        try {
            auto decoder = std::make_unique<PocketSphinxDecoder>(
                m_model, [&current](const VoiceTranscriptionSegment &piece) {
                    if (current)
                        current->segments.append(piece);
                });
            std::lock_guard lock(m_lock);
            m_anyLoaded = true;
            return decoder;
        } catch (const TandrelError &error) {
            std::lock_guard lock(m_lock);
            if (m_loadError.isEmpty())
                m_loadError = error.description();
            return nullptr;
        }
    }

    // Decodes the piece after a lead-in of the audio before it, so that the
    // decoder's running normalisation has settled the way it has at that point
    // of a sequential pass. The lead-in's utterance is ended at the cut and its
    // words are never reported (they belong to the piece before, which ends at
    // the same cut), so every word of the piece itself is kept.
    bool decodePiece(
        PocketSphinxDecoder &decoder, const SpeechPiece &piece, std::size_t &fed, PieceOutcome &outcome)
    {
        const std::vector<int16_t> &samples = *m_samples;
        const std::size_t leadInStart = piece.begin - std::min(piece.begin, kLeadInSamples);
        const double streamOffset = (double(leadInStart) - double(fed)) / SpeechAudio::kSampleRate;
        const qsizetype firstSegment = outcome.segments.size();
        bool whole = true;
        try {
            decoder.settle(samples.data() + leadInStart, piece.begin - leadInStart);
            fed += piece.begin - leadInStart;
            for (std::size_t at = piece.begin; at < piece.end; at += kBlockSamples) {
                if (FinishingYield::requested())
                    throw TandrelError(yieldedText());
                const std::size_t count = std::min(kBlockSamples, piece.end - at);
                decoder.process(samples.data() + at, count);
                outcome.decodedSamples += count;
                m_decoded += count;
                fed += count;
            }
            decoder.finish();
        } catch (const TandrelError &error) {
            outcome.error = error.description();
            whole = false;
            // Keep what the utterance in progress already holds, but for the
            // words at the cut: it may have fallen inside a word, and half a
            // word decodes as one or more words that were never said.
            try {
                decoder.finishCut(kCutWordSeconds);
            } catch (const TandrelError &) {
            }
        }
        for (qsizetype n = firstSegment; n < outcome.segments.size(); ++n)
            outcome.segments[n].timestamp += streamOffset;
        return whole;
    }

    const PocketSphinxModel m_model;
    const std::vector<int16_t> *m_samples = nullptr;
    const std::vector<SpeechPiece> *m_pieces = nullptr;
    std::vector<PieceOutcome> m_outcomes;
    std::atomic<std::size_t> m_next { 0 };
    std::atomic<std::size_t> m_decoded { 0 };
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_closing = false;
    int m_finished = 0;
    bool m_anyLoaded = false;
    QString m_loadError;
};

ParallelSpeechDecode::ParallelSpeechDecode(const PocketSphinxModel &model)
    : m_shared(std::make_unique<Shared>(model))
{
}

ParallelSpeechDecode::~ParallelSpeechDecode()
{
    m_shared->close();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ParallelSpeechDecode::addWorkers(int count)
{
    while (int(m_threads.size()) < count)
        m_threads.emplace_back([shared = m_shared.get()] { shared->work(); });
}

std::vector<ParallelSpeechDecode::PieceOutcome> ParallelSpeechDecode::decode(
    const std::vector<int16_t> &samples, const std::vector<SpeechPiece> &pieces,
    const ProgressHandler &onProgress)
{
    addWorkers(1);
    m_shared->start(samples, pieces);
    int reported = -1;
    const std::size_t total = std::max<std::size_t>(1, samples.size());
    for (;;) {
        const bool done = m_shared->waitForWorkers(workerCount(), std::chrono::milliseconds(100));
        const int percent = int(m_shared->decodedSamples() * 100 / total);
        if (onProgress && percent != reported && !done)
            onProgress(reported = percent);
        if (done)
            break;
    }
    std::vector<PieceOutcome> outcomes = m_shared->takeOutcomes();
    if (onProgress && reported != 100)
        onProgress(100);
    return outcomes;
}
