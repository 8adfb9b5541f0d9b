#include "UI/Skills/ListContextMenu.h"

#include <QAbstractItemView>
#include <QMenu>

namespace ListContextMenu {

void popup(QAbstractItemView *list, const QPoint &position, const std::function<QMenu *(int row)> &menuFor)
{
    const QModelIndex index = list->indexAt(position);
    if (!index.isValid())
        return;
    QMenu *menu = menuFor(index.row());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list->viewport()->mapToGlobal(position));
}

} // namespace ListContextMenu
