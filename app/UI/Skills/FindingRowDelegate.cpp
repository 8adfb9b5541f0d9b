#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/FindingRowDelegate.h"

#include "UI/Skills/FindingRules.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int horizontalMargin = 6;
constexpr int verticalMargin = 4;
constexpr int spacing = 4;
constexpr int symbolSize = 12;
constexpr int contextLines = 3;

QFont monospacedCaption(const QFont &base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// The first lines of the context, with an ellipsis when more followed.
QStringList contextShown(const QString &context)
{
    if (context.isEmpty())
        return {};
    QStringList lines = context.split(QLatin1Char('\n'));
    if (lines.size() > contextLines) {
        lines = lines.mid(0, contextLines);
        lines.last() += QStringLiteral("…");
    }
    return lines;
}

QString oneLine(const QString &text)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

FindingRowDelegate::FindingRowDelegate(std::function<const SecurityFinding *(int row)> findingAt, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_findingAt(std::move(findingAt))
{
}

QSize FindingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const SecurityFinding *finding = m_findingAt ? m_findingAt(index.row()) : nullptr;
    const QFont base = option.font;
    const int top = std::max({ QFontMetrics(LibraryStyle::scaledFont(base, 1.0, true)).height(),
        QFontMetrics(LibraryStyle::scaledFont(base, 0.85, true)).height(), symbolSize });
    int height = verticalMargin + top + spacing + QFontMetrics(LibraryStyle::scaledFont(base, 0.85)).height() + verticalMargin;
    if (finding) {
        const qsizetype lines = contextShown(finding->context).size();
        if (lines > 0)
            height += spacing + int(lines) * QFontMetrics(monospacedCaption(base)).lineSpacing();
    }
    return QSize(0, height);
}

void FindingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The selection and focus as the style draws them, the words drawn here.
    item.text.clear();
    item.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

    const SecurityFinding *finding = m_findingAt ? m_findingAt(index.row()) : nullptr;
    if (!finding)
        return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette &palette = option.palette;
    const auto colour = [&](LibraryStyle::Tone tone) {
        return selected ? palette.color(QPalette::HighlightedText) : LibraryStyle::toneColour(tone, palette);
    };

    painter->save();
    const QRect area = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    const QFont base = option.font;
    const QFont badgeFont = LibraryStyle::scaledFont(base, 0.85, true);
    const QFont headlineFont = LibraryStyle::scaledFont(base, 1.0, true);
    const QFont captionFont = LibraryStyle::scaledFont(base, 0.85);
    const int top = std::max({ QFontMetrics(headlineFont).height(), QFontMetrics(badgeFont).height(), symbolSize });

    // Severity: its symbol and its word in its tone.
    const SymbolLook severity = ReviewPresentation::severity(finding->severity);
    int x = area.left();
    QPixmap symbol = ReviewSymbols::tinted(severity.symbol, symbolSize, severity.tone, palette);
    if (selected && !symbol.isNull()) {
        QPainter tint(&symbol);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(symbol.rect(), palette.color(QPalette::HighlightedText));
    }
    if (!symbol.isNull())
        painter->drawPixmap(QRect(x, area.top() + (top - symbolSize) / 2, symbolSize, symbolSize), symbol);
    x += symbolSize + 4;
    painter->setFont(badgeFont);
    painter->setPen(colour(severity.tone));
    const int severityWidth = QFontMetrics(badgeFont).horizontalAdvance(severity.text);
    painter->drawText(QRect(x, area.top(), severityWidth, top), Qt::AlignLeft | Qt::AlignVCenter, severity.text);
    x += severityWidth + 6;

    // Category on the left, location on the right, sharing what is left.
    const int rest = std::max(0, area.right() + 1 - x);
    const QString location = FindingRules::location(*finding);
    const QFontMetrics captionMetrics(captionFont);
    const int locationWidth = std::min(captionMetrics.horizontalAdvance(location), rest / 2);
    const QFontMetrics headlineMetrics(headlineFont);
    const int categoryWidth = std::max(0, rest - locationWidth - 6);
    painter->setFont(headlineFont);
    painter->setPen(colour(LibraryStyle::Tone::primary));
    painter->drawText(QRect(x, area.top(), categoryWidth, top), Qt::AlignLeft | Qt::AlignVCenter,
        headlineMetrics.elidedText(finding->category, Qt::ElideRight, categoryWidth));
    painter->setFont(captionFont);
    painter->setPen(colour(LibraryStyle::Tone::secondary));
    painter->drawText(QRect(area.right() + 1 - locationWidth, area.top(), locationWidth, top),
        Qt::AlignRight | Qt::AlignVCenter, captionMetrics.elidedText(location, Qt::ElideMiddle, locationWidth));

    // The reason in one line, cut at its end.
    int y = area.top() + top + spacing;
    painter->drawText(QRect(area.left(), y, area.width(), captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(oneLine(finding->reason), Qt::ElideRight, area.width()));
    y += captionMetrics.height();

    const QStringList context = contextShown(finding->context);
    if (!context.isEmpty()) {
        const QFont mono = monospacedCaption(base);
        const QFontMetrics monoMetrics(mono);
        painter->setFont(mono);
        painter->setPen(colour(LibraryStyle::Tone::tertiary));
        y += spacing;
        for (const QString &line : context) {
            painter->drawText(QRect(area.left(), y, area.width(), monoMetrics.lineSpacing()),
                Qt::AlignLeft | Qt::AlignVCenter, monoMetrics.elidedText(line, Qt::ElideRight, area.width()));
            y += monoMetrics.lineSpacing();
        }
    }
    painter->restore();
}

QString FindingRowDelegate::accessibleText(const SecurityFinding &finding)
{
    // The matched text itself; a finding read from an older record may only have its context.
    QString matched = finding.snippet.trimmed().isEmpty() ? finding.context : finding.snippet;
    matched = matched.simplified();
    // The badge's capitals would be spelt out by some readers: the word as a word.
    QString severity = ReviewPresentation::severity(finding.severity).text.toLower();
    if (!severity.isEmpty())
        severity[0] = severity[0].toUpper();
    QStringList parts { severity, finding.category, FindingRules::location(finding) };
    if (!matched.isEmpty())
        parts.append(matched);
    return parts.join(QStringLiteral(", "));
}

QStringList FindingRowDelegate::shownWords(const SecurityFinding &finding)
{
    return { ReviewPresentation::severity(finding.severity).text, finding.category, FindingRules::location(finding),
        oneLine(finding.reason), contextShown(finding.context).join(QLatin1Char('\n')) };
}
