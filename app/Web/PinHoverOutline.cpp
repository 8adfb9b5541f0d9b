#include "Web/PinHoverOutline.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

PinHoverOutline::PinHoverOutline(QWidget *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    for (auto &bar : m_bars) {
        bar = new QWidget(view);
        bar->setObjectName(QStringLiteral("webCompanionPinOutline"));
        // Opaque bars: nothing of the page is drawn through them, and no
        // compositing of a translucent widget over the engine's surface.
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, QColor(0xd9, 0x30, 0x25));
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->hide();
    }
}

PinHoverOutline::~PinHoverOutline()
{
    for (auto &bar : m_bars)
        delete bar.data();
}

void PinHoverOutline::showAround(const QRectF &box)
{
    if (!m_view || box.isEmpty() || box.width() > 1e6 || box.height() > 1e6) {
        hide();
        return;
    }
    m_box = box;
    const QRect inner = box.toAlignedRect();
    const QRect outer = inner.adjusted(-width, -width, width, width);
    const std::array<QRect, 4> places {
        QRect(outer.left(), outer.top(), outer.width(), width),
        QRect(outer.left(), inner.bottom() + 1, outer.width(), width),
        QRect(outer.left(), inner.top(), width, inner.height()),
        QRect(inner.right() + 1, inner.top(), width, inner.height()),
    };
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        if (!m_bars[i])
            continue;
        m_bars[i]->setGeometry(places[i]);
        m_bars[i]->raise();
        m_bars[i]->show();
    }
}

void PinHoverOutline::hide()
{
    m_box = QRectF();
    for (auto &bar : m_bars) {
        if (bar)
            bar->hide();
    }
}

bool PinHoverOutline::isShown() const
{
    return !m_box.isEmpty();
}
