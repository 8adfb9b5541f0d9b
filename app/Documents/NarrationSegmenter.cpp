#include "Documents/NarrationSegmenter.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"
#include "Documents/CaptureStepNumbering.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace NarrationSegmenter {
namespace {

double nonNegative(double value)
{
    return value >= 0 ? value : 0;
}

QString joinTexts(const QList<NarrationUtterance> &utterances)
{
    QStringList texts;
    texts.reserve(utterances.size());
    for (const NarrationUtterance &utterance : utterances)
        texts.append(utterance.text);
    return texts.join(QLatin1Char(' '));
}

struct KeptPiece
{
    NarrationUtterance utterance;
    double midpoint = 0;
};

} // namespace

QList<Event> stepEvents(const QList<Event> &events)
{
    const QHash<qsizetype, qint64> numbers = CaptureStepNumbering::stepNumbers(events);
    QList<qsizetype> positions = numbers.keys();
    std::sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        const qint64 na = numbers.value(a);
        const qint64 nb = numbers.value(b);
        return na != nb ? na < nb : a < b;
    });
    QList<Event> steps;
    steps.reserve(positions.size());
    for (const qsizetype position : positions)
        steps.append(events[position]);
    return steps;
}

QList<NarrationSegment> segment(const QList<Event> &steps,
    const QList<VoiceTranscriptionSegment> &timedSegments, double narrationStartedAt,
    const QString &fullTranscript)
{
    const double start = narrationStartedAt;
    QList<NarrationSegment> result;

    if (timedSegments.isEmpty()) {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            NarrationSegment segment;
            segment.index = i + 1;
            segment.clickTimestamp = steps[i].ts;
            segment.relativeTime = nonNegative(steps[i].ts - start);
            segment.text = i == 0 ? fullTranscript : QString();
            result.append(segment);
        }
        return result;
    }

    QList<KeptPiece> pieces;
    for (const VoiceTranscriptionSegment &piece : timedSegments) {
        const QString text = piece.text.trimmed();
        if (text.isEmpty())
            continue;
        KeptPiece kept;
        kept.utterance.relativeTime = nonNegative(piece.timestamp);
        kept.utterance.timestamp = start + kept.utterance.relativeTime;
        kept.utterance.text = text;
        // The raw offset, also when negative, places the piece.
        kept.midpoint = piece.timestamp + 0.5 * piece.duration;
        pieces.append(kept);
    }

    if (steps.isEmpty()) {
        if (pieces.isEmpty())
            return result;
        QList<NarrationUtterance> all;
        for (const KeptPiece &piece : pieces)
            all.append(piece.utterance);
        NarrationSegment segment;
        segment.index = 1;
        segment.clickTimestamp = all.first().timestamp;
        segment.relativeTime = all.first().relativeTime;
        segment.text = joinTexts(all);
        segment.utterances = all;
        result.append(segment);
        return result;
    }

    QList<double> stepTimes;
    for (const Event &step : steps)
        stepTimes.append(nonNegative(step.ts - start));
    QList<QList<NarrationUtterance>> assigned(steps.size());
    for (const KeptPiece &piece : pieces) {
        qsizetype best = 0;
        double bestDistance = std::fabs(stepTimes[0] - piece.midpoint);
        for (qsizetype i = 1; i < stepTimes.size(); ++i) {
            const double distance = std::fabs(stepTimes[i] - piece.midpoint);
            // Only a strictly nearer step wins; a NaN distance never does.
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        assigned[best].append(piece.utterance);
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        NarrationSegment segment;
        segment.index = i + 1;
        segment.clickTimestamp = steps[i].ts;
        segment.relativeTime = stepTimes[i];
        segment.text = joinTexts(assigned[i]);
        segment.utterances = assigned[i];
        result.append(segment);
    }
    return result;
}

QList<NarrationSegment> build(const Session &session, const QList<VoiceTranscriptionSegment> &timedSegments,
    double narrationStartedAt, const QString &fullTranscript)
{
    const QList<Event> steps = stepEvents(readEvents(session.eventsPath()));
    const QList<NarrationSegment> segments
        = segment(steps, timedSegments, narrationStartedAt, fullTranscript);
    try {
        const QString folder = session.filePath(QStringLiteral("narration"));
        RecordFile::makeFolder(folder);
        RecordFile::writeJson(
            folder + QStringLiteral("/segments.json"), NarrationSegment::toJsonArray(segments));
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to write narration segments: ") + error.description());
    }
    return segments;
}

std::optional<QList<NarrationSegment>> read(const Session &session)
{
    const auto bytes = RecordFile::read(session.filePath(QStringLiteral("narration/segments.json")));
    if (!bytes)
        return std::nullopt;
    return NarrationSegment::listFromJson(*bytes);
}

} // namespace NarrationSegmenter
