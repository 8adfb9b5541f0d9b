#include "UI/Shell/PulsingDot.h"

#include <QPainter>

PulsingDot::PulsingDot(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(14, 14);
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(900);
    m_pulse.setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // 0 → 1 → 0 over two loops reads as a swell and a fade.
        const double v = value.toDouble();
        m_phase = (m_pulse.currentLoop() % 2 == 0) ? v : 1.0 - v;
        update();
    });
}

void PulsingDot::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        m_pulse.start();
    } else {
        m_pulse.stop();
        m_phase = 0.0;
    }
    update();
}

void PulsingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = m_active ? 1.0 + 0.25 * m_phase : 1.0;
    const double opacity = m_active ? 1.0 - 0.4 * m_phase : 0.3;
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe5, 0x3e, 0x30));
    const double diameter = 9.0 * scale;
    painter.drawEllipse(QRectF((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter));
}
