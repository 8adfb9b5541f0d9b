#include "Documents/FeedbackDocBuilder.h"

#include "Documents/DocumentText.h"
#include "Documents/FeedbackMarkdownText.h"

#include <cmath>

namespace FeedbackDocBuilder {
namespace {

using FeedbackMarkdownText::integer;

using FeedbackMarkdownText::code;
using FeedbackMarkdownText::prose;
using FeedbackMarkdownText::target;

QString modeLine(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral(
            "_Mode: **Debug**. The evidence below is focused on a runtime issue \u2014 console "
            "errors, failed network requests, and the DOM context where the problem was "
            "observed._");
    case BrowserMode::developer:
        return QStringLiteral(
            "_Mode: **Developer**. The evidence below is structured for code changes \u2014 DOM "
            "selectors, nearby markup, computed styles, and framework component hints._");
    case BrowserMode::uxUI:
        return QStringLiteral(
            "_Mode: **Design Review**. The evidence below is structured for design feedback "
            "\u2014 section screenshots, viewport, typography, spacing, and accessibility "
            "role/name._");
    case BrowserMode::cro:
        return QStringLiteral(
            "_Mode: **CRO**. The evidence below is structured for conversion feedback \u2014 "
            "CTA / form / hero snapshots, above-fold context, and visible copy._");
    }
    return {};
}

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

void appendPin(QString &out, const BrowserPin &pin, const QHash<qint64, NarrationSegment> &segments,
    const QHash<QString, QString> &focusImages)
{
    const QString number = QString::number(pin.index);
    out += QStringLiteral("### Pin ") + number + QStringLiteral(" \u2014 ")
        + prose(pin.tagName.value_or(QStringLiteral("element"))) + QStringLiteral("\n\n");
    if (present(pin.screenshotPath)) {
        if (focusImages.contains(*pin.screenshotPath)) {
            out += QStringLiteral("![Pin ") + number + QStringLiteral(" (focused element)](")
                + target(focusImages.value(*pin.screenshotPath)) + QStringLiteral(")\n\n");
            out += QStringLiteral("- Full viewport screenshot: ") + code(*pin.screenshotPath)
                + QStringLiteral("\n");
        } else {
            out += QStringLiteral("![Pin ") + number + QStringLiteral("](") + target(*pin.screenshotPath)
                + QStringLiteral(")\n\n");
        }
    }
    if (present(pin.url))
        out += QStringLiteral("- URL: ") + prose(*pin.url) + QStringLiteral("\n");
    if (present(pin.role)) {
        out += QStringLiteral("- Role: ") + prose(*pin.role);
        if (present(pin.ariaName))
            out += QStringLiteral(" \u201C") + prose(*pin.ariaName) + QStringLiteral("\u201D");
        out += QStringLiteral("\n");
    }
    if (present(pin.selector))
        out += QStringLiteral("- Selector: ") + code(*pin.selector) + QStringLiteral("\n");
    if (pin.bounds)
        out += QStringLiteral("- Element bounds: ") + integer(pin.bounds->width) + QStringLiteral("\u00D7")
            + integer(pin.bounds->height) + QStringLiteral(" at (") + integer(pin.bounds->x)
            + QStringLiteral(", ") + integer(pin.bounds->y) + QStringLiteral(")\n");
    if (pin.viewport && pin.viewport->width && pin.viewport->height) {
        const BrowserViewport &viewport = *pin.viewport;
        out += QStringLiteral("- Viewport: ") + QString::number(*viewport.width) + QStringLiteral("\u00D7")
            + QString::number(*viewport.height);
        if (viewport.devicePixelRatio)
            out += QStringLiteral(" @") + formatDPR(*viewport.devicePixelRatio) + QStringLiteral("x");
        if (viewport.scrollX && viewport.scrollY && !(*viewport.scrollX == 0 && *viewport.scrollY == 0))
            out += QStringLiteral(", scrolled (") + integer(*viewport.scrollX) + QStringLiteral(", ")
                + integer(*viewport.scrollY) + QStringLiteral(")");
        out += QStringLiteral("\n");
    }
    if (present(pin.colorScheme))
        out += QStringLiteral("- Color scheme: ") + prose(*pin.colorScheme) + QStringLiteral("\n");
    if (present(pin.title))
        out += QStringLiteral("- Page title: ") + prose(*pin.title) + QStringLiteral("\n");
    // The narration follows the extension's own number, also for a pin the store moved.
    const auto segment = segments.constFind(pin.narrationNumber());
    const std::optional<QString> comment
        = segment != segments.constEnd() ? std::optional<QString>(segment->text) : std::nullopt;
    if (!pin.computedStyles.isEmpty()) {
        const StylePairs styles = relevantStyles(pin.computedStyles, comment);
        if (!styles.isEmpty())
            out += QStringLiteral("- Styles: ") + prose(formatStyles(styles)) + QStringLiteral("\n");
    }
    if (present(pin.jsonPath))
        out += QStringLiteral("- Raw pin JSON: ") + code(*pin.jsonPath) + QStringLiteral("\n");
    if (comment && !comment->isEmpty())
        out += QStringLiteral("\n> ") + *comment + QStringLiteral("\n");
    out += QStringLiteral("\n");
}

} // namespace

