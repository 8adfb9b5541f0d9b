#pragma once

#include <QWidget>

class QButtonGroup;
class QToolButton;

// A row of exclusive, checkable buttons: one segment per choice, exactly one
// checked. Index changes from the user or from setCurrentIndex are signalled.
// A screen reader reads it as what it is, a group of radio buttons with one
// checked: one Tab stop (the checked segment), the arrows move the choice.
// (Section tabs over pages are a SectionTabs.)
class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

    // Adds a segment; the first one added starts checked.
    QToolButton *addSegment(const QString &title, const QIcon &icon = {});
    int currentIndex() const;
    void setCurrentIndex(int index);
    QToolButton *segment(int index) const;
    int count() const;

signals:
    void currentIndexChanged(int index);

private:
    QButtonGroup *m_group;
    int m_current = -1;
};
