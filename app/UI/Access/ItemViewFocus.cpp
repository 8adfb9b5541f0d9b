#include "UI/Access/ItemViewFocus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <utility>

namespace {

QAccessible::UpdateHandler passedTo = nullptr;
// The view whose row was told on this turn of the event loop.
QPointer<QAbstractItemView> toldThisTurn;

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

// The view itself said to have the keys becomes its current row.
void rowsForViews(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->child() < 0) {
        if (auto *view = qobject_cast<QAbstractItemView *>(event->object());
            view && ItemViewFocus::tellCurrentRow(view))
            return;
    }
    // Handed on as Qt would have: through whoever handled it before.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

ItemViewFocus::ItemViewFocus(QObject *parent)
    : QObject(parent)
{
}

void ItemViewFocus::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ItemViewFocus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ItemViewFocus(app));
    static bool installed = false;
    if (!std::exchange(installed, true))
        passedTo = QAccessible::installUpdateHandler(&rowsForViews);
}

bool ItemViewFocus::tellCurrentRow(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->hasFocus())
        return false;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    if (!accessible)
        return false;
    QAccessibleTableInterface *table = accessible->tableInterface();
    QAccessibleInterface *cell = table ? table->cellAt(shownRow(view, current), current.column()) : nullptr;
    int child = cell ? accessible->indexOfChild(cell) : -1;
    // A list read as a tree has an item a row, in the model's order.
    if (!table && accessible->child(current.row()))
        child = current.row();
    if (child < 0)
        return false;
    if (!toldThisTurn) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { toldThisTurn = nullptr; });
    }
    toldThisTurn = view;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
    return true;
}

bool ItemViewFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(watched);
    if (!view)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        // Tab lands on the row the person chose, not on one the current row
        // was moved to meanwhile (a control inside the list that had the
        // keys): from there the arrows go on from the chosen row.
        QItemSelectionModel *selection = view->selectionModel();
        const QModelIndexList chosen = selection && view->selectionMode() == QAbstractItemView::SingleSelection
            ? selection->selectedIndexes()
            : QModelIndexList();
        if (!chosen.isEmpty() && !selection->isSelected(view->currentIndex()))
            selection->setCurrentIndex(chosen.first(), QItemSelectionModel::NoUpdate);
        return false;
    }
    if (reason != Qt::PopupFocusReason)
        return false;
    // A menu closed without a choice: Qt tells nothing of the keys coming back.
    QTimer::singleShot(0, view, [view = QPointer<QAbstractItemView>(view)] {
        if (view && toldThisTurn != view)
            tellCurrentRow(view);
    });
    return false;
}
