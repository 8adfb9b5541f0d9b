#include "UI/Access/AccessibleRows.h"

#include <QListWidget>

namespace AccessibleRows {

void setRowWidget(QListWidget *list, QListWidgetItem *item, QWidget *row, const QString &text)
{
    item->setData(Qt::AccessibleTextRole, text);
    item->setSizeHint(QSize(0, row->sizeHint().height()));
    list->setItemWidget(item, row);
}

} // namespace AccessibleRows
