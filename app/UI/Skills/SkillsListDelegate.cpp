#include "UI/Skills/SkillsListDelegate.h"

#include <QAbstractItemView>

#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/SkillFileIcons.h"
#include "UI/Skills/SkillSymbols.h"
#include "UI/Skills/SkillsListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

constexpr int leftInset = 8;
constexpr int step = 14;
constexpr int chevronWidth = 12;

QFont captionFont(const QFont &base)
{
    return LibraryStyle::scaledFont(base, 0.85);
}

QFont caption2Font(const QFont &base)
{
    return LibraryStyle::scaledFont(base, 0.75);
}

struct Badge
{
    QString text;
    QString symbol;
    QColor fill; // invalid: no capsule
    bool secondaryText = false;
};

QList<Badge> badgesOf(const SkillsListRow &row, const QPalette &palette)
{
    const SkillMetadata &metadata = row.skill.metadata;
    QList<Badge> badges;
    const QColor secondary = SkillSymbols::secondary(palette);
    if (metadata.sourceLabel && !metadata.sourceLabel->isEmpty()) {
        QColor fill = secondary;
        fill.setAlphaF(0.14);
        badges.append({ *metadata.sourceLabel, QStringLiteral("square.stack.3d.up"), fill });
    }
    if (metadata.isPackageRoot) {
        QColor fill = SkillSymbols::accent(palette);
        fill.setAlphaF(0.14);
        badges.append({ QStringLiteral("package"), QStringLiteral("folder.badge.gearshape"), fill });
    }
    if (metadata.sourceRelativePath && !metadata.sourceRelativePath->isEmpty()
        && *metadata.sourceRelativePath != metadata.slug)
        badges.append({ *metadata.sourceRelativePath, QStringLiteral("folder"), QColor(), true });
    if (metadata.bundle) {
        QColor fill = SkillSymbols::orange();
        fill.setAlphaF(0.18);
        badges.append({ *metadata.bundle, QStringLiteral("shippingbox"), fill });
    }
    if (metadata.collection) {
        QColor fill = SkillSymbols::accent(palette);
        fill.setAlphaF(0.18);
        badges.append({ *metadata.collection, QString(), fill });
    }
    for (const QString &tag : metadata.tags.mid(0, 3))
        badges.append({ QStringLiteral("#") + tag, QString(), QColor(), true });
    return badges;
}

QString titleOf(const SkillsListRow &row)
{
    return row.skill.metadata.name.isEmpty() ? row.skill.metadata.slug : row.skill.metadata.name;
}

int textColumnX(const SkillsListRow &row, const QRect &rect)
{
    return rect.left() + leftInset + (row.indent ? step : 0) + chevronWidth + 10 + 16 + 10;
}

QRect chevronRect(const SkillsListRow &row, const QRect &rect)
{
    switch (row.kind) {
    case SkillsListRow::Kind::package:
        if (!row.hasFiles)
            return {};
        return QRect(
            rect.left() + leftInset + (row.indent ? step : 0), rect.top(), chevronWidth, rect.height());
    case SkillsListRow::Kind::file:
        if (!row.file.hasChildren)
            return {};
        return QRect(
            rect.left() + leftInset + row.file.depth * step, rect.top(), chevronWidth, rect.height());
    default:
        return QRect(rect.left() + leftInset, rect.top(), chevronWidth, rect.height());
    }
}

void drawSymbol(QPainter *painter, const QString &symbol, const QRect &frame, int size, const QColor &colour)
{
    const QPixmap pixmap = SkillSymbols::tinted(symbol, size, colour);
    const QRect target(
        frame.left() + (frame.width() - size) / 2, frame.top() + (frame.height() - size) / 2, size, size);
    painter->drawPixmap(target, pixmap);
}

// A header's title and subtitle wrap, a long path anywhere, rather than end in an ellipsis.
QTextOption headerTextOption()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

