#pragma once

#include <QTreeView>

// A tree view that tells a screen reader its current row has the focus only
// while the view has it. Qt's own tells it on every change of the current row,
// also one made while the keys are elsewhere (the library's sidebar following
// a reload or a screen chosen by a key): Orca then speaks a row the keys are
// not on, and may drop the outcome that follows.
class FocusTruthfulTreeView : public QTreeView
{
public:
    using QTreeView::QTreeView;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
