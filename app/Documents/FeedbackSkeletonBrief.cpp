#include "Documents/FeedbackDocBuilder.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FeedbackDocBuilder {
namespace {

struct StyleIntentGroup
{
    QStringList keywords;
    QStringList properties;
};

// A keyword heard in the narration makes its group's properties worth showing.
const QList<StyleIntentGroup> &styleIntentGroups()
{
    static const QList<StyleIntentGroup> groups {
        { { "color", "colour", "blue", "red", "green", "yellow", "purple", "pink", "orange", "dark", "light",
              "contrast", "shade", "tint", "hue", "gray", "grey", "white", "black" },
            { "color", "background-color", "background", "border", "box-shadow", "opacity" } },
        { { "font", "text", "type", "typography", "bold", "weight", "letter", "uppercase", "lowercase",
              "italic" },
            { "font-family", "font-size", "font-weight", "line-height", "letter-spacing", "text-align" } },
        { { "size", "big", "small", "large", "tiny", "smaller", "larger", "bigger" },
            { "font-size", "width", "height", "padding", "margin" } },
        { { "width", "wide", "wider", "narrow", "narrower", "skinny" },
            { "width", "padding", "margin", "display" } },
        { { "height", "tall", "taller", "short", "shorter" },
            { "height", "padding", "margin", "line-height" } },
        { { "space", "spacing", "gap", "padding", "margin", "cramped", "tight", "room", "breathing" },
            { "padding", "margin", "line-height", "display" } },
        { { "round", "rounded", "corner", "radius", "square" }, { "border-radius", "border" } },
        { { "shadow", "elevation", "depth", "flat" }, { "box-shadow" } },
        { { "align", "center", "centre", "centered", "left", "right", "position", "move", "place" },
            { "text-align", "position", "display", "margin" } },
        { { "hide", "hidden", "show", "visible", "overflow", "scroll", "clip" },
            { "display", "opacity", "overflow", "z-index" } },
    };
    return groups;
}

const QStringList &typographyProperties()
{
    static const QStringList properties { "font-family", "font-size", "font-weight", "font-style",
        "line-height", "letter-spacing", "text-align", "text-transform", "text-decoration" };
    return properties;
}

const QStringList &inspirationPhrases()
{
    static const QStringList phrases { "inspiration", "inspired", "reference site", "for reference",
        "moodboard", "mood board", "capture this", "steal this", "i want something like", "i like how they",
        "i love how they", "love how this", "like how this" };
    return phrases;
}

} // namespace

StylePairs relevantStyles(const QMap<QString, QString> &styles, const std::optional<QString> &comment)
{
    const QString lower = comment.value_or(QString()).toLower();
    QStringList selection;
    for (const StyleIntentGroup &group : styleIntentGroups()) {
        const bool matches = std::any_of(group.keywords.begin(), group.keywords.end(),
            [&](const QString &keyword) { return lower.contains(keyword); });
        if (!matches)
            continue;
        for (const QString &property : group.properties)
            if (styles.contains(property) && !selection.contains(property))
                selection.append(property);
    }
    const qsizetype matched = selection.size();
    for (const QString &property : typographyProperties())
        if (styles.contains(property) && !selection.contains(property))
            selection.append(property);
    if (matched == 0) {
        // QMap keys come sorted by plain string comparison.
        qsizetype added = 0;
        for (auto it = styles.constBegin(); it != styles.constEnd() && added < 8; ++it) {
            if (selection.contains(it.key()))
                continue;
            selection.append(it.key());
            ++added;
        }
    }
    StylePairs pairs;
    for (const QString &property : selection)
        pairs.append({ property, styles.value(property) });
    return pairs;
}

BriefSessionType detectSessionType(const QString &transcript)
{
    const QString lower = transcript.toLower();
    for (const QString &phrase : inspirationPhrases())
        if (lower.contains(phrase))
            return BriefSessionType::inspirationCapture;
    return BriefSessionType::revisionFeedback;
}

