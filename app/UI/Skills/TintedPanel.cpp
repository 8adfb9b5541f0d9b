#include "UI/Skills/TintedPanel.h"

#include <QPainter>
#include <QPainterPath>

TintedPanel::TintedPanel(QWidget *parent, int radius, int padding)
    : QFrame(parent)
    , m_radius(radius)
{
    setContentsMargins(padding, padding, padding, padding);
}

void TintedPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fill);
    QFrame::paintEvent(event);
}
