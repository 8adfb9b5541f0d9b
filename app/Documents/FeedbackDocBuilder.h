#pragma once

#include "Documents/BriefPassOutcome.h"
#include "Documents/BriefSynthesizer.h"
#include "Documents/BrowserArtifactExclusions.h"
#include "Documents/BrowserEvidence.h"
#include "Documents/FeedbackBrief.h"
#include "Documents/FeedbackContext.h"
#include "Documents/FeedbackViewportScreenshot.h"
#include "Documents/NarrationSegment.h"
#include "Documents/ReviewStep.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Platform/BrowserMode.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// The two documents of a review-brief session: request.md (what a person or an
// AI tool works from) and context.json (its structured companion, which names
// the brief request.md was rendered from). Every build reads the session folder
// afresh; every writer here writes both files whole and together, or neither
// (RecordFile::writePairAtomically). Nothing here throws: a writer returns why
// the pair was not written, for the screen to show, else nothing.
namespace FeedbackDocBuilder {

// Writes the focus images, request.md and context.json. With a brief given
// that brief is written; without, a stored AI brief is kept, else a skeleton
// built. With exclusions given they replace the stored ones.
std::optional<QString> build(const Session &session, const std::optional<FeedbackBrief> &overrideBrief,
    const std::optional<BrowserArtifactExclusions> &overrideExclusions = std::nullopt);

// Returns at once; in the background runs the AI brief pass and rebuilds with
// its brief. completion (any thread) is always called exactly once.
void enrichBriefAsync(const Session &session, const BriefSynthesizer::Config &config,
    std::function<void(const BriefPassOutcome &)> completion);

// request.md is saved from the review screen as `markdown`, text that began as
// `brief` rendered (the brief of the request.md the edits began from), edited
// by hand or not: context.json is rewritten with it to say so, its other fields
// kept as they decode. When context.json is missing or does not decode (the
// next build replaces it), request.md is written alone.
std::optional<QString> saveRequest(const Session &session, const QByteArray &markdown,
    const std::optional<FeedbackBrief> &brief, bool editedByHand);

// The lists the exclusions' positions refer to (also read by the review screen).
BrowserEvidence readBrowserEvidence(const Session &session);
// The exclusions stored in context.json; nothing excluded when it can't be had.
BrowserArtifactExclusions readExclusions(const Session &session);
// Rebuilds both documents with these exclusions; writes nothing when
// context.json can't be read or decoded (it may hold the AI brief).
std::optional<QString> saveExclusions(const BrowserArtifactExclusions &exclusions, const Session &session);

// ---- The parts of a build, open to the tests ----

std::optional<FeedbackContext> readContext(const Session &session);
// narration/segments.json; empty when missing or undecodable.
QList<NarrationSegment> readSegments(const Session &session);
// The segments by index; of repeated indices the first one serves.
QHash<qint64, NarrationSegment> segmentMap(const QList<NarrationSegment> &segments);
QString readTranscript(const Session &session);

// The click and web_pin events, in the capture's step order.
QList<ReviewStep> reviewSteps(const QList<Event> &events);

QList<FeedbackViewportScreenshot> readViewportScreenshots(const Session &session);
// Crops each pin's element out of its screenshot; screenshotPath → focus path.
// Only screenshots proven to lie inside the session folder are read or cropped.
QHash<QString, QString> generateFocusImages(const Session &session, const QList<BrowserPin> &pins);
// Greedy in step order: each click step takes the nearest remaining pin within
// 2 seconds. Step number → pin.
QHash<qint64, BrowserPin> pairBrowserPins(const QList<BrowserPin> &pins, const QList<ReviewStep> &steps);
// Capture step number → session-relative screenshot path.
QHash<qint64, QString> screenshotMap(const QList<Event> &events);
// Seconds from the start event (else the first event); never negative.
double relativeTime(double time, const QList<Event> &events);
// The click pins that take part in pairing: source click, not excluded.
QList<BrowserPin> pairableClickPins(
    const QList<BrowserPin> &pins, const BrowserArtifactExclusions &exclusions);

using StylePairs = QList<QPair<QString, QString>>;

FeedbackBrief buildSkeletonBrief(const Session &session, const QList<Event> &events,
    const QList<NarrationSegment> &segments, const BrowserEvidence &browser,
    const BrowserArtifactExclusions &exclusions, const QHash<QString, QString> &focusImages);
StylePairs relevantStyles(const QMap<QString, QString> &styles, const std::optional<QString> &comment);
BriefSessionType detectSessionType(const QString &transcript);
std::optional<QString> briefTargetArtifact(const QList<Event> &events, const QList<BrowserPin> &pins);
std::optional<BriefEnvironment> briefEnvironment(const QList<BrowserPin> &pins);
// "MM:SS", from an hour on "H:MM:SS"; halves round away from zero.
QString formatDuration(double seconds);

QString render(const Session &session, const QList<Event> &events, const QList<NarrationSegment> &segments,
    const BrowserEvidence &browser, const QList<FeedbackViewportScreenshot> &viewports,
    const BrowserArtifactExclusions &exclusions, BrowserMode browserMode,
    const QHash<QString, QString> &focusImages, const FeedbackBrief &brief);
QString renderBrief(const FeedbackBrief &brief);
QString summary(const QString &transcript);
std::optional<QString> screenshotPath(
    const Event &event, qint64 renderedIndex, const QHash<qint64, QString> &screenshots);
std::optional<QString> narrationStatus(const QList<Event> &events);

QString renderBrowserEvidence(const BrowserEvidence &browser,
    const QList<FeedbackViewportScreenshot> &viewports, const BrowserArtifactExclusions &exclusions,
    const QHash<qint64, NarrationSegment> &segmentMap, BrowserMode mode,
    const QHash<QString, QString> &focusImages);
QString formatDPR(double ratio);
QString formatStyles(const StylePairs &styles);

FeedbackContext makeContext(const Session &session, const QList<Event> &events,
    const QList<NarrationSegment> &segments, const BrowserEvidence &browser,
    const QList<FeedbackViewportScreenshot> &viewports, const BrowserArtifactExclusions &exclusions,
    BrowserMode browserMode, const FeedbackBrief &brief);

} // namespace FeedbackDocBuilder
