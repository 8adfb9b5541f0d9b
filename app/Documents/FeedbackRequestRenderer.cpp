#include "Documents/FeedbackDocBuilder.h"

#include "Documents/DocumentText.h"
#include "Documents/EventMeta.h"
#include "Documents/FeedbackMarkdownText.h"
#include "Platform/MicrophoneInput.h"

#include <QFileInfo>
#include <QLocale>

namespace FeedbackDocBuilder {
namespace {

using FeedbackMarkdownText::integer;

using FeedbackMarkdownText::code;
using FeedbackMarkdownText::formatted;
using FeedbackMarkdownText::prose;
using FeedbackMarkdownText::target;

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

const QString generalPrompt
    = QStringLiteral("## Prompt for the AI\n\n"
                     "Treat the screenshots above as ground truth for the current UI. Use my narration as "
                     "the description of the "
                     "desired change. Before editing code, inspect the referenced files in this folder and "
                     "connect each change to "
                     "the relevant step number.\n\n"
                     "When you propose or make code edits:\n\n"
                     "1. Reference the step number you are addressing.\n"
                     "2. Name the files you expect to change before changing them.\n"
                     "3. Note which screenshots should look different after the change.\n"
                     "4. Preserve behavior that is unrelated to this request.\n");

QString modePrompt(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("## Prompt for the AI\n\nDiagnose the issue captured above. The console + "
                              "network failures point at "
                              "runtime symptoms; the pinned DOM context shows where in the page they "
                              "surfaced. Before proposing a "
                              "fix:\n\n1. Restate which console/network signal you think is the root "
                              "cause.\n2. Name the file(s) you "
                              "expect to change to fix it.\n3. Note what the user should see in the browser "
                              "to know the fix worked.");
    case BrowserMode::developer:
        return QStringLiteral(
            "## Prompt for the AI\n\nImplement the requested change. Treat the screenshots as ground truth "
            "for the "
            "current UI and the narration as the desired change. The pinned DOM/selectors/computed styles "
            "tell you "
            "exactly which elements you're working with. Before editing:\n\n1. Reference the pin number you "
            "are "
            "addressing.\n2. Name the files you expect to change before changing them.\n3. Note which "
            "screenshots "
            "should look different after the change.\n4. Preserve behavior unrelated to this request.");
    case BrowserMode::uxUI:
        return QStringLiteral(
            "## Prompt for the AI\n\nCritique the design captured above and propose specific improvements. "
            "The "
            "screenshots are ground truth; the typography, spacing, and viewport context tell you what the "
            "user "
            "sees. Before suggesting changes:\n\n1. Reference the pin number you are addressing.\n2. Call "
            "out what "
            "specifically is working or not (hierarchy, contrast, rhythm, alignment, density).\n3. Suggest "
            "concrete "
            "CSS/markup changes, not just descriptions.\n4. Note any accessibility implications (role, name, "
            "contrast, hit target).");
    case BrowserMode::cro:
        return QStringLiteral(
            "## Prompt for the AI\n\nPropose conversion improvements based on the evidence above. The pinned "
            "CTA/form/hero snapshots and the above-fold viewport context show what the visitor sees first. "
            "Before "
            "suggesting changes:\n\n1. Reference the pin number you are addressing.\n2. State the conversion "
            "hypothesis (what behavior should change and why).\n3. Suggest a concrete copy / layout / CTA "
            "change.\n4. Note how the change could be A/B tested.");
    }
    return {};
}

QString recordedAt(const QDateTime &createdAt)
{
    const QDateTime local = createdAt.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

void appendPairedElement(QString &out, qint64 number, const BrowserPin &pin,
    const QHash<qint64, NarrationSegment> &segments, const QHash<QString, QString> &focusImages)
{
    if (pin.screenshotPath && focusImages.contains(*pin.screenshotPath))
        out += QStringLiteral("\n![Focused element for step %1](%2)\n\n")
                   .arg(number)
                   .arg(target(focusImages.value(*pin.screenshotPath)));
    out += QStringLiteral("- Browser element: ") + prose(pin.tagName.value_or(QStringLiteral("element")))
        + QStringLiteral("\n");
    if (present(pin.role)) {
        out += QStringLiteral("- Browser role: ") + prose(*pin.role);
        if (present(pin.ariaName))
            out += QStringLiteral(" \u201C") + prose(*pin.ariaName) + QStringLiteral("\u201D");
        out += QStringLiteral("\n");
    }
    if (present(pin.selector))
        out += QStringLiteral("- Browser selector: ") + code(*pin.selector) + QStringLiteral("\n");
    if (pin.bounds)
        out += QStringLiteral("- Browser bounds: ") + integer(pin.bounds->width) + QStringLiteral("\u00D7")
            + integer(pin.bounds->height) + QStringLiteral(" at (") + integer(pin.bounds->x)
            + QStringLiteral(", ") + integer(pin.bounds->y) + QStringLiteral(")\n");
    if (present(pin.colorScheme))
        out += QStringLiteral("- Browser color scheme: ") + prose(*pin.colorScheme) + QStringLiteral("\n");
    if (pin.viewport && pin.viewport->width && pin.viewport->height) {
        const BrowserViewport &viewport = *pin.viewport;
        out += QStringLiteral("- Browser viewport: ") + QString::number(*viewport.width)
            + QStringLiteral("\u00D7") + QString::number(*viewport.height);
        if (viewport.devicePixelRatio)
            out += QStringLiteral(" @") + formatDPR(*viewport.devicePixelRatio) + QStringLiteral("x");
        if (viewport.scrollX && viewport.scrollY && !(*viewport.scrollX == 0 && *viewport.scrollY == 0))
            out += QStringLiteral(", scrolled (") + integer(*viewport.scrollX) + QStringLiteral(", ")
                + integer(*viewport.scrollY) + QStringLiteral(")");
        out += QStringLiteral("\n");
    }
    if (!pin.computedStyles.isEmpty()) {
        const auto segment = segments.constFind(number);
        const StylePairs styles = relevantStyles(pin.computedStyles,
            segment != segments.constEnd() ? std::optional<QString>(segment->text) : std::nullopt);
        if (!styles.isEmpty())
            out += QStringLiteral("- Browser styles: ") + prose(formatStyles(styles)) + QStringLiteral("\n");
    }
    if (present(pin.visibleText))
        out += QStringLiteral("- Browser visible text: ") + prose(pin.visibleText->left(240))
            + QStringLiteral("\n");
    if (present(pin.jsonPath))
        out += QStringLiteral("- Browser JSON: ") + code(*pin.jsonPath) + QStringLiteral("\n");
}

void appendStep(QString &out, const ReviewStep &step, const QList<Event> &events,
    const QHash<qint64, QString> &screenshots, const QHash<qint64, BrowserPin> &paired,
    const QHash<qint64, NarrationSegment> &segments, const QHash<QString, QString> &focusImages)
{
    const Event &event = step.event;
    const bool isPin = event.kind == Event::Kind::webPin;
    QString clicked;
    if (isPin) {
        clicked = QStringLiteral("web pin: ")
            + prose(EventMeta::text(event, QStringLiteral("tagName")).value_or(QStringLiteral("element")));
    } else if (event.ax && present(event.ax->label)) {
        clicked = QLatin1Char('"') + prose(*event.ax->label) + QLatin1Char('"');
    } else {
        clicked = QStringLiteral("(") + integer(event.x.value_or(0)) + QStringLiteral(", ")
            + integer(event.y.value_or(0)) + QStringLiteral(")");
    }
    const QString app
        = event.app.value_or(isPin ? QStringLiteral("Tandrel Browser") : QStringLiteral("unknown app"));
    out += QStringLiteral("### Step %1 - %2 - ")
               .arg(step.number)
               .arg(formatDuration(relativeTime(event.ts, events)))
        + (isPin ? QString() : QStringLiteral("clicked ")) + clicked + QStringLiteral(" in ") + prose(app)
        + QStringLiteral("\n\n");

    if (const auto shot = screenshotPath(event, step.captureNumber, screenshots))
        out += QStringLiteral("![%1 %2](%3)\n\n")
                   .arg(isPin ? QStringLiteral("Web Pin") : QStringLiteral("Click"))
                   .arg(step.number)
                   .arg(target(*shot));
    if (present(event.url))
        out += QStringLiteral("- URL: ") + prose(*event.url) + QStringLiteral("\n");
    if (isPin && event.meta && !event.meta->isEmpty()) {
        const auto selector = EventMeta::text(event, QStringLiteral("selector"));
        if (present(selector))
            out += QStringLiteral("- Selector: ") + code(*selector) + QStringLiteral("\n");
        const auto json = EventMeta::text(event, QStringLiteral("pinJson"));
        if (present(json))
            out += QStringLiteral("- Pin JSON: ") + code(*json) + QStringLiteral("\n");
    }
    if (present(event.window))
        out += QStringLiteral("- Window: ") + prose(*event.window) + QStringLiteral("\n");
    if (const auto pin = paired.constFind(step.number); pin != paired.constEnd())
        appendPairedElement(out, step.number, *pin, segments, focusImages);
    const auto segment = segments.constFind(step.number);
    if (segment != segments.constEnd() && !segment->text.isEmpty())
        out += QStringLiteral("\n> ") + segment->text + QStringLiteral("\n");
    else
        out += QStringLiteral("\n> _No narration segment aligned to this click._\n");
    out += QStringLiteral("\n");
}

QString transcriptBlock(const QString &transcript, const QList<Event> &events)
{
    const std::optional<QString> status = narrationStatus(events);
    const bool trouble = status && MicrophoneInput::statusIndicatesTrouble(*status);
    QString out;
    if (!transcript.trimmed().isEmpty()) {
        out += transcript + QStringLiteral("\n\n");
        if (trouble)
            out += QStringLiteral("> \u26A0\uFE0F Transcription status: ") + *status
                + QStringLiteral(" The transcript above may be incomplete \u2014 fall back to "
                                 "`narration/narration.caf` if anything is missing.\n\n");
    } else {
        out += QStringLiteral(
            "_No transcript was captured. Check `narration/narration.caf` for the raw audio._\n\n");
        if (present(status))
            out += QStringLiteral("> Transcription status: ") + *status + QStringLiteral("\n\n");
    }
    return out;
}

} // namespace

QString summary(const QString &transcript)
{
    const QString trimmed = transcript.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral(
            "_Describe the requested UI change here, or rely on the walkthrough and raw audio._");
    if (DocumentText::characterCount(trimmed) > 360)
        return DocumentText::leadingCharacters(trimmed, 360) + QStringLiteral("...");
    return trimmed;
}

std::optional<QString> screenshotPath(
    const Event &event, qint64 renderedIndex, const QHash<qint64, QString> &screenshots)
{
    if (event.kind == Event::Kind::webPin && event.meta && !event.meta->isEmpty()) {
        if (const auto path = EventMeta::text(event, QStringLiteral("pinScreenshot")))
            return path;
        if (const auto number = EventMeta::integer(event, QStringLiteral("pinIndex"))) {
            if (screenshots.contains(*number))
                return screenshots.value(*number);
            return std::nullopt;
        }
    }
    if (screenshots.contains(renderedIndex))
        return screenshots.value(renderedIndex);
    return std::nullopt;
}

std::optional<QString> narrationStatus(const QList<Event> &events)
{
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->kind != Event::Kind::voiceNote)
            continue;
        return EventMeta::text(*it, QStringLiteral("transcriptionStatus"));
    }
    return std::nullopt;
}

