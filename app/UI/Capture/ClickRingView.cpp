#include "UI/Capture/ClickRingView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor systemRed(255, 59, 48);

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The outline-only ring, in pixels from the centre: white inside, red outside.
constexpr int outlineInner = 32;
constexpr int outlineWhiteEnd = 35;
constexpr int outlineOuter = 42;

QRegion disc(int radius)
{
    const QPoint centre(ClickRingView::sidePixels / 2, ClickRingView::sidePixels / 2);
    return QRegion(QRect(centre - QPoint(radius, radius), QSize(2 * radius, 2 * radius)), QRegion::Ellipse);
}

} // namespace

ClickRingView::ClickRingView(Look look, QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sidePixels, sidePixels);
    setMask(shapeFor(look));
}

QRegion ClickRingView::shapeFor(Look look)
{
    switch (look) {
    case Look::translucentDisc:
        // The transparent corners are left out; the compositor blends the rest.
        return disc(static_cast<int>(sidePixels * 0.32) + 4);
    case Look::outlineOnly:
        return disc(outlineOuter).subtracted(disc(outlineInner));
    }
    return {};
}

void ClickRingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (m_look == Look::outlineOnly) {
        // Opaque colours only: without a compositor any alpha is drawn over black.
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemRed);
        painter.drawEllipse(centre, outlineOuter + 1, outlineOuter + 1);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, outlineWhiteEnd, outlineWhiteEnd);
        return;
    }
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