int wrappedHeight(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(headerTextOption());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 20));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

QFont headerTitleFont(const QFont &base)
{
    return LibraryStyle::scaledFont(base, 0.95, true);
}

// The header's text column, between its symbol and its count.
QRect headerTextRect(const SkillsListRow &row, const QRect &rect, const QFont &base)
{
    const int x = chevronRect(row, rect).right() + 7 + 14 + 6;
    const int countWidth = QFontMetrics(caption2Font(base)).horizontalAdvance(QString::number(row.count));
    return QRect(x, rect.top(), rect.right() - 16 - countWidth - x, rect.height());
}

int descriptionHeight(const SkillsListRow &row, const QFont &base, int width)
{
    if (row.skill.metadata.description.isEmpty())
        return 0;
    const QFontMetrics metrics(captionFont(base));
    const QRect bounds = metrics.boundingRect(QRect(0, 0, qMax(width, 40), 10000),
        Qt::TextWordWrap | Qt::AlignLeft, row.skill.metadata.description);
    return qMin(bounds.height(), metrics.lineSpacing() * 2);
}

} // namespace

SkillsListDelegate::Part SkillsListDelegate::partAt(
    const SkillsListRow &row, const QRect &rowRect, const QPoint &point)
{
    if (!rowRect.contains(point))
        return Part::none;
    const QRect chevron = chevronRect(row, rowRect).adjusted(-3, 0, 3, 0);
    if (row.kind == SkillsListRow::Kind::bundleHeader || row.kind == SkillsListRow::Kind::sourceHeader)
        return Part::row;
    if (chevron.isValid() && chevron.contains(point))
        return Part::chevron;
    return Part::row;
}

QString SkillsListDelegate::chevronHelp(const SkillsListRow &row)
{
    switch (row.kind) {
    case SkillsListRow::Kind::bundleHeader:
        return row.isExpanded ? QStringLiteral("Collapse bundle.") : QStringLiteral("Expand bundle.");
    case SkillsListRow::Kind::sourceHeader:
        return row.isExpanded ? QStringLiteral("Collapse source group.")
                              : QStringLiteral("Expand source group.");
    case SkillsListRow::Kind::package:
        return row.isExpanded ? QStringLiteral("Collapse skill package.")
                              : QStringLiteral("Expand skill package.");
    case SkillsListRow::Kind::file:
        if (!row.file.hasChildren)
            return {};
        return row.isExpanded ? QStringLiteral("Collapse folder.") : QStringLiteral("Expand folder.");
    }
    return {};
}

QStringList SkillsListDelegate::badgeTexts(const SkillsListRow &row)
{
    QStringList texts;
    for (const Badge &badge : badgesOf(row, QApplication::palette()))
        texts.append(badge.text);
    return texts;
}

QRect SkillsListDelegate::packageLabelRect(const SkillsListRow &row, const QRect &rowRect, const QFont &font)
{
    if (row.kind != SkillsListRow::Kind::package || !row.skill.metadata.isPackageRoot)
        return {};
    const QFontMetrics body(font);
    const int x = textColumnX(row, rowRect);
    const int titleWidth = rowRect.right() - 8 - x - 20;
    const int shown = body.horizontalAdvance(body.elidedText(titleOf(row), Qt::ElideRight, titleWidth));
    return QRect(x + shown + 6, rowRect.top() + 4, 12, qMax(body.height(), 16));
}

QString SkillsListDelegate::packageGlyph(const SkillsListRow &row)
{
    if (row.skill.metadata.isFavourite)
        return QStringLiteral("star.fill");
    if (row.skill.metadata.isPackageRoot)
        return QStringLiteral("folder.badge.gearshape");
    return QStringLiteral("folder");
}

