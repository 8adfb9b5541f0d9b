#include "UI/Library/SidebarRowDelegate.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/SidebarRowSource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int leftInset = 4;
constexpr int levelIndent = 14;
constexpr int stepIndent = 18;
constexpr int symbolFrame = 16;
constexpr int symbolSize = 14;
constexpr int spacing = 8;
constexpr int verticalMargin = 3;
constexpr int trailingMargin = 8;

QFont captionFont(const QFont &base, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    else
        font.setPixelSize(qRound(base.pixelSize() * 0.85));
    return font;
}

QFont headerFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

int contentLeft(const SidebarRow &row, const QRect &rect)
{
    switch (row.level) {
    case 0:
        return rect.left() + leftInset + 2;
    case 2:
        return rect.left() + leftInset + levelIndent + stepIndent;
    default:
        return rect.left() + leftInset + levelIndent;
    }
}

bool hasSecondLine(const SidebarRowSource &model, int row)
{
    switch (model.kind(row)) {
    case SidebarRow::Kind::project:
    case SidebarRow::Kind::session:
        return true;
    case SidebarRow::Kind::step:
        return !model.row(row).caption.isEmpty();
    default:
        return false;
    }
}

} // namespace

QRect SidebarRowDelegate::chevronRect(const SidebarRow &row, const QRect &rowRect)
{
    if (row.kind != SidebarRow::Kind::project)
        return {};
    return QRect(rowRect.left() + leftInset, rowRect.top(), levelIndent, rowRect.height());
}

QString SidebarRowDelegate::chevronHelp(bool isExpanded)
{
    return isExpanded ? QStringLiteral("Collapse project steps.") : QStringLiteral("Expand project steps.");
}

int SidebarRowDelegate::textLeft(const SidebarRow &row, const QRect &rowRect)
{
    const int left = contentLeft(row, rowRect);
    return row.symbol.isEmpty() ? left : left + symbolFrame + spacing;
}

QPixmap SidebarRowDelegate::symbol(const QString &name, int sizePx, const QColor &tint) const
{
    const QString key = name + QLatin1Char('/') + QString::number(sizePx) + QLatin1Char('/')
        + (tint.isValid() ? QString::number(tint.rgba(), 16) : QString());
    auto found = m_symbols.constFind(key);
    if (found != m_symbols.constEnd())
        return *found;
    QPixmap pixmap = SymbolIcon::icon(name).pixmap(sizePx, sizePx);
    if (!pixmap.isNull() && tint.isValid()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
    }
    m_symbols.insert(key, pixmap);
    return pixmap;
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = dynamic_cast<const SidebarRowSource *>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics body(option.font);
    // As wide as the list shows: never wider, so nothing scrolls sideways.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : qMax(option.rect.width(), 300);
    const int line = qMax(body.height(), symbolFrame);
    switch (model->kind(index.row())) {
    case SidebarRow::Kind::header:
        return { width, QFontMetrics(headerFont(option.font)).height() + 12 };
    case SidebarRow::Kind::newProject:
        return { width, line + 10 };
    default:
        break;
    }
    if (!hasSecondLine(*model, index.row()))
        return { width, line + 2 * verticalMargin };
    const int caption = QFontMetrics(captionFont(option.font, false)).height();
    return { width, body.height() + 2 + caption + 2 * verticalMargin + 2 };
}

void SidebarRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = dynamic_cast<const SidebarRowSource *>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const SidebarRow row = model->row(index.row());
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();

    if (row.kind == SidebarRow::Kind::header) {
        painter->setFont(headerFont(option.font));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        const QRect text = rect.adjusted(leftInset + 2, 0, -trailingMargin, -4);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
            QFontMetrics(painter->font()).elidedText(row.title, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    if (row.kind == SidebarRow::Kind::newProject) {
        painter->restore(); // the button sits on this row
        return;
    }

    // The row's background (selection, hover) as the platform draws it.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const QColor primary
        = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const auto toneColour = [&](LibraryStyle::Tone tone) {
        if (!selected)
            return LibraryStyle::toneColour(tone, palette);
        QColor colour = palette.color(QPalette::HighlightedText);
        if (tone == LibraryStyle::Tone::secondary || tone == LibraryStyle::Tone::tertiary)
            colour.setAlphaF(0.8);
        return colour;
    };

    if (row.kind == SidebarRow::Kind::emptyText) {
        painter->setFont(option.font);
        painter->setPen(LibraryStyle::toneColour(LibraryStyle::Tone::tertiary, palette));
        const QRect text(contentLeft(row, rect), rect.top(),
            rect.right() - trailingMargin - contentLeft(row, rect), rect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(option.font).elidedText(row.title, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    const int left = contentLeft(row, rect);
    const QFontMetrics body(option.font);
    const bool twoLines = !row.caption.isEmpty();
    const QFont caption = captionFont(option.font, row.monospacedCaption);
    const QFontMetrics captionMetrics(caption);
    const int contentHeight = twoLines ? body.height() + 2 + captionMetrics.height() : body.height();
    const int top = rect.top() + (rect.height() - contentHeight) / 2;
    const QRect chevron = chevronRect(row, rect);
    if (!chevron.isEmpty()) {
        // Level with the title, like the folder symbol beside it.
        const QString name
            = row.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        const QPixmap pixmap = symbol(name, 12, toneColour(LibraryStyle::Tone::secondary));
        painter->drawPixmap(
            chevron.left() + (chevron.width() - 12) / 2, top + (body.height() - 12) / 2, pixmap);
    }
    if (!row.symbol.isEmpty()) {
        // In the icon's own colours: a tint would fill in details such as the check in a circle.
        const QPixmap pixmap = symbol(row.symbol, symbolSize, QColor());
        const int symbolTop = top + (body.height() - symbolSize) / 2;
        painter->drawPixmap(left + (symbolFrame - symbolSize) / 2, symbolTop, pixmap);
    }
    const int textX = textLeft(row, rect);
    int right = rect.right() - trailingMargin;
    if (!row.trailing.isEmpty()) {
        const QFont trailingFont = captionFont(option.font, false);
        const QFontMetrics trailingMetrics(trailingFont);
        const int width = trailingMetrics.horizontalAdvance(row.trailing);
        painter->setFont(trailingFont);
        painter->setPen(toneColour(LibraryStyle::Tone::secondary));
        painter->drawText(
            QRect(right - width, top, width, body.height()), Qt::AlignRight | Qt::AlignVCenter, row.trailing);
        right -= width + spacing;
    }
    painter->setFont(option.font);
    painter->setPen(primary);
    const int titleWidth = qMax(0, right - textX);
    painter->drawText(QRect(textX, top, titleWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
        body.elidedText(row.title, Qt::ElideRight, titleWidth));
    if (twoLines) {
        int captionX = textX;
        const int captionTop = top + body.height() + 2;
        if (!row.captionSymbol.isEmpty()) {
            const int size = qMin(12, captionMetrics.height());
            painter->drawPixmap(captionX, captionTop + (captionMetrics.height() - size) / 2,
                symbol(row.captionSymbol, size, QColor()));
            captionX += size + 4;
        }
        const int captionWidth = qMax(0, rect.right() - trailingMargin - captionX);
        painter->setFont(caption);
        painter->setPen(toneColour(row.captionTone));
        painter->drawText(QRect(captionX, captionTop, captionWidth, captionMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            captionMetrics.elidedText(row.caption, Qt::ElideRight, captionWidth));
    }
    painter->restore();
}

bool SidebarRowDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = dynamic_cast<const SidebarRowSource *>(index.model());
    if (model && event->type() == QEvent::ToolTip && model->kind(index.row()) == SidebarRow::Kind::project) {
        const SidebarRow row = model->row(index.row());
        if (chevronRect(row, option.rect).contains(event->pos())) {
            QToolTip::showText(
                event->globalPos(), chevronHelp(row.isExpanded), view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
