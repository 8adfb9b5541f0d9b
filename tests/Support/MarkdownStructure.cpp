#include "Support/MarkdownStructure.h"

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

QString runTraits(const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    QStringList traits;
    if (format.isImageFormat())
        traits << QStringLiteral("image");
    if (format.isAnchor() || !format.anchorHref().isEmpty() || !format.anchorNames().isEmpty())
        traits << QStringLiteral("link");
    if (format.fontWeight() > QFont::Normal)
        traits << QStringLiteral("bold");
    if (format.fontItalic())
        traits << QStringLiteral("italic");
    if (format.fontStrikeOut())
        traits << QStringLiteral("strike");
    if (format.fontUnderline())
        traits << QStringLiteral("underline");
    if (format.fontFixedPitch() || format.hasProperty(QTextFormat::FontFamilies))
        traits << QStringLiteral("code");
    if (format.foreground().style() != Qt::NoBrush || format.background().style() != Qt::NoBrush)
        traits << QStringLiteral("colour");
    if (fragment.text().contains(QChar::LineSeparator))
        traits << QStringLiteral("break");
    return QLatin1Char('[') + traits.join(QLatin1Char(',')) + QLatin1Char(']');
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

QStringList of(const QString &markdown, QTextDocument::MarkdownFeatures dialect)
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
            QString previousRun;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString run = runTraits(it.fragment());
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
    // A word joiner shows nothing.
    return document.toPlainText().remove(QChar(0x2060));
}

} // namespace tandrel::test::MarkdownStructure
