#include "Platform/ParallelSpeechDecode.h"

#include "Platform/PocketSphinxDecoder.h"
#include "Platform/SpeechAudioReader.h"
#include "Session/TandrelError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace ParallelSpeechDecode {

namespace {

// Fed in one-second blocks so that progress moves while a piece is decoded.
constexpr std::size_t kBlockSamples = SpeechAudioReader::kSampleRate;
// Long enough for the decoder's running cepstral mean to settle as it has in a sequential pass.
constexpr std::size_t kLeadInSamples = 10 * SpeechAudioReader::kSampleRate;

class Workers
{
public:
    Workers(const PocketSphinxModel &model, const std::vector<int16_t> &samples,
        const std::vector<SpeechPiece> &pieces)
        : m_model(model)
        , m_samples(samples)
        , m_pieces(pieces)
        , m_outcomes(pieces.size())
    {
    }

    void work()
    {
        PieceOutcome *current = nullptr;
        std::unique_ptr<PocketSphinxDecoder> decoder;
        // A decoder times its words from the first sample it was fed.
        std::size_t fed = 0;
        for (;;) {
            if (!decoder) {
                if (!(decoder = load(current)))
                    return;
                fed = 0;
            }
            const std::size_t index = m_next.fetch_add(1);
            if (index >= m_pieces.size())
                return;
            current = &m_outcomes[index];
            const bool whole = decodePiece(*decoder, m_pieces[index], fed, *current);
            if (!whole)
                decoder.reset(); // a decoder that failed mid-utterance is not trusted again
        }
    }

    std::size_t decodedSamples() const { return m_decoded.load(); }
    std::vector<PieceOutcome> takeOutcomes(bool &anyLoaded, QString &loadError)
    {
        anyLoaded = m_anyLoaded.load();
        loadError = m_loadError;
        for (std::size_t index = m_next.load(); index < m_outcomes.size(); ++index)
            if (m_outcomes[index].error.isEmpty() && m_outcomes[index].decodedSamples == 0)
                m_outcomes[index].error = loadError;
        return std::move(m_outcomes);
    }

private:
    std::unique_ptr<PocketSphinxDecoder> load(PieceOutcome *&current)
    {
        try {
            auto decoder = std::make_unique<PocketSphinxDecoder>(
                m_model, [this, &current](const VoiceTranscriptionSegment &piece) {
                    if (current)
                        current->segments.append(piece);
                });
            m_anyLoaded = true;
            return decoder;
        } catch (const TandrelError &error) {
            std::lock_guard lock(m_loadLock);
            if (m_loadError.isEmpty())
                m_loadError = error.description();
            return nullptr;
        }
    }

    // Decodes the piece after a lead-in of the audio before it, so that the
    // decoder's running normalisation has settled the way it has at that point
    // of a sequential pass. The lead-in's utterance is ended at the cut and its
    // words dropped (they belong to the piece before, which ends at the same
    // cut), so every word of the piece itself is kept.
    bool decodePiece(
        PocketSphinxDecoder &decoder, const SpeechPiece &piece, std::size_t &fed, PieceOutcome &outcome)
    {
        const std::size_t leadInStart = piece.begin - std::min(piece.begin, kLeadInSamples);
        const double streamOffset = (double(leadInStart) - double(fed)) / SpeechAudioReader::kSampleRate;
        const qsizetype firstSegment = outcome.segments.size();
        bool whole = true;
        try {
            for (std::size_t at = leadInStart; at < piece.begin; at += kBlockSamples) {
                const std::size_t count = std::min(kBlockSamples, piece.begin - at);
                decoder.process(m_samples.data() + at, count);
                fed += count;
            }
            decoder.finish();
            outcome.segments.resize(firstSegment);
            for (std::size_t at = piece.begin; at < piece.end; at += kBlockSamples) {
                const std::size_t count = std::min(kBlockSamples, piece.end - at);
                decoder.process(m_samples.data() + at, count);
                outcome.decodedSamples += count;
                m_decoded += count;
                fed += count;
            }
            decoder.finish();
        } catch (const TandrelError &error) {
            outcome.error = error.description();
            whole = false;
            // Keep what the utterance in progress already holds.
            try {
                decoder.finish();
            } catch (const TandrelError &) {
            }
        }
        for (qsizetype n = firstSegment; n < outcome.segments.size(); ++n)
            outcome.segments[n].timestamp += streamOffset;
        return whole;
    }

    const PocketSphinxModel &m_model;
    const std::vector<int16_t> &m_samples;
    const std::vector<SpeechPiece> &m_pieces;
    std::vector<PieceOutcome> m_outcomes;
    std::atomic<std::size_t> m_next { 0 };
    std::atomic<std::size_t> m_decoded { 0 };
    std::atomic<bool> m_anyLoaded { false };
    std::mutex m_loadLock;
    QString m_loadError;
};

} // namespace

std::vector<PieceOutcome> decode(const PocketSphinxModel &model, const std::vector<int16_t> &samples,
    const std::vector<SpeechPiece> &pieces, int workers, const ProgressHandler &onProgress)
{
    Workers shared(model, samples, pieces);
    const int threadCount = std::clamp<int>(workers, 1, std::max<int>(1, int(pieces.size())));
    std::atomic<int> running { threadCount };
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (int n = 0; n < threadCount; ++n)
        threads.emplace_back([&shared, &running] {
            shared.work();
            --running;
        });

    int reported = -1;
    const std::size_t total = std::max<std::size_t>(1, samples.size());
    while (running.load() > 0) {
        const int percent = int(shared.decodedSamples() * 100 / total);
        if (onProgress && percent != reported)
            onProgress(reported = percent);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread &thread : threads)
        thread.join();

    bool anyLoaded = false;
    QString loadError;
    std::vector<PieceOutcome> outcomes = shared.takeOutcomes(anyLoaded, loadError);
    if (!anyLoaded)
        throw TandrelError(loadError);
    if (onProgress && reported != 100)
        onProgress(100);
    return outcomes;
}

} // namespace ParallelSpeechDecode
