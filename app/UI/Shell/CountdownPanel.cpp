#include "UI/Shell/CountdownPanel.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/Announcer.h"
#include "UI/Shell/RoundedWindowShape.h"

#include <QLabel>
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
    AccessibleKind::setRole(this, QAccessible::Window);
    RoundedWindowShape::apply(this, 32);

    m_number = new QLabel(this);
    QFont number = font();
    number.setPixelSize(168);
    number.setBold(true);
    number.setStyleHint(QFont::SansSerif);
    m_number->setFont(number);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setTextFormat(Qt::PlainText);
    m_number->setGeometry(0, 20, width(), 220);

    m_hint = new QLabel(this);
    QFont caption = font();
    caption.setPointSizeF(std::max(8.0, font().pointSizeF() * 0.9));
    m_hint->setFont(caption);
    QPalette secondary = m_hint->palette();
    QColor hintColor = palette().color(QPalette::WindowText);
    hintColor.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, hintColor);
    m_hint->setPalette(secondary);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setGeometry(24, 250, width() - 48, 50);

    m_announcer = new Announcer(this, Announcer::Timing::now);
}

void CountdownPanel::setLabel(const QString &label)
{
    if (label == m_number->text())
        return;
    m_number->setText(label);
    if (isVisible())
        m_announcer->announce(label);
}

void CountdownPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first number comes with what the keys do.
    m_announcer->announce(m_number->text() + QStringLiteral(". ") + m_hint->text());
}

void CountdownPanel::setSubtitle(const QString &subtitle)
{
    m_hint->setText(subtitle);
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
}
