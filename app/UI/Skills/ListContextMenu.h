#pragma once

#include <functional>

class QAbstractItemView;
class QMenu;
class QPoint;

// The context menu of a list row: shown at the pointer, deleted when it closes.
namespace ListContextMenu {

// `menuFor` makes the menu of a row, or nothing where the row has none.
void popup(QAbstractItemView *list, const QPoint &position, const std::function<QMenu *(int row)> &menuFor);

} // namespace ListContextMenu
