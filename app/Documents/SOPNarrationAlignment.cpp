#include "Documents/SOPDraftAssembly.h"

#include <cmath>

namespace SOPDocBuilder::detail {
namespace {

constexpr double narrationWindowSeconds = 3.0;

struct TimedText
{
    double time = 0;
    QString text;
};

QList<TimedText> timedTexts(const QList<NarrationSegment> &segments)
{
    QList<TimedText> texts;
    for (const NarrationSegment &segment : segments) {
        if (segment.utterances) {
            for (const NarrationUtterance &utterance : *segment.utterances)
                texts.append({ utterance.timestamp, utterance.text });
        } else {
            texts.append({ segment.clickTimestamp, segment.text });
        }
    }
    return texts;
}

} // namespace

QStringList alignNarration(const QList<NarrationSegment> &segments, const std::optional<QString> &transcript,
    const QList<VisualTimelineEntry> &visualTimeline, QList<SOPStep> &steps)
{
    QStringList unplaced;
    bool anyText = false;
    for (const TimedText &timed : timedTexts(segments)) {
        const QString text = timed.text.trimmed();
        if (text.isEmpty())
            continue;
        anyText = true;

        const VisualTimelineEntry *best = nullptr;
        double bestDistance = 0;
        bool bestEventBacked = false;
        for (const VisualTimelineEntry &entry : visualTimeline) {
            const double distance = std::fabs(entry.timestamp - timed.time);
            // A NaN distance fails this test too.
            if (!(distance <= narrationWindowSeconds))
                continue;
            if (entry.stepIndex < 0 || entry.stepIndex >= steps.size())
                continue;
            const bool eventBacked = steps[entry.stepIndex].source.eventIndex.has_value();
            bool better = !best;
            if (best) {
                if (distance != bestDistance)
                    better = distance < bestDistance;
                else if (eventBacked != bestEventBacked)
                    better = eventBacked;
                else
                    better = entry.stepIndex < best->stepIndex;
            }
            if (better) {
                best = &entry;
                bestDistance = distance;
                bestEventBacked = eventBacked;
            }
        }
        if (!best) {
            unplaced.append(text);
            continue;
        }
        SOPStep &step = steps[best->stepIndex];
        const QString existing = step.narration ? step.narration->trimmed() : QString();
        step.narration = existing.isEmpty() ? text : existing + QLatin1Char(' ') + text;
    }

    if (!anyText) {
        if (transcript) {
            const QString whole = transcript->trimmed();
            if (!whole.isEmpty())
                return { whole };
        }
        return {};
    }
    return unplaced;
}

} // namespace SOPDocBuilder::detail
