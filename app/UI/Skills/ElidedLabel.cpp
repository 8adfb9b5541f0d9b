#include "UI/Skills/ElidedLabel.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget *parent, Qt::TextElideMode mode)
    : ElidedLabel(QString(), parent, mode)
{
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    updateShown();
    updateGeometry();
}

QString ElidedLabel::shownText() const
{
    return text();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height() };
}

QSize ElidedLabel::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShown();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShown();
}

void ElidedLabel::updateShown()
{
    const int width = contentsRect().width();
    const QString shown = width > 0 ? fontMetrics().elidedText(m_fullText, m_mode, width) : m_fullText;
    if (shown != text())
        QLabel::setText(shown);
}
