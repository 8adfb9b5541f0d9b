#include "Documents/SOPDocBuilder.h"

#include "Documents/DocumentText.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace SOPDocBuilder {
namespace {

const QString emDashSeparator = QStringLiteral(" \u2014 ");

QString trimmed(const QString &text)
{
    return text.trimmed();
}

const QRegularExpression &lineBreaks()
{
    static const QRegularExpression pattern(QStringLiteral("\r\n|[\n\r\u2028\u2029\u0085\v\f]"));
    return pattern;
}

// A heading is one line: a line break in user text would end it and let the
// rest start a heading or list of its own.
QString singleLine(const QString &text)
{
    QString result = text;
    result.replace(lineBreaks(), QStringLiteral(" "));
    return result;
}

// Every line of a quote keeps its "> ", so a break can't leave the quote.
QString quoted(const QString &text)
{
    QString result = text;
    result.replace(lineBreaks(), QStringLiteral("\n> "));
    return result;
}

} // namespace

QString formatTimecode(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    double rounded = std::round(seconds);
    if (rounded < 0)
        rounded = 0;
    // Anything past this is far beyond any recording; keep the arithmetic defined.
    constexpr double limit = static_cast<double>(std::numeric_limits<qint64>::max() / 2);
    const qint64 whole = rounded >= limit ? static_cast<qint64>(limit) : static_cast<qint64>(rounded);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> preferredScreenshot(const SOPStep &step)
{
    if (step.focusedScreenshotPath) {
        const QString focused = trimmed(*step.focusedScreenshotPath);
        if (!focused.isEmpty())
            return focused;
    }
    if (step.originalScreenshotPath) {
        const QString original = trimmed(*step.originalScreenshotPath);
        if (!original.isEmpty())
            return original;
    }
    return std::nullopt;
}

void appendList(const QString &title, const QStringList &items, QString &markdown)
{
    QStringList kept;
    for (const QString &item : items) {
        if (!trimmed(item).isEmpty())
            kept.append(item);
    }
    if (kept.isEmpty())
        return;
    markdown += QStringLiteral("## ") + title + QStringLiteral("\n\n");
    for (const QString &item : kept)
        markdown += QStringLiteral("- ") + item + QStringLiteral("\n");
    markdown += QStringLiteral("\n");
}

QString renderMarkdownUnchecked(const SOPDocument &document)
{
    QString md;
    md += QStringLiteral("# ") + singleLine(document.title) + QStringLiteral("\n\n");
    if (!trimmed(document.purpose).isEmpty())
        md += QStringLiteral("## Purpose\n\n") + document.purpose + QStringLiteral("\n\n");
    appendList(QStringLiteral("Prerequisites"), document.prerequisites, md);
    appendList(QStringLiteral("Completion criteria"), document.completionCriteria, md);

    bool anyIncluded = false;
    for (const SOPStep &step : document.steps)
        anyIncluded = anyIncluded || step.included;
    if (anyIncluded) {
        md += QStringLiteral("## Steps\n\n");
        int k = 0;
        for (const SOPStep &step : document.steps) {
            if (!step.included)
                continue;
            ++k;
            const QString number = QString::number(k);
            switch (step.type) {
            case SOPStepType::action:
                md += QStringLiteral("### ") + number + QStringLiteral(". ") + singleLine(step.instruction)
                    + QStringLiteral("\n\n");
                break;
            case SOPStepType::tip:
                md += QStringLiteral("### ") + number + QStringLiteral(". Tip\n\n> **Tip:** ")
                    + quoted(step.instruction) + QStringLiteral("\n\n");
                break;
            case SOPStepType::warning:
                md += QStringLiteral("### ") + number + QStringLiteral(". Warning\n\n> **Warning:** ")
                    + quoted(step.instruction) + QStringLiteral("\n\n");
                break;
            }
            if (const auto screenshot = preferredScreenshot(step))
                md += QStringLiteral("![Step ") + number + QStringLiteral("](")
                    + DocumentText::inertMarkdown(*screenshot, DocumentText::MarkdownPlace::linkTarget)
                    + QStringLiteral(")\n\n");
            if (step.details && !step.details->isEmpty())
                md += *step.details + QStringLiteral("\n\n");

            QStringList context;
            // The application, window and address were recorded from other programs and pages.
            if (step.app)
                context.append(DocumentText::inertMarkdown(*step.app));
            if (step.window)
                context.append(DocumentText::inertMarkdown(*step.window));
            const QString joined = context.join(emDashSeparator);
            const bool hasContext = !joined.isEmpty();
            if (hasContext)
                md += QStringLiteral("- Context: ") + joined + QStringLiteral("\n");
            if (step.url && !step.url->isEmpty())
                md += QStringLiteral("- URL: ") + DocumentText::inertMarkdown(*step.url) + QStringLiteral("\n");
            if (step.timecode)
                md += QStringLiteral("- Timecode: ") + formatTimecode(*step.timecode) + QStringLiteral("\n");
            if (hasContext || step.url || step.timecode)
                md += QStringLiteral("\n");
            if (step.narration && !step.narration->isEmpty())
                md += QStringLiteral("> ") + quoted(*step.narration) + QStringLiteral("\n\n");
        }
    }

    appendList(QStringLiteral("Notes"), document.notes, md);
    QStringList media;
    const auto grave = [](const QString &path) {
        return DocumentText::inertMarkdown(path, DocumentText::MarkdownPlace::codeSpan);
    };
    if (document.sourceMedia.videoPath)
        media.append(QStringLiteral("Walkthrough video: ") + grave(*document.sourceMedia.videoPath));
    if (document.sourceMedia.narrationAudioPath)
        media.append(QStringLiteral("Narration audio: ") + grave(*document.sourceMedia.narrationAudioPath));
    if (document.sourceMedia.transcriptPath)
        media.append(QStringLiteral("Narration transcript: ") + grave(*document.sourceMedia.transcriptPath));
    appendList(QStringLiteral("Source media"), media, md);
    return md;
}

} // namespace SOPDocBuilder
