#include "Documents/SOPDraftAssembly.h"

#include "Browser/ElementScreenshotCropper.h"
#include "Core/RecordFile.h"
#include "Documents/CaptureStepNumbering.h"
#include "Documents/DocumentText.h"
#include "Documents/EventMeta.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/KeyRedactionReason.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace SOPDocBuilder::detail {
namespace {

const QString redactedKey = QStringLiteral("[REDACTED]");

// Validation opens and decodes the image; one draft asks about the same
// candidates several times, so remember the answers for the draft's length.
class ScreenshotPaths
{
public:
    explicit ScreenshotPaths(const Session &session)
        : m_session(session)
    {
    }

    std::optional<QString> accepted(const std::optional<QString> &candidate)
    {
        if (!candidate)
            return std::nullopt;
        const auto cached = m_answers.constFind(*candidate);
        if (cached != m_answers.constEnd())
            return *cached;
        const auto answer = validScreenshotPath(m_session, candidate);
        m_answers.insert(*candidate, answer);
        return answer;
    }

    QString absolute(const QString &relative) const { return m_session.folder + QLatin1Char('/') + relative; }

    std::optional<QString> relativeOf(const QString &absolutePath)
    {
        const QString root = QFileInfo(m_session.folder).canonicalFilePath();
        const QString file = QFileInfo(absolutePath).canonicalFilePath();
        if (root.isEmpty() || file.isEmpty())
            return std::nullopt;
        // The file may be new (a crop just written): ask again, past the cache.
        const QString relative = QDir(root).relativeFilePath(file);
        const auto answer = validScreenshotPath(m_session, relative);
        m_answers.insert(relative, answer);
        return answer;
    }

private:
    const Session &m_session;
    QHash<QString, std::optional<QString>> m_answers;
};

struct DraftContext
{
    const Session &session;
    ScreenshotPaths &paths;
    const FocusCropper &cropper;
    double recordingStart = 0;
};

double timecodeFrom(double time, double recordingStart)
{
    const double offset = time - recordingStart;
    if (std::isnan(offset))
        return 0;
    return std::max(0.0, offset);
}

QString newStepID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

SOPStep draftedStep()
{
    SOPStep step;
    step.id = newStepID();
    step.type = SOPStepType::action;
    step.included = true;
    return step;
}

// An instruction is the user's Markdown once drafted (the editor shows it and
// sop.md writes it as typed), so the names other programs and pages gave are
// made inert here, once, as they enter it.
QString outside(const QString &text)
{
    return DocumentText::inertMarkdown(text);
}

template <typename... Candidates> std::optional<QString> firstNonEmpty(const Candidates &...candidates)
{
    std::optional<QString> result;
    ((result = result ? result : nonEmpty(candidates)), ...);
    return result;
}

// clicks/click-007.png → clicks/click-007-focus.png, when that image is there.
std::optional<QString> existingFocusedPath(DraftContext &context, const std::optional<QString> &original)
{
    const auto accepted = context.paths.accepted(original);
    if (!accepted)
        return std::nullopt;
    const QFileInfo info(*accepted);
    const QString folder = accepted->contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString();
    return context.paths.accepted(folder + info.completeBaseName() + QStringLiteral("-focus.png"));
}

std::optional<QString> existingFocusedPath(
    DraftContext &context, const Event &event, const std::optional<QString> &original)
{
    static const QStringList keys { QStringLiteral("focusedScreenshot"), QStringLiteral("focusScreenshot"),
        QStringLiteral("focusedImage"), QStringLiteral("focusImage") };
    for (const QString &key : keys) {
        const auto value = EventMeta::text(event, key);
        if (!value || value->trimmed().isEmpty())
            continue;
        if (const auto accepted = context.paths.accepted(value->trimmed()))
            return accepted;
    }
    return existingFocusedPath(context, original);
}

std::optional<QString> focusedScreenshotPath(
    DraftContext &context, const BrowserPin &pin, const std::optional<QString> &original)
{
    const auto accepted = context.paths.accepted(original);
    if (!accepted)
        return std::nullopt;
    if (const auto existing = existingFocusedPath(context, accepted))
        return existing;
    if (!pin.bounds || !pin.viewport || !pin.viewport->devicePixelRatio)
        return std::nullopt;
    // Only an accepted path, inside the session folder, ever reaches the cropper.
    const auto crop
        = context.cropper(context.paths.absolute(*accepted), *pin.bounds, *pin.viewport->devicePixelRatio);
    if (!crop)
        return std::nullopt;
    return context.paths.relativeOf(*crop);
}

SOPStep desktopClickStep(DraftContext &context, const OrderedEvent &ordered, const BrowserPin *pin,
    const std::optional<QString> &numberedScreenshot)
{
    const Event &event = ordered.element;
    SOPStep step = draftedStep();
    const std::optional<QString> axLabel = event.ax ? event.ax->label : std::nullopt;
    const auto label
        = pin ? firstNonEmpty(pin->ariaName, pin->visibleText, pin->tagName, axLabel) : nonEmpty(axLabel);
    step.instruction
        = label ? QStringLiteral("Click ") + outside(*label) : QStringLiteral("Click the indicated control");
    step.timecode = timecodeFrom(event.ts, context.recordingStart);
    step.app = nonEmpty(event.app);
    step.window = nonEmpty(event.window);
    step.url = pin && pin->url ? sanitizedURL(pin->url) : sanitizedURL(event.url);

    const auto pinShot = pin ? context.paths.accepted(pin->screenshotPath) : std::nullopt;
    step.originalScreenshotPath = pinShot;
    if (!step.originalScreenshotPath)
        step.originalScreenshotPath = context.paths.accepted(numberedScreenshot);
    if (!step.originalScreenshotPath)
        step.originalScreenshotPath
            = context.paths.accepted(EventMeta::text(event, QStringLiteral("clickScreenshot")));
    if (pin)
        step.focusedScreenshotPath = focusedScreenshotPath(context, *pin, pinShot);
    if (!step.focusedScreenshotPath)
        step.focusedScreenshotPath = existingFocusedPath(context, event, step.originalScreenshotPath);

    step.source.kind = SOPStepSourceKind::desktopClick;
    step.source.eventIndex = ordered.offset;
    if (pin)
        step.source.browserPinIndex = pin->index;
    return step;
}

// What a run of typing was, as far as its keys tell: a key hidden because its
// field is secret (or hidden before reasons were kept) makes the run sensitive;
// keys hidden because nothing could tell where they went are typing that was
// not recorded, not sensitive input.
enum class TypedInput { plain, sensitive, notRecorded, grabbedByPrompt };

TypedInput typedInputOf(const QList<OrderedEvent> &run)
{
    TypedInput result = TypedInput::plain;
    for (const OrderedEvent &ordered : run) {
        const Event &key = ordered.element;
        if (key.ax && key.ax->isSecure == true)
            return TypedInput::sensitive;
        if (key.key != redactedKey)
            continue;
        const auto reason = KeyRedactionReasons::of(key);
        if (!reason || *reason == KeyRedactionReason::secureField)
            return TypedInput::sensitive;
        if (*reason == KeyRedactionReason::keyboardGrab)
            result = TypedInput::grabbedByPrompt;
        else if (result == TypedInput::plain)
            result = TypedInput::notRecorded;
    }
    return result;
}

SOPStep textEntryStep(DraftContext &context, const QList<OrderedEvent> &run)
{
    const Event &first = run.first().element;
    const auto label = nonEmpty(first.ax ? first.ax->label : std::nullopt);
    SOPStep step = draftedStep();
    switch (typedInputOf(run)) {
    case TypedInput::plain:
        step.instruction = QStringLiteral("Enter information");
        if (label)
            step.instruction += QStringLiteral(" in ") + outside(*label);
        break;
    case TypedInput::sensitive:
        step.instruction = QStringLiteral("Enter sensitive information");
        if (label)
            step.instruction += QStringLiteral(" in ") + outside(*label);
        break;
    case TypedInput::notRecorded: {
        const auto where = firstNonEmpty(first.app, first.window);
        step.instruction = QStringLiteral("Type in ")
            + (where ? outside(*where) : QStringLiteral("the focused window"))
            + QStringLiteral(" (keys not recorded)");
        break;
    }
    case TypedInput::grabbedByPrompt:
        step.instruction = QStringLiteral("Type in a prompt that held the keyboard (keys not recorded)");
        break;
    }
    step.timecode = timecodeFrom(first.ts, context.recordingStart);
    step.app = nonEmpty(first.app);
    step.window = nonEmpty(first.window);
    step.url = sanitizedURL(first.url);
    step.source.kind = SOPStepSourceKind::textEntry;
    step.source.eventIndex = run.first().offset;
    return step;
}

SOPStep webPinEventStep(
    DraftContext &context, const OrderedEvent &ordered, const QHash<qint64, BrowserPin> &pinsByIndex)
{
    const Event &event = ordered.element;
    const auto pinIndex = EventMeta::integer(event, QStringLiteral("pinIndex"));
    const auto found = pinIndex ? pinsByIndex.constFind(*pinIndex) : pinsByIndex.constEnd();
    const BrowserPin *pin = found != pinsByIndex.constEnd() ? &*found : nullptr;

    SOPStep step = draftedStep();
    const auto metaAria = EventMeta::text(event, QStringLiteral("ariaName"));
    const auto metaTag = EventMeta::text(event, QStringLiteral("tagName"));
    const auto label = pin ? firstNonEmpty(pin->ariaName, metaAria, pin->visibleText, metaTag, pin->tagName)
                           : firstNonEmpty(metaAria, metaTag);
    step.instruction
        = label ? QStringLiteral("Use ") + outside(*label) : QStringLiteral("Use the indicated web control");
    step.timecode = timecodeFrom(event.ts, context.recordingStart);
    step.app = nonEmpty(event.app);
    step.window = nonEmpty(event.window);
    step.url = event.url ? sanitizedURL(event.url) : (pin ? sanitizedURL(pin->url) : std::nullopt);

    const auto pinShot = pin ? context.paths.accepted(pin->screenshotPath) : std::nullopt;
    step.originalScreenshotPath = pinShot;
    if (!step.originalScreenshotPath)
        step.originalScreenshotPath
            = context.paths.accepted(EventMeta::text(event, QStringLiteral("pinScreenshot")));
    if (pin)
        step.focusedScreenshotPath = focusedScreenshotPath(context, *pin, pinShot);
    if (!step.focusedScreenshotPath)
        step.focusedScreenshotPath = existingFocusedPath(context, event, step.originalScreenshotPath);

    step.source.kind = SOPStepSourceKind::webPin;
    step.source.eventIndex = ordered.offset;
    step.source.browserPinIndex = pinIndex;
    return step;
}

SOPStep browserPinStep(DraftContext &context, const BrowserPin &pin)
{
    SOPStep step = draftedStep();
    const auto label = firstNonEmpty(pin.ariaName, pin.visibleText, pin.tagName);
    step.instruction
        = label ? QStringLiteral("Use ") + outside(*label) : QStringLiteral("Use the indicated web control");
    step.timecode = timecodeFrom(pin.timestamp, context.recordingStart);
    step.app = QStringLiteral("Browser");
    step.window = nonEmpty(pin.title);
    step.url = sanitizedURL(pin.url);
    step.originalScreenshotPath = context.paths.accepted(pin.screenshotPath);
    step.focusedScreenshotPath = focusedScreenshotPath(context, pin, step.originalScreenshotPath);
    step.source.kind = SOPStepSourceKind::webPin;
    step.source.browserPinIndex = pin.index;
    return step;
}

} // namespace

