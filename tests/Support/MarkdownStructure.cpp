#include "Support/MarkdownStructure.h"

#include "Support/RenderedHtml.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

namespace tandrel::test::MarkdownStructure {
namespace {

QString blockTraits(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    QString traits = QStringLiteral("block");
    if (format.headingLevel() > 0)
        traits += QStringLiteral(" heading%1").arg(format.headingLevel());
    if (const QTextList *list = block.textList())
        traits += QStringLiteral(" list%1/%2").arg(int(list->format().style())).arg(list->format().indent());
    if (format.hasProperty(QTextFormat::BlockQuoteLevel))
        traits += QStringLiteral(" quote%1").arg(format.intProperty(QTextFormat::BlockQuoteLevel));
    if (format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage)
        || format.nonBreakableLines())
        traits += QStringLiteral(" code");
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        traits += QStringLiteral(" rule");
    if (format.marker() != QTextBlockFormat::MarkerType::NoMarker)
        traits += QStringLiteral(" task");
    if (QTextCursor(block).currentTable())
        traits += QStringLiteral(" table");
    if (format.indent() > 0)
        traits += QStringLiteral(" indent%1").arg(format.indent());
    return traits;
}

QString runTraits(const QTextFragment &fragment, bool linkToItself, bool underlinedAround, bool heading)
{
    const QTextCharFormat format = fragment.charFormat();
    QStringList traits;
    if (format.isImageFormat())
        traits << QStringLiteral("image");
    // A link to itself reads as the text around it, without a link's look
    // (underline, colour) unless that text is underlined too; Qt drops a
    // heading's bold from a link and what follows it.
    if (!linkToItself
        && (format.isAnchor() || !format.anchorHref().isEmpty() || !format.anchorNames().isEmpty()))
        traits << QStringLiteral("link");
    if (format.fontWeight() > QFont::Normal && !heading)
        traits << QStringLiteral("bold");
    if (format.fontItalic())
        traits << QStringLiteral("italic");
    if (format.fontStrikeOut())
        traits << QStringLiteral("strike");
    if (format.fontUnderline() && (!linkToItself || underlinedAround))
        traits << QStringLiteral("underline");
    if (format.fontFixedPitch() || format.hasProperty(QTextFormat::FontFamilies))
        traits << QStringLiteral("code");
    if ((format.foreground().style() != Qt::NoBrush && !linkToItself)
        || format.background().style() != Qt::NoBrush)
        traits << QStringLiteral("colour");
    if (fragment.text().contains(QChar::LineSeparator))
        traits << QStringLiteral("break");
    return QLatin1Char('[') + traits.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Whether each run of a block belongs to a link that shows its own target:
// the text of every run of one link is read together.
QList<bool> runsLinkingToThemselves(const QList<QTextFragment> &fragments)
{
    QList<bool> found(fragments.size(), false);
    for (qsizetype i = 0; i < fragments.size();) {
        const QString href = fragments.at(i).charFormat().anchorHref();
        qsizetype end = i + 1;
        while (
            !href.isEmpty() && end < fragments.size() && fragments.at(end).charFormat().anchorHref() == href)
            ++end;
        QString text;
        for (qsizetype k = i; k < end; ++k)
            text += fragments.at(k).text();
        if (!href.isEmpty() && RenderedHtml::linksToItself({ href, text })) {
            for (qsizetype k = i; k < end; ++k)
                found[k] = true;
        }
        i = end;
    }
    return found;
}

bool underlinedOutsideLinks(
    const QList<QTextFragment> &fragments, const QList<bool> &toThemselves, qsizetype i)
{
    return i >= 0 && i < fragments.size() && !toThemselves.at(i)
        && fragments.at(i).charFormat().fontUnderline();
}

} // namespace

const QList<QTextDocument::MarkdownFeatures> &dialects()
{
    static const QList<QTextDocument::MarkdownFeatures> both {
        QTextDocument::MarkdownDialectCommonMark,
        QTextDocument::MarkdownDialectGitHub,
    };
    return both;
}

QString dialectName(QTextDocument::MarkdownFeatures dialect)
{
    return dialect == QTextDocument::MarkdownDialectGitHub ? QStringLiteral("GitHub")
                                                           : QStringLiteral("CommonMark");
}

QStringList of(const QString &markdown, QTextDocument::MarkdownFeatures dialect, LinkToItself linkToItself)
{
    QTextDocument document;
    document.setMarkdown(markdown, dialect);
    QStringList lines;
    QString previousBlock;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString traits = blockTraits(block);
        const bool code = traits.contains(QStringLiteral(" code"));
        if (code && traits == previousBlock)
            continue;
        previousBlock = traits;
        QString line = traits;
        if (!code) {
            QList<QTextFragment> fragments;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                fragments << it.fragment();
            const QList<bool> toThemselves = linkToItself == LinkToItself::text
                ? runsLinkingToThemselves(fragments)
                : QList<bool>(fragments.size(), false);
            const bool heading = block.blockFormat().headingLevel() > 0;
            QString previousRun;
            for (qsizetype i = 0; i < fragments.size(); ++i) {
                const bool underlinedAround = underlinedOutsideLinks(fragments, toThemselves, i - 1)
                    || underlinedOutsideLinks(fragments, toThemselves, i + 1);
                const QString run = runTraits(fragments.at(i), toThemselves.at(i), underlinedAround, heading);
                if (run == previousRun)
                    continue;
                previousRun = run;
                line += QLatin1Char(' ') + run;
            }
        }
        lines << line;
    }
    return lines;
}

QString plainText(const QString &markdown, QTextDocument::MarkdownFeatures dialect)
{
    QTextDocument document;
    document.setMarkdown(markdown, dialect);
    return document.toPlainText();
}

} // namespace tandrel::test::MarkdownStructure
