#include "UI/Access/ItemViewFocus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QThread>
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

// The last focus a reader was told: the same row of a list or tree told
// again with nothing else between is the same landing heard twice, also when
// the view hands out another object for it while the one told is still there.
// A row filled in anew (its words the same) is another object to a reader.
struct Told
{
    QPointer<QObject> object;
    QAccessible::Id id = 0;
    QPersistentModelIndex row;

    bool same(QObject *other, QAccessible::Id otherId, const QModelIndex &otherRow) const
    {
        if (!object || object != other)
            return false;
        return id == otherId || (row.isValid() && row == otherRow && QAccessible::accessibleInterface(id));
    }
};
Told lastTold;

// The loop a person's last key or click was handled in: a wait nested
// deeper is a deed still under way (a read of the disk after a delete,
// during which the window may get the keys back).
int inputLevel = 0;

bool inAWaitOfADeed()
{
    return QThread::currentThread()->loopLevel() > inputLevel && !QApplication::activeModalWidget();
}

QAccessible::Id accessibleId(QObject *object, int child)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    QAccessibleInterface *row = accessible && child >= 0 ? accessible->child(child) : accessible;
    return row ? QAccessible::uniqueId(row) : 0;
}

bool hasTheKeys(const QAbstractItemView *view)
{
    return view->hasFocus() && view->isActiveWindow();
}

// A view the keys came back to (its window active again after a question,
// or during a deed's wait) while what the deed changed may still be moving
// its rows: a refill, the row found again, a selection followed. Its row is
// told once a whole turn of the event loop passed with no row moved, and
// only the row the keys are on then.
struct Settling
{
    QPointer<QAbstractItemView> view;
    bool quietTurn = false;
    int turns = 0;
    bool telling = false;
};
Settling settling;
// A view whose window came back with a current row it had before.
QPointer<QAbstractItemView> returningTo;

void settle()
{
    if (!settling.view)
        return;
    // Bounded: a view whose rows never stop moving is told as it is.
    const bool longEnough = ++settling.turns > 100;
    if (!longEnough && (inAWaitOfADeed() || !std::exchange(settling.quietTurn, true))) {
        QTimer::singleShot(0, QCoreApplication::instance(), &settle);
        return;
    }
    QAbstractItemView *view = std::exchange(settling.view, nullptr);
    if (!hasTheKeys(view))
        return;
    settling.telling = true;
    if (!ItemViewFocus::tellCurrentRow(view)) {
        QAccessibleEvent focus(view, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    settling.telling = false;
}

void settleBeforeTelling(QAbstractItemView *view)
{
    if (settling.view == view) {
        settling.quietTurn = false;
        return;
    }
    const bool scheduled = settling.view;
    settling = { view, false, 0, false };
    if (!scheduled)
        QTimer::singleShot(0, QCoreApplication::instance(), &settle);
}

// The view a person's key is being handled in, and the row it was on then.
// The work the key causes (another screen opening as the row is chosen)
// runs inside the change of row, before Qt tells the row; its flood of
// changes would reach a reader first, and the reader, busy with them or
// pruning them, says nothing of the row. So the row that key moved to is
// told before the first thing told after it moved. A row that moves by
// itself (a refill, a delete) still waits until its rows settle.
struct Pressed
{
    QPointer<QAbstractItemView> view;
    QPersistentModelIndex row;
};
Pressed pressed;

void tellTheRowAKeyMovedTo(const QAccessibleEvent *event)
{
    QAbstractItemView *view = pressed.view;
    // A table's change of rows is applied to its cache as it is told: the
    // row is told with the next event, against rows as they are.
    if (!view || event->type() == QAccessible::TableModelChanged || !hasTheKeys(view))
        return;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || current == pressed.row)
        return;
    pressed = {};
    settling.telling = true;
    ItemViewFocus::tellCurrentRow(view);
    settling.telling = false;
}

// Passes `event` on as Qt would have: through whoever handled it before.
// Qt applies a table's model change to its cache of rows before any handler
// sees it; sent round again, the change would be applied twice (the rows'
// places shifted twice), and a row told later would be one that is gone.
// The bridge to the reader has nothing to say of it.
void passOn(QAccessibleEvent *event)
{
    if (passedTo) {
        passedTo(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// Every focus a list or tree tells goes through here, so the row the keys
// land on is heard once: not while the view lacks the keys (Qt's list tells
// its current row on every change, also one made by a refill while a
// question still has them), not from a wait nested in the deed, and not
// again with nothing else told between. The view itself said to have the
// keys becomes its current row.
void rowsForViews(QAccessibleEvent *event)
{
    tellTheRowAKeyMovedTo(event);
    if (event->type() != QAccessible::Focus) {
        passOn(event);
        return;
    }
    auto *view = qobject_cast<QAbstractItemView *>(event->object());
    // A popup's list (a combo box's choices) is read as Qt tells it.
    if (!view || view->window()->windowType() == Qt::Popup) {
        lastTold = { event->object(), accessibleId(event->object(), event->child()), {} };
        passOn(event);
        return;
    }
    if (!hasTheKeys(view))
        return;
    // The window back with the keys on a row they were on before (a
    // question cancelled): that row at once, as Qt tells it.
    if (event->child() < 0 && std::exchange(returningTo, nullptr) == view && !inAWaitOfADeed()) {
        settling.telling = true;
        const bool told = ItemViewFocus::tellCurrentRow(view);
        settling.telling = false;
        if (told)
            return;
    }
    if (!settling.telling) {
        settleBeforeTelling(view);
        return;
    }
    if (event->child() < 0 && ItemViewFocus::tellCurrentRow(view))
        return;
    const QAccessible::Id id = accessibleId(view, event->child());
    if (lastTold.same(view, id, view->currentIndex()))
        return;
    lastTold = { view, id, view->currentIndex() };
    passOn(event);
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
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        && watched->isWindowType())
        inputLevel = QThread::currentThread()->loopLevel();
    if (event->type() == QEvent::KeyPress) {
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (view && hasTheKeys(view) && view->window()->windowType() != Qt::Popup) {
            // Until the key is handled: the next turn of the event loop.
            if (!pressed.view)
                QTimer::singleShot(0, QCoreApplication::instance(), [] { pressed = {}; });
            pressed = { view, view->currentIndex() };
        }
    }
    // The keys left: whatever has them next is news when it is told.
    if (event->type() == QEvent::FocusOut && lastTold.object == watched)
        lastTold = {};
    if (event->type() != QEvent::FocusIn)
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(watched);
    if (!view)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    returningTo = reason == Qt::ActiveWindowFocusReason && view->currentIndex().isValid() ? view : nullptr;
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        // Tab lands on the row the person chose, not on one the current row
        // was moved to meanwhile (a control inside the list that had the
        // keys): from there the arrows go on from the chosen row.
        QItemSelectionModel *selection = view->selectionModel();
        const QModelIndexList chosen
            = selection && view->selectionMode() == QAbstractItemView::SingleSelection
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