FocusCropper defaultFocusCropper()
{
    return [](const QString &screenshotPath, const BrowserBounds &bounds, double dpr) {
        return ElementScreenshotCropper::cropToFocus(screenshotPath, bounds, dpr);
    };
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> sanitizedURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return text;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    // Keep the address as written, up to its query or fragment.
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const qsizetype cut = trimmed.indexOf(queryOrFragment);
    return cut < 0 ? trimmed : trimmed.left(cut);
}

SOPSourceMedia sourceMedia(const Session &session)
{
    SOPSourceMedia media;
    if (const auto video = session.existingWalkthroughVideoFile())
        media.videoPath = QStringLiteral("video/") + QFileInfo(*video).fileName();
    if (QFileInfo::exists(session.filePath(QStringLiteral("narration/narration.caf"))))
        media.narrationAudioPath = QStringLiteral("narration/narration.caf");
    if (QFileInfo::exists(session.filePath(QStringLiteral("narration/narration.txt"))))
        media.transcriptPath = QStringLiteral("narration/narration.txt");
    return media;
}

QList<OrderedEvent> orderedEvents(const QList<Event> &events)
{
    QList<OrderedEvent> ordered;
    ordered.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i)
        ordered.append({ i, events[i] });
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const OrderedEvent &a, const OrderedEvent &b) { return a.element.ts < b.element.ts; });
    return ordered;
}

