#pragma once

#include "Browser/BrowserPin.h"
#include "Documents/NarrationSegment.h"
#include "Documents/OrderedEvent.h"
#include "Documents/SOPDocument.h"
#include "Documents/VisualTimelineEntry.h"
#include "Library/Event.h"
#include "Library/Session.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The working parts of the SOP draft, open to the tests; callers use
// SOPDocBuilder::makeInitialDraft.
namespace SOPDocBuilder::detail {

// Cuts a pin's element out of its screenshot (absolute path) and returns the
// written close-up's absolute path.
using FocusCropper = std::function<std::optional<QString>(
    const QString &screenshotPath, const BrowserBounds &bounds, double dpr)>;
FocusCropper defaultFocusCropper();

// The draft from the session's evidence; writes nothing but close-up crops.
SOPDocument makeDraft(const Session &session, const QList<Event> &events,
    const QList<BrowserPin> &browserPins, const FocusCropper &cropper = defaultFocusCropper());

// Events numbered by log position and ordered by ts, equal times by position.
QList<OrderedEvent> orderedEvents(const QList<Event> &events);

// Click number (the capture's shared click-and-pin counter) → trimmed
// clickScreenshot path, from the click-screenshot annotations.
QHash<qint64, QString> screenshotPaths(const QList<OrderedEvent> &events);

// The typing that starts at `start`: following key events into the same
// window and control, hidden (or not) for the same reason.
QList<OrderedEvent> keyRun(const QList<OrderedEvent> &events, qsizetype start);
bool sameControl(const std::optional<Event::AXSnapshot> &a, const std::optional<Event::AXSnapshot> &b);

std::optional<QString> nonEmpty(const std::optional<QString> &text);
// The address without query and fragment; text that is not an address stays as it is.
std::optional<QString> sanitizedURL(const std::optional<QString> &text);
SOPSourceMedia sourceMedia(const Session &session);

// Pairs the extension's click pins with desktop click events: event offset → pin.
QHash<qsizetype, BrowserPin> browserClickPinsByEventIndex(const QList<BrowserPin> &pins,
    const QList<OrderedEvent> &events, const QSet<qint64> &eventBackedPinIndexes);

// Writes narration beside the nearest timeline step; returns what fits no step.
QStringList alignNarration(const QList<NarrationSegment> &segments, const std::optional<QString> &transcript,
    const QList<VisualTimelineEntry> &visualTimeline, QList<SOPStep> &steps);

} // namespace SOPDocBuilder::detail