QString renderBrief(const FeedbackBrief &brief)
{
    if (brief.items.isEmpty() && !brief.targetArtifact && !brief.environment)
        return {};
    QString out = QStringLiteral("## Design Review Brief\n\n");
    if (brief.source == FeedbackBrief::Source::skeleton)
        out += QStringLiteral(
            "_Deterministic skeleton \u2014 every ask is `confidence: low`. The AI synthesis pass "
            "replaces this with deduplicated, intent-tagged asks when it runs._\n\n");
    out += QStringLiteral("- Session type: ") + BriefSessionTypes::rawValue(brief.sessionType)
        + QStringLiteral("\n");
    if (present(brief.targetArtifact))
        out += QStringLiteral("- Target artifact: ") + prose(*brief.targetArtifact) + QStringLiteral("\n");
    if (brief.environment) {
        QStringList pieces;
        if (brief.environment->viewport)
            pieces.append(QStringLiteral("viewport ") + *brief.environment->viewport);
        if (brief.environment->theme)
            pieces.append(QStringLiteral("theme ") + *brief.environment->theme);
        if (brief.environment->device)
            pieces.append(*brief.environment->device);
        if (!pieces.isEmpty())
            out += QStringLiteral("- Environment: ") + prose(pieces.join(QStringLiteral(" \u00B7 ")))
                + QStringLiteral("\n");
    }
    out += QStringLiteral("\n");
    if (brief.items.isEmpty()) {
        out += QStringLiteral(
            "_No narration was captured to seed the brief \u2014 see the walkthrough below._\n\n");
        return out;
    }
    const bool inspiration = brief.sessionType == BriefSessionType::inspirationCapture;
    out += inspiration ? QStringLiteral("### Reference wants (tentative \u2014 confirm before acting)\n\n")
                       : QStringLiteral("### Asks (tentative \u2014 confirm before acting)\n\n");
    for (const FeedbackBriefItem &item : brief.items) {
        QStringList notes;
        if (inspiration) {
            out += QStringLiteral("- ") + formatted(item.text);
            if (item.binding && present(item.binding->sourceURL))
                notes.append(QStringLiteral("source ") + prose(*item.binding->sourceURL));
        } else {
            // The id with its dot: an id of digits would start a numbered list.
            out += prose(item.id + QLatin1Char('.')) + QStringLiteral(" [")
                + BriefTags::rawValue(item.tag).toUpper() + QStringLiteral(" \u00B7 ")
                + BriefConfidences::rawValue(item.confidence) + QStringLiteral("] ") + formatted(item.text);
        }
        if (item.timecode)
            notes.append(prose(*item.timecode));
        if (item.binding && item.binding->pinIndex)
            notes.append(QStringLiteral("pin %1").arg(*item.binding->pinIndex));
        if (!notes.isEmpty())
            out += QStringLiteral(" (") + notes.join(QStringLiteral(" \u00B7 ")) + QStringLiteral(")");
        // Each ask a paragraph of its own, so that its emphasis cannot reach the next.
        out += inspiration ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
    if (inspiration)
        out += QStringLiteral("\n");
    return out;
}

QString render(const Session &session, const QList<Event> &events, const QList<NarrationSegment> &segments,
    const BrowserEvidence &browser, const QList<FeedbackViewportScreenshot> &viewports,
    const BrowserArtifactExclusions &exclusions, BrowserMode browserMode,
    const QHash<QString, QString> &focusImages, const FeedbackBrief &brief)
{
    const QList<ReviewStep> steps = reviewSteps(events);
    const QHash<qint64, BrowserPin> paired
        = pairBrowserPins(pairableClickPins(browser.pins, exclusions), steps);
    const QHash<qint64, QString> screenshots = screenshotMap(events);
    const QHash<qint64, NarrationSegment> segmentsByIndex = segmentMap(segments);
    const QString transcript = readTranscript(session);
    const auto video = session.existingWalkthroughVideoFile();
    const QString videoPath = video ? QStringLiteral("video/") + QFileInfo(*video).fileName()
                                    : QStringLiteral("video/walkthrough.mov");

    BrowserEvidence otherEvidence;
    for (const BrowserPin &pin : browser.pins)
        if (pin.source != BrowserEvidenceSource::click)
            otherEvidence.pins.append(pin);
    otherEvidence.console = browser.console;
    otherEvidence.networkFailures = browser.networkFailures;
    const bool hasBrowserEvidence = !browser.pins.isEmpty() || !browser.console.isEmpty()
        || !browser.networkFailures.isEmpty() || !viewports.isEmpty();
    const bool hasSectionEvidence = !otherEvidence.pins.isEmpty() || !browser.console.isEmpty()
        || !browser.networkFailures.isEmpty() || !viewports.isEmpty();

    QString out = QStringLiteral("# UI Change Request - ")
        + (present(session.name) ? *session.name : session.id) + QStringLiteral("\n\n");
    out += QStringLiteral("_Recorded with Tandrel on ") + recordedAt(session.createdAt)
        + QStringLiteral(". Video, audio, transcript, and click screenshots are in this folder._\n\n");
    out += renderBrief(brief);
    out += QStringLiteral("## What I'm asking for\n\n") + summary(transcript) + QStringLiteral("\n\n");
    if (hasSectionEvidence)
        out += renderBrowserEvidence(
            otherEvidence, viewports, exclusions, segmentsByIndex, browserMode, focusImages);

    out += QStringLiteral("## Walkthrough\n\n");
    if (steps.isEmpty())
        out += QStringLiteral(
            "_No clicks were captured. Use the full video and transcript as the source of truth._\n\n");
    for (const ReviewStep &step : steps)
        appendStep(out, step, events, screenshots, paired, segmentsByIndex, focusImages);

    out += QStringLiteral("## Full Narration Transcript\n\n") + transcriptBlock(transcript, events);

    const bool hasWebPins = std::any_of(
        events.begin(), events.end(), [](const Event &event) { return event.kind == Event::Kind::webPin; });
    out += QStringLiteral("## Reference Files\n\n");
    out += QStringLiteral("- Video: `") + videoPath + QStringLiteral("`\n");
    out += QStringLiteral("- Audio: `narration/narration.caf`\n- Transcript: `narration/narration.txt`\n"
                          "- Per-click screenshots: `clicks/`\n");
    if (session.kind == SessionKind::webFeedback || hasWebPins)
        out += QStringLiteral("- Browser pins: `pins/`\n");
    if (hasBrowserEvidence)
        out += QStringLiteral("- Browser companion artifacts: `browser/`\n");
    out += QStringLiteral("- Structured context: `context.json`\n\n");
    out += QStringLiteral(
        "Share `request.md` together with its referenced image folders, or use **Export Documents "
        "& Images** to keep them together. Pasting the Markdown text alone does not attach the "
        "images.\n\n");
    out += QStringLiteral("---\n\n");
    if (hasBrowserEvidence) {
        out += modePrompt(browserMode);
        if (!out.endsWith(QLatin1Char('\n')))
            out += QStringLiteral("\n");
    } else {
        out += generalPrompt;
    }
    return out;
}

} // namespace FeedbackDocBuilder