QHash<qint64, QString> screenshotPaths(const QList<OrderedEvent> &events)
{
    QHash<qint64, QString> paths;
    for (const OrderedEvent &ordered : events) {
        const Event &event = ordered.element;
        if (event.kind != Event::Kind::annotation || !event.meta)
            continue;
        const auto number = EventMeta::integer(event, QStringLiteral("clickIndex"));
        const auto path = EventMeta::text(event, QStringLiteral("clickScreenshot"));
        if (!number || !path || path->trimmed().isEmpty())
            continue;
        paths.insert(*number, path->trimmed());
    }
    return paths;
}

bool sameControl(const std::optional<Event::AXSnapshot> &a, const std::optional<Event::AXSnapshot> &b)
{
    const Event::AXSnapshot left = a.value_or(Event::AXSnapshot {});
    const Event::AXSnapshot right = b.value_or(Event::AXSnapshot {});
    return left.role == right.role && left.label == right.label && left.isSecure == right.isSecure;
}

QList<OrderedEvent> keyRun(const QList<OrderedEvent> &events, qsizetype start)
{
    QList<OrderedEvent> run;
    if (start < 0 || start >= events.size())
        return run;
    const Event &first = events[start].element;
    for (qsizetype i = start; i < events.size(); ++i) {
        const Event &event = events[i].element;
        if (event.kind != Event::Kind::key || event.app != first.app || event.window != first.window
            || !sameControl(event.ax, first.ax)
            || KeyRedactionReasons::of(event) != KeyRedactionReasons::of(first))
            break;
        run.append(events[i]);
    }
    return run;
}

