#pragma once

#include "Documents/NarrationSegment.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

// Pairs the narration's timed pieces with the steps (clicks and in-app pins)
// they were spoken at, stored as narration/segments.json.
namespace NarrationSegmenter {

// Reads the steps from events.jsonl, segments, writes the file (atomically;
// a failure is only logged) and returns the segments. Never raises.
QList<NarrationSegment> build(const Session &session, const QList<VoiceTranscriptionSegment> &timedSegments,
    double narrationStartedAt, const QString &fullTranscript);

// The pairing alone. `steps` are the step events in the capture's step order.
QList<NarrationSegment> segment(const QList<Event> &steps,
    const QList<VoiceTranscriptionSegment> &timedSegments, double narrationStartedAt,
    const QString &fullTranscript);

// The click and web_pin events of a log, ordered by the capture's shared
// step number (so segment index n is step n), equal numbers in log order.
QList<Event> stepEvents(const QList<Event> &events);

// narration/segments.json decoded strictly; absent when missing or invalid.
std::optional<QList<NarrationSegment>> read(const Session &session);

} // namespace NarrationSegmenter
