#include "UI/Editors/CardFrame.h"

#include <QPainter>

CardFrame::CardFrame(double fillOpacity, QWidget *parent, qreal radius)
    : QWidget(parent)
    , m_opacity(fillOpacity)
    , m_radius(radius)
{
}

void CardFrame::setFillOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void CardFrame::setTint(const QColor &colour)
{
    m_tint = colour;
    update();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint.isValid() ? m_tint : palette().color(QPalette::WindowText);
    fill.setAlphaF(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