SOPDocument makeDraft(const Session &session, const QList<Event> &events,
    const QList<BrowserPin> &browserPins, const FocusCropper &cropper)
{
    const QList<OrderedEvent> ordered = orderedEvents(events);
    const QHash<qint64, QString> clickShots = screenshotPaths(ordered);
    // The shared click-and-pin counter, not a click's position among clicks,
    // names its screenshot: pins taken between clicks shift the numbers.
    const QHash<qsizetype, qint64> stepNumbers = CaptureStepNumbering::stepNumbers(events);

    QHash<qint64, BrowserPin> pinsByIndex;
    for (const BrowserPin &pin : browserPins) {
        if (!pinsByIndex.contains(pin.index))
            pinsByIndex.insert(pin.index, pin);
    }
    QSet<qint64> eventBackedPinIndexes;
    for (const OrderedEvent &entry : ordered) {
        if (entry.element.kind != Event::Kind::webPin)
            continue;
        if (const auto index = EventMeta::integer(entry.element, QStringLiteral("pinIndex")))
            eventBackedPinIndexes.insert(*index);
    }
    const QHash<qsizetype, BrowserPin> clickPins
        = browserClickPinsByEventIndex(browserPins, ordered, eventBackedPinIndexes);
    QSet<qint64> clickPinIndexes;
    for (const BrowserPin &pin : clickPins)
        clickPinIndexes.insert(pin.index);

    QList<BrowserPin> standalone;
    for (const BrowserPin &pin : browserPins) {
        if (!eventBackedPinIndexes.contains(pin.index) && !clickPinIndexes.contains(pin.index))
            standalone.append(pin);
    }
    std::stable_sort(standalone.begin(), standalone.end(), [](const BrowserPin &a, const BrowserPin &b) {
        if (a.timestamp != b.timestamp)
            return a.timestamp < b.timestamp;
        return a.index < b.index;
    });

    double recordingStart = static_cast<double>(session.createdAt.toMSecsSinceEpoch()) / 1000.0;
    for (const OrderedEvent &entry : ordered) {
        if (entry.element.kind == Event::Kind::start) {
            recordingStart = entry.element.ts;
            break;
        }
    }

    ScreenshotPaths paths(session);
    DraftContext context { session, paths, cropper, recordingStart };
    QList<SOPStep> steps;
    QList<VisualTimelineEntry> visualTimeline;
    qsizetype cursor = 0;
    const auto appendPinStep = [&](const BrowserPin &pin) {
        visualTimeline.append({ steps.size(), pin.timestamp });
        steps.append(browserPinStep(context, pin));
    };

    qsizetype i = 0;
    while (i < ordered.size()) {
        const OrderedEvent &entry = ordered[i];
        while (cursor < standalone.size() && standalone[cursor].timestamp <= entry.element.ts)
            appendPinStep(standalone[cursor++]);
        switch (entry.element.kind) {
        case Event::Kind::click: {
            const auto pin = clickPins.constFind(entry.offset);
            const auto number = stepNumbers.constFind(entry.offset);
            const std::optional<QString> numbered
                = number != stepNumbers.constEnd() && clickShots.contains(*number)
                ? std::optional<QString>(clickShots.value(*number))
                : std::nullopt;
            visualTimeline.append({ steps.size(), entry.element.ts });
            steps.append(
                desktopClickStep(context, entry, pin != clickPins.constEnd() ? &*pin : nullptr, numbered));
            ++i;
            break;
        }
        case Event::Kind::key: {
            const QList<OrderedEvent> run = keyRun(ordered, i);
            steps.append(textEntryStep(context, run));
            i += run.size();
            break;
        }
        case Event::Kind::webPin:
            visualTimeline.append({ steps.size(), entry.element.ts });
            steps.append(webPinEventStep(context, entry, pinsByIndex));
            ++i;
            break;
        default:
            ++i;
            break;
        }
    }
    while (cursor < standalone.size())
        appendPinStep(standalone[cursor++]);

    QList<NarrationSegment> segments;
    if (const auto bytes = RecordFile::read(session.filePath(QStringLiteral("narration/segments.json")))) {
        if (const auto decoded = NarrationSegment::listFromJson(*bytes))
            segments = *decoded;
    }
    const auto transcript = RecordFile::readUtf8(session.filePath(QStringLiteral("narration/narration.txt")));
    const QStringList notes = alignNarration(segments, transcript, visualTimeline, steps);

    SOPDocument document;
    document.schema = 1;
    document.sessionID = session.id;
    document.title
        = session.name && !session.name->trimmed().isEmpty() ? *session.name : QStringLiteral("Untitled SOP");
    document.notes = notes;
    document.createdAt = session.createdAt;
    document.updatedAt = session.createdAt;
    document.steps = steps;
    document.sourceMedia = sourceMedia(session);
    return document;
}

} // namespace SOPDocBuilder::detail
