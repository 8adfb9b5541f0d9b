#include "Documents/FeedbackDocBuilder.h"

#include "Browser/BrowserEventStore.h"
#include "Core/RecordFile.h"
#include "Core/RecordFilePair.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"
#include "Documents/CutShortNotice.h"
#include "Documents/EventMeta.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

namespace FeedbackDocBuilder {
namespace {

QString contextPath(const Session &session)
{
    return session.filePath(QStringLiteral("context.json"));
}

QString requestPath(const Session &session)
{
    return session.filePath(QStringLiteral("request.md"));
}

// context.json describes the request.md beside it: the two are written
// together or not at all. The failure, for the screen to show, else nothing.
// Both say whether the disk cut the capture short, whoever wrote them.
std::optional<QString> writePair(const Session &session, const QByteArray &markdown, FeedbackContext context)
{
    context.cutShort = CutShortNotice::reason(session);
    try {
        RecordFile::writePairAtomically(requestPath(session), CutShortNotice::markdown(session, markdown),
            contextPath(session), TandrelJson::encodePretty(context.toJson()));
    } catch (const TandrelError &error) {
        TandrelLog::line(
            QStringLiteral("review brief not written, request.md and context.json left as they were: ")
            + error.description());
        return error.description();
    }
    return std::nullopt;
}

// A context.json that is there in some form but reads as no context (a
// folder, a link to something else, damaged JSON): request.md written alone
// would disagree with it in silence.
std::optional<QString> unreadableContext(const Session &session)
{
    const QFileInfo info(contextPath(session));
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return contextPath(session) + QStringLiteral(": could not be read as a review brief's description");
}

// The AI rebuild runs on a pool thread while the review screen may save
// exclusions or a bridge rebuild on the main thread: one at a time, so an
// exclusion saved meanwhile is never overwritten by a build that read the old file.
QMutex &documentsLock()
{
    static QMutex lock;
    return lock;
}

// A context.json that exists but cannot be read may still hold an AI brief or
// exclusions worth repairing by hand: a rebuild moves it aside instead of
// writing over it.
void setAsideUnreadableContext(const Session &session)
{
    const QString path = contextPath(session);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString aside = path + QStringLiteral(".unreadable")
            + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt));
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (QFile::rename(path, aside))
            TandrelLog::line(QStringLiteral("context.json could not be read; kept as ")
                + QFileInfo(aside).fileName() + QStringLiteral(" before the rebuild"));
        else
            TandrelLog::line(QStringLiteral("context.json could not be read nor set aside: ") + path);
        return;
    }
}

std::optional<QString> segmentText(const QHash<qint64, NarrationSegment> &segments, qint64 index)
{
    const auto segment = segments.constFind(index);
    if (segment == segments.constEnd())
        return std::nullopt;
    return segment->text;
}

} // namespace

BrowserArtifactExclusions readExclusions(const Session &session)
{
    const auto context = readContext(session);
    if (!context || !context->excludedBrowserArtifacts)
        return {};
    return *context->excludedBrowserArtifacts;
}

std::optional<QString> saveExclusions(const BrowserArtifactExclusions &exclusions, const Session &session)
{
    // request.md is rendered with the exclusions: both files change together.
    if (!readContext(session))
        return unreadableContext(session);
    return build(session, std::nullopt, exclusions);
}

FeedbackContext makeContext(const Session &session, const QList<Event> &events,
    const QList<NarrationSegment> &segments, const BrowserEvidence &browser,
    const QList<FeedbackViewportScreenshot> &viewports, const BrowserArtifactExclusions &exclusions,
    BrowserMode browserMode, const FeedbackBrief &brief)
{
    const QList<ReviewStep> steps = reviewSteps(events);
    const QHash<qint64, BrowserPin> paired
        = pairBrowserPins(pairableClickPins(browser.pins, exclusions), steps);
    const QHash<qint64, QString> screenshots = screenshotMap(events);
    const QHash<qint64, NarrationSegment> segmentsByIndex = segmentMap(segments);
    QHash<qsizetype, const ReviewStep *> stepAt;
    for (const ReviewStep &step : steps)
        stepAt.insert(step.position, &step);

    FeedbackContext context;
    context.sessionID = session.id;
    context.createdAt = session.createdAt;
    if (const auto video = session.existingWalkthroughVideoFile())
        context.video = QStringLiteral("video/") + QFileInfo(*video).fileName();

    qint64 clickCount = 0;
    qint64 pinCount = 0;
    for (qsizetype position = 0; position < events.size(); ++position) {
        const Event &event = events[position];
        const ReviewStep *step = stepAt.value(position);
        if (event.kind == Event::Kind::click && step) {
            FeedbackContext::Step entry;
            entry.index = ++clickCount;
            entry.renderedStepIndex = step->number;
            entry.timestamp = event.ts;
            entry.relativeTime = relativeTime(event.ts, events);
            entry.app = event.app;
            entry.window = event.window;
            entry.url = event.url;
            if (event.ax)
                entry.axLabel = event.ax->label;
            entry.x = event.x;
            entry.y = event.y;
            if (screenshots.contains(step->captureNumber))
                entry.screenshot = screenshots.value(step->captureNumber);
            entry.narration = segmentText(segmentsByIndex, step->number);
            if (const auto pin = paired.constFind(step->number); pin != paired.constEnd())
                entry.browserEvidence = FeedbackContext::BrowserEvidencePin(*pin);
            context.steps.append(entry);
        } else if (event.kind == Event::Kind::webPin) {
            ++pinCount;
            FeedbackContext::BrowserPinStep entry;
            entry.index = EventMeta::integer(event, QStringLiteral("pinIndex")).value_or(pinCount);
            entry.timestamp = event.ts;
            entry.relativeTime = relativeTime(event.ts, events);
            entry.url = event.url;
            entry.tagName = EventMeta::text(event, QStringLiteral("tagName"));
            entry.selector = EventMeta::text(event, QStringLiteral("selector"));
            entry.x = event.x;
            entry.y = event.y;
            entry.screenshot = EventMeta::text(event, QStringLiteral("pinScreenshot"));
            if (!entry.screenshot && screenshots.contains(entry.index))
                entry.screenshot = screenshots.value(entry.index);
            entry.json = EventMeta::text(event, QStringLiteral("pinJson"));
            entry.narration = segmentText(segmentsByIndex, step ? step->number : entry.index);
            context.browserPins.append(entry);
        }
    }

    if (!browser.pins.isEmpty() || !browser.console.isEmpty() || !browser.networkFailures.isEmpty()
        || !viewports.isEmpty()) {
        FeedbackContext::BrowserEvidenceSnapshot snapshot;
        for (const BrowserPin &pin : browser.pins)
            if (pin.source != BrowserEvidenceSource::click)
                snapshot.pins.append(FeedbackContext::BrowserEvidencePin(pin));
        for (const BrowserConsoleEvent &entry : browser.console)
            snapshot.console.append({ entry.timestamp, entry.level, entry.text, entry.source });
        for (const BrowserNetworkFailure &failure : browser.networkFailures)
            snapshot.networkFailures.append(
                { failure.timestamp, failure.method, failure.url, failure.status, failure.failureReason });
        snapshot.viewports = viewports;
        context.browserEvidence = snapshot;
    }
    context.excludedBrowserArtifacts = exclusions;
    if (session.kind == SessionKind::webFeedback)
        context.browserMode = BrowserModes::rawValue(browserMode);
    context.brief = brief;
    return context;
}

