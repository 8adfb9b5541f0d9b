#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

// Cards in as many equal columns as fit at minimumColumnWidth or more,
// reflowed when the width changes.
class InstallTargetGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 280;
    static constexpr int spacing = 12;

    explicit InstallTargetGrid(QWidget *parent = nullptr);

    void addCard(QWidget *card);
    int columnCount() const { return m_columns; }
    // How many columns fit in a width.
    static int columnsFor(int width);

    // One column's width: the grid may narrow, reflowing, down to it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reflow(int columns);

    QGridLayout *m_layout;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};