std::optional<QString> briefTargetArtifact(const QList<Event> &events, const QList<BrowserPin> &pins)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const BrowserPin &pin : pins) {
        if (!pin.url || pin.url->isEmpty())
            continue;
        if (!counts.contains(*pin.url))
            order.append(*pin.url);
        ++counts[*pin.url];
    }
    if (!order.isEmpty()) {
        // Of equally frequent addresses the one seen first wins.
        QString best = order.first();
        for (const QString &url : order)
            if (counts.value(url) > counts.value(best))
                best = url;
        return best;
    }
    for (const Event &event : events)
        if (event.url && !event.url->isEmpty())
            return event.url;
    return std::nullopt;
}

std::optional<BriefEnvironment> briefEnvironment(const QList<BrowserPin> &pins)
{
    const auto pin = std::find_if(
        pins.begin(), pins.end(), [](const BrowserPin &p) { return p.viewport || p.colorScheme; });
    if (pin == pins.end())
        return std::nullopt;
    BriefEnvironment environment;
    if (pin->viewport) {
        if (pin->viewport->width && pin->viewport->height)
            environment.viewport
                = QStringLiteral("%1\u00D7%2").arg(*pin->viewport->width).arg(*pin->viewport->height);
        if (pin->viewport->width)
            environment.device
                = *pin->viewport->width < 768 ? QStringLiteral("mobile") : QStringLiteral("desktop");
    }
    environment.theme = pin->colorScheme;
    if (!environment.theme && !environment.device)
        return std::nullopt;
    return environment;
}

QString formatDuration(double seconds)
{
    double rounded = std::round(seconds);
    if (!(rounded > 0))
        rounded = 0;
    rounded = std::min(rounded, static_cast<double>(std::numeric_limits<qint32>::max()) * 3600.0);
    const qint64 total = static_cast<qint64>(rounded);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 secs = total % 60;
    if (total >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
}

FeedbackBrief buildSkeletonBrief(const Session &session, const QList<Event> &events,
    const QList<NarrationSegment> &segments, const BrowserEvidence &browser,
    const BrowserArtifactExclusions &exclusions, const QHash<QString, QString> &focusImages)
{
    const QList<ReviewStep> steps = reviewSteps(events);
    const QHash<qint64, BrowserPin> paired
        = pairBrowserPins(pairableClickPins(browser.pins, exclusions), steps);
    const QHash<qint64, NarrationSegment> segmentsByIndex = segmentMap(segments);

    FeedbackBrief brief;
    brief.source = FeedbackBrief::Source::skeleton;
    for (const ReviewStep &step : steps) {
        const auto segment = segmentsByIndex.constFind(step.number);
        if (segment == segmentsByIndex.constEnd() || segment->text.trimmed().isEmpty())
            continue;
        FeedbackBriefItem item;
        item.id = QStringLiteral("R-%1").arg(brief.items.size() + 1);
        item.tag = BriefTag::review;
        item.confidence = BriefConfidence::low;
        item.text = segment->text;
        item.stepIndex = step.number;
        item.timecode = formatDuration(relativeTime(step.event.ts, events));
        if (const auto pin = paired.constFind(step.number); pin != paired.constEnd()) {
            BriefBinding binding;
            binding.pinIndex = pin->index;
            binding.selector = pin->selector;
            binding.sourceURL = pin->url ? pin->url : step.event.url;
            binding.fullScreenshot = pin->screenshotPath;
            if (pin->screenshotPath && focusImages.contains(*pin->screenshotPath))
                binding.focusImage = focusImages.value(*pin->screenshotPath);
            binding.visibleText = pin->visibleText;
            for (const auto &[property, value] : relevantStyles(pin->computedStyles, segment->text))
                binding.relevantStyles.append(property + QStringLiteral(": ") + value);
            item.binding = binding;
        }
        brief.items.append(item);
    }
    brief.sessionType = detectSessionType(readTranscript(session));
    brief.targetArtifact = briefTargetArtifact(events, browser.pins);
    brief.environment = briefEnvironment(browser.pins);
    return brief;
}

} // namespace FeedbackDocBuilder
