#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right at their preferred sizes and starts a new
// line where the next one would not fit, so a row of buttons or tag chips
// never makes its pane wider than the window.
class WrappingLayout : public QLayout
{
public:
    explicit WrappingLayout(QWidget *parent = nullptr, int horizontalSpacing = 6, int verticalSpacing = 6);
    ~WrappingLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Each line ends at the right edge (a row of buttons), instead of starting at the left.
    void setRightAligned(bool rightAligned) { m_rightAligned = rightAligned; }

    // How many lines the items take at the current geometry.
    int lineCount() const { return m_lineCount; }

private:
    // Places the items (only measures when testOnly); returns the height used.
    int arrange(const QRect &rect, bool testOnly) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    mutable int m_lineCount = 0;
    bool m_rightAligned = false;
};