QString formatDPR(double ratio)
{
    if (std::isfinite(ratio) && std::trunc(ratio) == ratio && std::fabs(ratio) < 9.2e18)
        return QString::number(static_cast<qint64>(ratio));
    return QString::asprintf("%g", ratio);
}

QString formatStyles(const StylePairs &styles)
{
    QStringList parts;
    for (const auto &[property, value] : styles)
        parts.append(property + QStringLiteral(": ") + value);
    return parts.join(QStringLiteral("; "));
}

QString renderBrowserEvidence(const BrowserEvidence &browser,
    const QList<FeedbackViewportScreenshot> &viewports, const BrowserArtifactExclusions &exclusions,
    const QHash<qint64, NarrationSegment> &segmentMap, BrowserMode mode,
    const QHash<QString, QString> &focusImages)
{
    QString out = QStringLiteral("## Browser Evidence\n\n") + modeLine(mode) + QStringLiteral("\n\n");
    out += QStringLiteral(
        "_Captured from the Tandrel browser companion. Pin and diagnostic toggles in Tandrel's "
        "review pane control those entries; saved viewport screenshots are included below._\n\n");

    if (browser.pins.isEmpty()) {
        out += QStringLiteral("_No pinned elements._\n\n");
    } else {
        bool any = false;
        for (const BrowserPin &pin : browser.pins) {
            if (exclusions.excludesPin(pin))
                continue;
            any = true;
            appendPin(out, pin, segmentMap, focusImages);
        }
        if (!any)
            out += QStringLiteral("_All pinned elements were excluded by the reviewer._\n\n");
    }

    if (!viewports.isEmpty()) {
        out += QStringLiteral("### Viewport captures\n\n");
        qsizetype number = 0;
        for (const FeedbackViewportScreenshot &capture : viewports) {
            const QString link = target(capture.screenshotPath);
            out += QStringLiteral("![Viewport capture %1](%2)\n\n").arg(++number).arg(link);
            out += QStringLiteral("- Image dimensions: %1\u00D7%2 pixels\n")
                       .arg(capture.width)
                       .arg(capture.height);
            out += QStringLiteral("- Screenshot: [Open viewport screenshot](%1)\n\n").arg(link);
        }
    }

    if (!browser.console.isEmpty()) {
        out += QStringLiteral("### Console\n\n");
        QString lines;
        for (qsizetype i = 0; i < browser.console.size(); ++i) {
            if (exclusions.excludesConsoleEntry(i))
                continue;
            const BrowserConsoleEvent &entry = browser.console[i];
            lines += QStringLiteral("- **") + prose(entry.level.toUpper()) + QStringLiteral("** ") + prose(entry.text);
            if (present(entry.source))
                lines += QStringLiteral(" _(") + prose(*entry.source) + QStringLiteral(")_");
            lines += QStringLiteral("\n");
        }
        out += lines.isEmpty() ? QStringLiteral("_All console entries were excluded._\n\n")
                               : lines + QStringLiteral("\n");
    }

    if (!browser.networkFailures.isEmpty()) {
        out += QStringLiteral("### Network Failures\n\n");
        QString lines;
        for (qsizetype i = 0; i < browser.networkFailures.size(); ++i) {
            if (exclusions.excludesNetworkFailure(i))
                continue;
            const BrowserNetworkFailure &failure = browser.networkFailures[i];
            lines += QStringLiteral("- ") + prose(failure.method) + QStringLiteral(" ")
                + (failure.url ? prose(*failure.url) : QStringLiteral("(unknown URL)")) + QStringLiteral(" \u2192 ")
                + (failure.status ? QString::number(*failure.status) : QStringLiteral("\u2014"));
            if (present(failure.failureReason))
                lines += QStringLiteral(" \u2014 ") + prose(*failure.failureReason);
            lines += QStringLiteral("\n");
        }
        out += lines.isEmpty() ? QStringLiteral("_All network failures were excluded._\n\n")
                               : lines + QStringLiteral("\n");
    }
    return out;
}

} // namespace FeedbackDocBuilder
