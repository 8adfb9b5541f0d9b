#include "UI/Access/FocusTruthfulTreeView.h"

void FocusTruthfulTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus()) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // What the tree's own does besides the announcement: the rows repainted.
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}