std::optional<QString> build(const Session &session, const std::optional<FeedbackBrief> &overrideBrief,
    const std::optional<BrowserArtifactExclusions> &overrideExclusions)
{
    const QMutexLocker locker(&documentsLock());
    const QList<Event> events = readEvents(session.eventsPath());
    const QList<NarrationSegment> segments = readSegments(session);
    const BrowserEvidence browser = readBrowserEvidence(session);
    const QList<FeedbackViewportScreenshot> viewports = readViewportScreenshots(session);
    const std::optional<FeedbackContext> previous = readContext(session);
    if (!previous)
        setAsideUnreadableContext(session);
    const BrowserArtifactExclusions exclusions = overrideExclusions ? *overrideExclusions
        : previous && previous->excludedBrowserArtifacts            ? *previous->excludedBrowserArtifacts
                                                                    : BrowserArtifactExclusions {};
    const BrowserMode mode = BrowserEventStore(session.folder).readMode();
    const QHash<QString, QString> focusImages = generateFocusImages(session, browser.pins);

    FeedbackBrief brief;
    if (overrideBrief)
        brief = *overrideBrief;
    else if (previous && previous->brief && previous->brief->source == FeedbackBrief::Source::llm)
        brief = *previous->brief;
    else
        brief = buildSkeletonBrief(session, events, segments, browser, exclusions, focusImages);

    const QString markdown
        = render(session, events, segments, browser, viewports, exclusions, mode, focusImages, brief);
    const FeedbackContext context
        = makeContext(session, events, segments, browser, viewports, exclusions, mode, brief);
    return writePair(session, markdown.toUtf8(), context);
}

std::optional<QString> saveRequest(const Session &session, const QByteArray &markdown,
    const std::optional<FeedbackBrief> &brief, bool editedByHand)
{
    const QMutexLocker locker(&documentsLock());
    std::optional<FeedbackContext> context = readContext(session);
    if (!context) {
        if (const std::optional<QString> unreadable = unreadableContext(session))
            return unreadable;
        // No context.json to agree with (the next build makes one): request.md alone.
        try {
            RecordFile::writeAtomically(requestPath(session), CutShortNotice::markdown(session, markdown));
        } catch (const TandrelError &error) {
            return error.description();
        }
        return std::nullopt;
    }
    if (brief)
        context->brief = brief;
    context->requestSource = editedByHand
        ? std::optional<QString>(QString::fromLatin1(FeedbackContext::editedRequestSource))
        : std::nullopt;
    return writePair(session, markdown, *context);
}

void enrichBriefAsync(const Session &session, const BriefSynthesizer::Config &config,
    std::function<void(const BriefPassOutcome &)> completion)
{
    QThreadPool::globalInstance()->start([session, config, completion = std::move(completion)] {
        BriefPassOutcome outcome;
        try {
            if (const auto brief = BriefSynthesizer::synthesize(session, config)) {
                outcome.notWritten = build(session, brief);
                outcome.rebuilt = !outcome.notWritten;
            }
        } catch (const std::exception &error) {
            // Whatever happens, the completion runs: the coordinator's
            // "enriching" flag must come down.
            TandrelLog::line(
                QStringLiteral("feedback brief pass failed: ") + QString::fromUtf8(error.what()));
        }
        if (completion)
            completion(outcome);
    });
}

} // namespace FeedbackDocBuilder
