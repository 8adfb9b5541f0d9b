#pragma once

#include <Qt>

class QListView;

// A list view that draws a tree as flat rows (a section, and below it while
// it is open its items, indented) reads as a tree to a screen reader: each
// row a tree item, saying whether it opens and is open, so
// "collapsed" tells the person that Right opens it. The rows come from the
// view's model, which answers the roles below (a row without them is a leaf).
namespace TreeRows {

enum Role {
    // Whether the row has rows of its own to open, and whether they show.
    expandableRole = Qt::UserRole + 700,
    expandedRole,
};

// Exposes `view` as a tree from now on; before it is first shown.
void readAsTree(QListView *view);

} // namespace TreeRows
