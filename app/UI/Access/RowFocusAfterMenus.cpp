#include "UI/Access/RowFocusAfterMenus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

namespace {

// The row's place among the view's rows as a reader counts them: the rows
// shown, from the top, for a tree; the model's row otherwise.
int shownRow(QAbstractItemView *view, const QModelIndex &index)
{
    auto *tree = qobject_cast<QTreeView *>(view);
    if (!tree)
        return index.row();
    int row = 0;
    for (QModelIndex above = tree->indexAbove(index); above.isValid(); above = tree->indexAbove(above))
        ++row;
    return row;
}

} // namespace

RowFocusAfterMenus::RowFocusAfterMenus(QObject *parent)
    : QObject(parent)
{
}

void RowFocusAfterMenus::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<RowFocusAfterMenus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new RowFocusAfterMenus(app));
}

void RowFocusAfterMenus::tellCurrentRow(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = accessible ? accessible->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(shownRow(view, current), current.column()) : nullptr;
    int child = cell ? accessible->indexOfChild(cell) : -1;
    // A list read as a tree has an item a row, in the model's order.
    if (!table && accessible && accessible->child(current.row()))
        child = current.row();
    if (child < 0)
        return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

bool RowFocusAfterMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn
        || static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(watched);
    if (!view)
        return false;
    // After what Qt tells of the view itself as the menu goes.
    QTimer::singleShot(0, view, [view = QPointer<QAbstractItemView>(view)] {
        if (view)
            tellCurrentRow(view);
    });
    return false;
}
