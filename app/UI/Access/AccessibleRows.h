#pragma once

#include <QString>

class QListWidget;
class QListWidgetItem;
class QWidget;

// A list row drawn by a widget set over its item: a screen reader reads the
// item, never the widget, so the item must carry the row's text itself.
namespace AccessibleRows {

// Shows `row` as `item`'s widget (sized to it) and gives the item `text` to speak.
void setRowWidget(QListWidget *list, QListWidgetItem *item, QWidget *row, const QString &text);

} // namespace AccessibleRows
