#include "UI/Companion/StatusDot.h"

#include <QPainter>

StatusDot::StatusDot(const QColor &color, int diameter, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize StatusDot::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return { m_diameter + margins.left() + margins.right(), m_diameter + margins.top() + margins.bottom() };
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    const QRect area = contentsRect();
    painter.drawEllipse(QRectF(area.left(), area.top(), m_diameter, m_diameter));
}