QSize SkillsListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SkillsListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const SkillsListRow &row = model->row(index.row());
    const QFontMetrics body(option.font);
    // The list asks for sizes without a rectangle: rows are as wide as its viewport.
    int width = option.rect.width();
    if (width <= 0) {
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            width = view->viewport()->width();
    }
    if (width <= 0)
        width = 320;
    switch (row.kind) {
    case SkillsListRow::Kind::bundleHeader:
    case SkillsListRow::Kind::sourceHeader: {
        const int textWidth = headerTextRect(row, QRect(0, 0, width, 0), option.font).width();
        const int title = wrappedHeight(row.title, headerTitleFont(option.font), textWidth);
        if (!row.subtitle)
            return { width, std::max(body.height(), title) + 12 };
        return { width, title + 1 + wrappedHeight(*row.subtitle, caption2Font(option.font), textWidth) + 12 };
    }
    case SkillsListRow::Kind::file:
        return { width, qMax(QFontMetrics(captionFont(option.font)).height(), 16) + 4 };
    case SkillsListRow::Kind::package: {
        int height = 4 + qMax(body.height(), 16);
        const int description
            = descriptionHeight(row, option.font, width - textColumnX(row, QRect(0, 0, width, 0)) - 8);
        if (description > 0)
            height += 2 + description;
        if (!badgesOf(row, option.palette).isEmpty())
            height += 2 + QFontMetrics(caption2Font(option.font)).height() + 4;
        return { width, height + 4 };
    }
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

void SkillsListDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SkillsListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const SkillsListRow &row = model->row(index.row());
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(QPalette::Text);
    const QColor secondary = SkillSymbols::secondary(palette);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const bool selected = row.kind == SkillsListRow::Kind::package && model->selectedSlug() == row.key;
    if (selected) {
        QColor fill = SkillSymbols::accent(palette);
        fill.setAlphaF(0.22);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.adjusted(2, 1, -2, -1)), 6, 6);
        painter->fillPath(path, fill);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor fill = secondary;
        fill.setAlphaF(0.06);
        painter->fillRect(rect, fill);
    }

    if (option.state & QStyle::State_HasFocus) {
        QColor outline = SkillSymbols::accent(palette);
        outline.setAlphaF(0.6);
        painter->setPen(QPen(outline, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect.adjusted(2, 1, -3, -2)), 6, 6);
    }

    const QRect chevron = chevronRect(row, rect);
    if (chevron.isValid() && row.opens()) {
        drawSymbol(painter, row.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            chevron, 10, secondary);
    }

    switch (row.kind) {
    case SkillsListRow::Kind::bundleHeader:
    case SkillsListRow::Kind::sourceHeader: {
        drawSymbol(
            painter, row.icon, QRect(chevron.right() + 7, rect.top(), 14, rect.height()), 14, secondary);
        const QString count = QString::number(row.count);
        const QFont small = caption2Font(option.font);
        const int countWidth = QFontMetrics(small).horizontalAdvance(count);
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(QRect(rect.right() - 10 - countWidth, rect.top(), countWidth, rect.height()),
            Qt::AlignVCenter | Qt::AlignRight, count);
        const QRect column = headerTextRect(row, rect, option.font);
        const QFont title = headerTitleFont(option.font);
        const int titleHeight = wrappedHeight(row.title, title, column.width());
        const int subtitleHeight = row.subtitle ? 1 + wrappedHeight(*row.subtitle, small, column.width()) : 0;
        // The lines as one block, centred in the row.
        const int top = column.top() + std::max(0, (column.height() - titleHeight - subtitleHeight) / 2);
        painter->setFont(title);
        painter->setPen(text);
        painter->drawText(
            QRectF(column.left(), top, column.width(), titleHeight), row.title, headerTextOption());
        if (row.subtitle) {
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(
                QRectF(column.left(), top + titleHeight + 1, column.width(), subtitleHeight - 1),
                *row.subtitle, headerTextOption());
        }
        break;
    }
    case SkillsListRow::Kind::file: {
        int x = rect.left() + leftInset + row.file.depth * step + chevronWidth + 7;
        const QColor iconColour = row.file.entry.isDirectory ? SkillSymbols::accent(palette) : secondary;
        drawSymbol(painter, SkillFileIcons::treeRowIcon(row.file.entry),
            QRect(x, rect.top(), 15, rect.height()), 13, iconColour);
        x += 15 + 7;
        const QFont font = captionFont(option.font);
        painter->setFont(font);
        painter->setPen(text);
        const int width = rect.right() - 8 - x;
        painter->drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(row.file.entry.name, Qt::ElideRight, width));
        break;
    }
    case SkillsListRow::Kind::package: {
        const SkillMetadata &metadata = row.skill.metadata;
        const QFontMetrics body(option.font);
        int y = rect.top() + 4;
        const int glyphX = chevron.right() + 11;
        const QString glyph = packageGlyph(row);
        const QColor glyphColour = metadata.isFavourite ? SkillSymbols::favouriteYellow()
            : metadata.isPackageRoot                    ? SkillSymbols::accent(palette)
                                                        : secondary;
        drawSymbol(painter, glyph, QRect(glyphX, y, 16, qMax(body.height(), 16)), 14, glyphColour);
        const int x = textColumnX(row, rect);
        const int width = rect.right() - 8 - x;
        painter->setFont(option.font);
        painter->setPen(text);
        const QString title = titleOf(row);
        const int titleWidth = metadata.isPackageRoot ? width - 20 : width;
        const QString shown = body.elidedText(title, Qt::ElideRight, titleWidth);
        painter->drawText(
            QRect(x, y, titleWidth, qMax(body.height(), 16)), Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (metadata.isPackageRoot) {
            drawSymbol(painter, QStringLiteral("folder"),
                QRect(x + body.horizontalAdvance(shown) + 6, y, 12, qMax(body.height(), 16)), 11,
                SkillSymbols::accent(palette));
        }
        y += qMax(body.height(), 16);
        const int description = descriptionHeight(row, option.font, width);
        if (description > 0) {
            y += 2;
            const QFont caption = captionFont(option.font);
            painter->setFont(caption);
            painter->setPen(secondary);
            const QFontMetrics metrics(caption);
            // At most two lines: the second is elided.
            QString shownDescription = metadata.description;
            if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shownDescription).height()
                > description)
                shownDescription = metrics.elidedText(metadata.description, Qt::ElideRight, width * 2 - 20);
            painter->drawText(QRect(x, y, width, description),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shownDescription);
            y += description;
        }
        const QList<Badge> badges = badgesOf(row, palette);
        if (!badges.isEmpty()) {
            y += 2;
            const QFont small = caption2Font(option.font);
            const QFontMetrics metrics(small);
            painter->setFont(small);
            int bx = x;
            const int height = metrics.height() + 4;
            for (const Badge &badge : badges) {
                const int symbolWidth = badge.symbol.isEmpty() ? 0 : 12;
                const int textWidth = metrics.horizontalAdvance(badge.text);
                const int inset = badge.fill.isValid() ? 6 : 0;
                const int badgeWidth = inset * 2 + symbolWidth + textWidth;
                if (bx + badgeWidth > rect.right() - 4)
                    break;
                if (badge.fill.isValid()) {
                    QPainterPath capsule;
                    capsule.addRoundedRect(QRectF(bx, y, badgeWidth, height), height / 2.0, height / 2.0);
                    painter->fillPath(capsule, badge.fill);
                }
                int cx = bx + inset;
                const QColor colour = badge.secondaryText ? secondary : text;
                if (!badge.symbol.isEmpty()) {
                    drawSymbol(painter, badge.symbol, QRect(cx, y, 10, height), 9, colour);
                    cx += symbolWidth;
                }
                painter->setPen(colour);
                painter->drawText(
                    QRect(cx, y, textWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter, badge.text);
                bx += badgeWidth + 6;
            }
        }
        break;
    }
    }
    painter->restore();
}
