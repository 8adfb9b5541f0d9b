#include "UI/Capture/ClickRingView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

const QColor systemRed(255, 59, 48);

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

ClickRingView::ClickRingView(QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sidePixels, sidePixels);
    // Without a compositor the transparent corners would show black; the mask
    // keeps the window to the ring's disc.
    const int reach = static_cast<int>(sidePixels * 0.32) + 4;
    const QPoint centre(sidePixels / 2, sidePixels / 2);
    setMask(QRegion(QRect(centre - QPoint(reach, reach), QSize(2 * reach, 2 * reach)), QRegion::Ellipse));
}

void ClickRingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const qreal r = std::min(width(), height()) * 0.32;
    const QRectF outer(QPointF(width() / 2.0 - r, height() / 2.0 - r), QSizeF(2 * r, 2 * r));
    painter.setBrush(withAlpha(systemRed, 0.18f));
    painter.setPen(QPen(withAlpha(systemRed, 0.95f), 5));
    painter.drawEllipse(outer);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Qt::white, 0.95f), 2));
    painter.drawEllipse(outer.adjusted(10, 10, -10, -10));
}
