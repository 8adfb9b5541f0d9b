#include "UI/Shell/WrappingLabel.h"

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    m_heights.fill({ -1, 0 });
}

QString WrappingLabel::layoutKey() const
{
    const QMargins margins = contentsMargins();
    return QStringLiteral("%1|%2|%3|%4|%5,%6,%7,%8|%9|%10")
        .arg(font().key())
        .arg(margin())
        .arg(indent())
        .arg(int(textFormat()))
        .arg(margins.left())
        .arg(margins.top())
        .arg(margins.right())
        .arg(margins.bottom())
        .arg(wordWrap())
        .arg(text());
}

int WrappingLabel::heightForWidth(int width) const
{
    const QString key = layoutKey();
    if (key != m_key) {
        m_key = key;
        m_heights.fill({ -1, 0 });
    }
    for (const auto &[knownWidth, height] : m_heights) {
        if (knownWidth == width)
            return height;
    }
    const int height = QLabel::heightForWidth(width);
    m_heights[m_next] = { width, height };
    m_next = (m_next + 1) % int(m_heights.size());
    return height;
}
