#include "UI/Shell/CountdownPanel.h"

#include "UI/Shell/RoundedWindowShape.h"

#include <QPainter>
#include <QPainterPath>

CountdownPanel::CountdownPanel(QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(320, 320);
    setWindowTitle(QStringLiteral("Tandrel countdown"));
    RoundedWindowShape::apply(this, 32);
}

void CountdownPanel::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void CountdownPanel::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    update();
}

void CountdownPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 32, 32);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92);
    painter.fillPath(shape, fill);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.08);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);

    QFont number = font();
    number.setPixelSize(168);
    number.setBold(true);
    number.setStyleHint(QFont::SansSerif);
    painter.setFont(number);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRectF numberArea(0, 20, width(), 220);
    painter.drawText(numberArea, Qt::AlignCenter, m_label);

    QFont caption = font();
    caption.setPointSizeF(std::max(8.0, font().pointSizeF() * 0.9));
    painter.setFont(caption);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    painter.setPen(secondary);
    painter.drawText(
        QRectF(24, 250, width() - 48, 50), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}
