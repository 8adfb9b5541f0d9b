#include "UI/Skills/InstallTargetGrid.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

InstallTargetGrid::InstallTargetGrid(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(spacing);
    m_layout->setVerticalSpacing(spacing);
    // The columns' minimum must not pin the width, or the grid could never narrow.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    reflow(1);
}

int InstallTargetGrid::columnsFor(int width)
{
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void InstallTargetGrid::addCard(QWidget *card)
{
    card->setParent(this);
    card->setMinimumWidth(minimumColumnWidth);
    m_cards.append(card);
    reflow(m_columns);
}

QSize InstallTargetGrid::minimumSizeHint() const
{
    return { minimumColumnWidth, m_layout->minimumSize().height() };
}

QSize InstallTargetGrid::sizeHint() const
{
    return { minimumColumnWidth, m_layout->sizeHint().height() };
}

void InstallTargetGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width());
    if (columns != m_columns)
        reflow(columns);
}

void InstallTargetGrid::reflow(int columns)
{
    for (QWidget *card : m_cards)
        m_layout->removeWidget(card);
    for (int column = 0; column < m_layout->columnCount(); ++column)
        m_layout->setColumnStretch(column, 0);
    m_columns = columns;
    for (int i = 0; i < m_cards.size(); ++i)
        m_layout->addWidget(m_cards[i], i / columns, i % columns);
    for (int column = 0; column < columns; ++column)
        m_layout->setColumnStretch(column, 1);
    updateGeometry();
}
