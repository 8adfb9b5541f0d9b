#include "UI/Shell/WrappingLabel.h"

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    m_heights.fill({ -1, 0 });
}

WrappingLabel::LayoutInputs WrappingLabel::layoutInputs() const
{
    return { text(), font(), contentsMargins(), margin(), indent(), textFormat(), wordWrap() };
}

int WrappingLabel::heightForWidth(int width) const
{
    LayoutInputs inputs = layoutInputs();
    if (!(inputs == m_inputs)) {
        m_inputs = std::move(inputs);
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
