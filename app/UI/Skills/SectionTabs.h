#pragma once

#include <QTabBar>

// The tabs over a screen's sections (a review's Overview, Findings and
// Files): a tab bar, so a screen reader reads a page tab list of page tabs
// with the one shown selected, one Tab stop, and Left/Right move between
// them. Buttons that stay pressed would read as check boxes.
class SectionTabs : public QTabBar
{
    Q_OBJECT

public:
    SectionTabs(const QString &accessibleName, QWidget *parent = nullptr);

    // Adds a tab; the first one added is the current one.
    int addSection(const QString &title, const QIcon &icon = {});
};
