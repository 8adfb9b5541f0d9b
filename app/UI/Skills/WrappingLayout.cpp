#include "UI/Skills/WrappingLayout.h"

#include <QWidget>

WrappingLayout::WrappingLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingLayout::~WrappingLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int WrappingLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *WrappingLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *WrappingLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations WrappingLayout::expandingDirections() const
{
    return {};
}

bool WrappingLayout::hasHeightForWidth() const
{
    return true;
}

int WrappingLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), true);
}

QSize WrappingLayout::minimumSize() const
{
    // The widest single item: anything wider wraps.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrappingLayout::sizeHint() const
{
    // All on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return { width + margins.left() + margins.right(), height + margins.top() + margins.bottom() };
}

void WrappingLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, false);
}

int WrappingLayout::arrange(const QRect &rect, bool testOnly) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed
    {
        QLayoutItem *item;
        QSize size;
    };
    QList<QList<Placed>> lines;
    int x = area.x();
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the line is narrowed to it, down to its own minimum.
        QSize size = item->sizeHint();
        size.setWidth(qMax(qMin(size.width(), area.width()), item->minimumSize().width()));
        if (lines.isEmpty() || (!lines.last().isEmpty() && x + size.width() > area.right() + 1)) {
            lines.append(QList<Placed>());
            x = area.x();
        }
        lines.last().append({ item, size });
        x += size.width() + m_horizontalSpacing;
    }
    int y = area.y();
    for (const QList<Placed> &line : lines) {
        int lineHeight = 0;
        for (const Placed &placed : line)
            lineHeight = qMax(lineHeight, placed.size.height());
        int left = area.x();
        if (m_rightAligned) {
            int used = -m_horizontalSpacing;
            for (const Placed &placed : line)
                used += placed.size.width() + m_horizontalSpacing;
            left = qMax(area.x(), area.right() + 1 - used);
        }
        for (const Placed &placed : line) {
            // Centred on the line, so a label sits level with the buttons beside it.
            if (!testOnly)
                placed.item->setGeometry(
                    QRect(QPoint(left, y + (lineHeight - placed.size.height()) / 2), placed.size));
            left += placed.size.width() + m_horizontalSpacing;
        }
        y += lineHeight + m_verticalSpacing;
    }
    if (!lines.isEmpty())
        y -= m_verticalSpacing;
    if (!testOnly)
        m_lineCount = static_cast<int>(lines.size());
    return y - rect.y() + contentsMargins().bottom();
}
