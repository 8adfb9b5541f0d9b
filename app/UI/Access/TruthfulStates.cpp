#include "UI/Access/TruthfulStates.h"

#include "UI/Access/OutOfUse.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

namespace TruthfulStates {
namespace {

// Set by TreeRows on a list it reads as a tree of its own.
const char *const treeProperty = "tandrelReadAsTree";
// While Qt's own interface for a view is made: this factory stands aside.
bool makingQtsOwn = false;
// While a widget's parts are asked whether they have the keys: a part that
// asks its widget in turn (a tab asks its tab bar) gets the widget's answer
// without its parts.
bool askingParts = false;

// Whether the interface registered under `id` is still `held` (Qt deletes a
// view's cells when its rows change).
bool stillThere(QAccessible::Id id, const QAccessibleInterface *held)
{
    return id && held && QAccessible::accessibleInterface(id) == held;
}

// Whether the keys are in `widget` itself, in the active window, with no
// menu of another window open over it.
bool holdsTheKeys(const QWidget *widget)
{
    if (!widget || QApplication::focusWidget() != widget || !widget->window()->isActiveWindow())
        return false;
    const QWidget *popup = QApplication::activePopupWidget();
    return !popup || popup == widget->window();
}

// Whether the keys are in `widget` or in a control placed inside it (a
// button a list shows on one of its rows).
bool keysWithin(const QWidget *widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && widget && (focus == widget || widget->isAncestorOf(focus)) && holdsTheKeys(focus);
}

// The rows a tree's row opens onto; a model that loads them later may have some.
bool opens(const QModelIndex &index)
{
    const QAbstractItemModel *model = index.model();
    return model && (model->rowCount(index) > 0 || model->canFetchMore(index));
}

// The menu a button opens (More, Export): Qt leaves it out of the button's
// parts and, as a popup, out of the application's windows, so a reader that
// walks the tree never meets it. It is read as the button's part.
QMenu *menuOf(const QWidget *widget)
{
    if (const auto *push = qobject_cast<const QPushButton *>(widget))
        return push->menu();
    if (const auto *tool = qobject_cast<const QToolButton *>(widget)) {
        if (tool->menu())
            return tool->menu();
        return tool->defaultAction() ? tool->defaultAction()->menu() : nullptr;
    }
    return nullptr;
}

// The button whose menu `menu` is, while it shows; null for the menu bar's
// menus and submenus, which Qt already places under their item.
QWidget *openerOf(QMenu *menu)
{
    QWidget *parent = menu->parentWidget();
    if (qobject_cast<QMenu *>(parent) || qobject_cast<QMenuBar *>(parent))
        return nullptr;
    for (QObject *owner : menu->menuAction()->associatedObjects()) {
        if (qobject_cast<QMenu *>(owner) || qobject_cast<QMenuBar *>(owner))
            return nullptr;
    }
    // The button that opened it most often holds it, else one beside it.
    for (QWidget *around = parent; around; around = around->parentWidget()) {
        if (menuOf(around) == menu)
            return around;
        for (QAbstractButton *button : around->findChildren<QAbstractButton *>()) {
            if (menuOf(button) == menu && button->isVisible())
                return button;
        }
        if (around->isWindow())
            break;
    }
    return nullptr;
}

class View;

// One of Qt's cells, as it is but for the focused and expandable states.
class Cell final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    Cell(QWidget *view, QAccessibleInterface *inner)
        : m_view(view)
        , m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner))
    {
    }

    QAccessibleInterface *inner() const { return stillThere(m_innerId, m_inner) ? m_inner : nullptr; }

    bool isValid() const override
    {
        QAccessibleInterface *cell = inner();
        return m_view && cell && cell->isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->relations(match) : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->text(kind) : QString();
    }
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (QAccessibleInterface *cell = inner())
            cell->setText(kind, text);
    }
    QRect rect() const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->rect() : QRect();
    }
    QAccessible::Role role() const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->role() : QAccessible::NoRole;
    }
    QColor foregroundColor() const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->backgroundColor() : QColor();
    }

    QAccessible::State state() const override
    {
        QAccessibleInterface *cell = inner();
        if (!cell || !m_view) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        QAccessible::State state = cell->state();
        // The current row has the keys only while its view has them (or a
        // control shown on a row: Qt leaves those off the bus, and the row
        // stands for it).
        if (!keysWithin(m_view.data()))
            state.focused = false;
        if (state.expandable && cellInterface()) {
            if (!opens(index())) {
                state.expandable = false;
                state.expanded = false;
            } else {
                state.collapsed = !state.expanded;
            }
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return cellInterface() ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
        QAccessibleInterface *cell = inner();
        return cell ? cell->interface_cast(type) : nullptr;
    }

    // Table cell: Qt's answers.
    bool isSelected() const override { return cellInterface() && cellInterface()->isSelected(); }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        return cellInterface() ? cellInterface()->columnHeaderCells() : QList<QAccessibleInterface *>();
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        return cellInterface() ? cellInterface()->rowHeaderCells() : QList<QAccessibleInterface *>();
    }
    int columnIndex() const override { return cellInterface() ? cellInterface()->columnIndex() : -1; }
    int rowIndex() const override { return cellInterface() ? cellInterface()->rowIndex() : -1; }
    int columnExtent() const override { return cellInterface() ? cellInterface()->columnExtent() : 0; }
    int rowExtent() const override { return cellInterface() ? cellInterface()->rowExtent() : 0; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QAccessibleTableCellInterface *cellInterface() const
    {
        QAccessibleInterface *cell = inner();
        return cell ? cell->tableCellInterface() : nullptr;
    }

    // The model's row the cell shows: a tree counts the rows shown from the top.
    QModelIndex index() const
    {
        QAccessibleTableCellInterface *cell = cellInterface();
        auto *items = qobject_cast<QAbstractItemView *>(m_view.data());
        QAbstractItemModel *model = items ? items->model() : nullptr;
        if (!cell || !model || cell->rowIndex() < 0)
            return {};
        if (auto *tree = qobject_cast<QTreeView *>(items)) {
            QModelIndex at = model->index(0, 0, tree->rootIndex());
            for (int row = 0; row < cell->rowIndex() && at.isValid(); ++row)
                at = tree->indexBelow(at);
            return at.isValid() ? at.siblingAtColumn(cell->columnIndex()) : QModelIndex();
        }
        return model->index(cell->rowIndex(), cell->columnIndex(), items->rootIndex());
    }

    QPointer<QWidget> m_view;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
};

// A widget as Qt reads it but for its focused state; a list's, tree's or
// table's cells handed out as Cells.
class View final : public QAccessibleInterface, public QAccessibleTableInterface
{
public:
    View(QWidget *view, QAccessibleInterface *inner)
        : m_view(view)
        , m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner))
    {
    }

    ~View() override
    {
        for (auto made = m_cells.cbegin(); made != m_cells.cend(); ++made) {
            if (stillThere(made.value().id, made.value().cell))
                QAccessible::deleteAccessibleInterface(made.value().id);
        }
        if (stillThere(m_innerId, m_inner))
            QAccessible::deleteAccessibleInterface(m_innerId);
    }

    bool isValid() const override { return m_view && inner() && inner()->isValid(); }
    QObject *object() const override { return m_view.data(); }
    QWindow *window() const override { return inner() ? inner()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        return inner() ? inner()->relations(match)
                       : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!inner() || !m_view)
            return nullptr;
        if (table() && !keysWithin(m_view.data()))
            return nullptr;
        return wrap(inner()->focusChild());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return inner() ? wrap(inner()->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        if (auto *menu = qobject_cast<QMenu *>(m_view.data())) {
            if (QWidget *opener = openerOf(menu))
                return QAccessible::queryAccessibleInterface(opener);
        }
        return inner() ? inner()->parent() : nullptr;
    }
    QAccessibleInterface *child(int index) const override
    {
        if (!inner())
            return nullptr;
        if (QMenu *menu = ownMenu(); menu && index == inner()->childCount())
            return QAccessible::queryAccessibleInterface(menu);
        return wrap(inner()->child(index));
    }
    int childCount() const override { return inner() ? inner()->childCount() + (ownMenu() ? 1 : 0) : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!inner() || !child)
            return -1;
        if (const Cell *cell = ours(child))
            return cell->inner() ? inner()->indexOfChild(cell->inner()) : -1;
        if (QMenu *menu = ownMenu(); menu && child->object() == menu)
            return inner()->childCount();
        return inner()->indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (!inner())
            return QString();
        QString text = inner()->text(kind);
        // At work under the keys: read as busy with it.
        if (kind == QAccessible::Description && m_view) {
            if (const QString busy = OutOfUse::busyDescription(m_view.data()); !busy.isEmpty())
                return busy;
        }
        // A button's menu has no title of its own: it is the button's menu ("More").
        auto *menu = qobject_cast<QMenu *>(m_view.data());
        if (kind == QAccessible::Name && text.isEmpty() && menu) {
            if (QWidget *opener = openerOf(menu)) {
                if (QAccessibleInterface *button = QAccessible::queryAccessibleInterface(opener))
                    text = button->text(QAccessible::Name);
            }
        }
        return text;
    }
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (inner())
            inner()->setText(kind, text);
    }
    QRect rect() const override { return inner() ? inner()->rect() : QRect(); }
    QAccessible::Role role() const override { return inner() ? inner()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        if (inner()) {
            QAccessible::State state = inner()->state();
            // A menu open with none of its items current has the keys itself.
            if (auto *menu = qobject_cast<QMenu *>(m_view.data()))
                state.focused = QApplication::activePopupWidget() == menu && !menu->activeAction();
            else if (state.focused)
                state.focused = holdsTheKeys(m_view.data()) && (askingParts || !partHoldsTheKeys());
            // Kept under the keys while out of use: unavailable all the same.
            if (m_view && OutOfUse::isOutOfUse(m_view.data())) {
                state.disabled = true;
                state.busy = OutOfUse::isBusy(m_view.data());
            }
            return state;
        }
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    QColor foregroundColor() const override { return inner() ? inner()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return inner() ? inner()->backgroundColor() : QColor(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return table() ? static_cast<QAccessibleTableInterface *>(this) : nullptr;
        return inner() ? inner()->interface_cast(type) : nullptr;
    }

    // Table: Qt's answers, its cells handed out as ours.
    QAccessibleInterface *caption() const override { return table() ? table()->caption() : nullptr; }
    QAccessibleInterface *summary() const override { return table() ? table()->summary() : nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return table() ? wrap(table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return table() ? table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (table()) {
            for (QAccessibleInterface *cell : table()->selectedCells())
                cells << wrap(cell);
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return table() ? table()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override { return table() ? table()->rowDescription(row) : QString(); }
    int selectedColumnCount() const override { return table() ? table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return table() ? table()->selectedRowCount() : 0; }
    int columnCount() const override { return table() ? table()->columnCount() : 0; }
    int rowCount() const override { return table() ? table()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return table() ? table()->selectedColumns() : QList<int>(); }
    QList<int> selectedRows() const override { return table() ? table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return table() && table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table() && table()->isRowSelected(row); }
    bool selectRow(int row) override { return table() && table()->selectRow(row); }
    bool selectColumn(int column) override { return table() && table()->selectColumn(column); }
    bool unselectRow(int row) override { return table() && table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table() && table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        if (table())
            table()->modelChange(event);
        // Qt drops the cells of rows that changed: ours of them go too.
        for (auto made = m_cells.begin(); made != m_cells.end();) {
            if (stillThere(made.value().id, made.value().cell) && made.value().cell->inner()) {
                ++made;
                continue;
            }
            if (stillThere(made.value().id, made.value().cell))
                QAccessible::deleteAccessibleInterface(made.value().id);
            made = m_cells.erase(made);
        }
    }

private:
    struct Made
    {
        QAccessible::Id id = 0;
        Cell *cell = nullptr;
    };

    QAccessibleInterface *inner() const { return stillThere(m_innerId, m_inner) ? m_inner : nullptr; }
    // The menu this button opens, when Qt does not already list it among its parts.
    QMenu *ownMenu() const
    {
        QMenu *menu = menuOf(m_view.data());
        if (!menu || !inner() || openerOf(menu) != m_view.data())
            return nullptr;
        const int parts = inner()->childCount();
        for (int index = 0; index < parts; ++index) {
            QAccessibleInterface *part = inner()->child(index);
            if (part && part->object() == menu)
                return nullptr;
        }
        return menu;
    }
    QAbstractItemView *view() const { return qobject_cast<QAbstractItemView *>(m_view.data()); }
    QAccessibleTableInterface *table() const { return inner() ? inner()->tableInterface() : nullptr; }

    const Cell *ours(const QAccessibleInterface *child) const
    {
        for (const Made &made : m_cells) {
            if (made.cell == child)
                return made.cell;
        }
        return nullptr;
    }

    // Whether one of the widget's parts without a widget of its own (a row, a
    // tab) says it has the keys: then the part is where they are, not the whole.
    bool partHoldsTheKeys() const
    {
        if (QAbstractItemView *items = view())
            return table() && items->currentIndex().isValid();
        const int parts = qMin(childCount(), 200);
        askingParts = true;
        bool found = false;
        for (int index = 0; index < parts && !found; ++index) {
            QAccessibleInterface *part = inner()->child(index);
            // A web page's elements stand on plain objects of their own, not widgets.
            found = part && (!part->object() || !part->object()->isWidgetType()) && part->state().focused;
        }
        askingParts = false;
        return found;
    }

    // A part without a widget of its own (a cell, a tab) as ours; a widget
    // inside as it is (it is read through a layer of its own).
    QAccessibleInterface *wrap(QAccessibleInterface *cell) const
    {
        if (!cell || !m_view || cell->object())
            return cell;
        if (const Cell *already = ours(cell))
            return const_cast<Cell *>(already);
        const QAccessible::Id innerId = QAccessible::uniqueId(cell);
        const auto found = m_cells.constFind(innerId);
        if (found != m_cells.cend() && stillThere(found.value().id, found.value().cell)
            && found.value().cell->inner() == cell)
            return found.value().cell;
        if (found != m_cells.cend() && stillThere(found.value().id, found.value().cell))
            QAccessible::deleteAccessibleInterface(found.value().id);
        auto *made = new Cell(m_view.data(), cell);
        m_cells.insert(innerId, { QAccessible::registerAccessibleInterface(made), made });
        return made;
    }

    QPointer<QWidget> m_view;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
    // Ours, by the id of Qt's cell each stands for.
    mutable QHash<QAccessible::Id, Made> m_cells;
};

QAccessibleInterface *viewFactory(const QString &className, QObject *object)
{
    if (makingQtsOwn)
        return nullptr;
    auto *view = qobject_cast<QWidget *>(object);
    // Asked once per class up the hierarchy: answered for the widget's own class.
    // A list read as a tree of its own already says what is true of its rows.
    if (!view || className != QLatin1String(object->metaObject()->className())
        || view->property(treeProperty).toBool())
        return nullptr;
    // Qt's own (or another of this application's), made by the factories
    // after this one; it stays in Qt's cache under the widget until ours takes
    // its place there, and goes with ours.
    makingQtsOwn = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    makingQtsOwn = false;
    return inner ? new View(view, inner) : nullptr;
}

bool isWidget(const QAccessibleInterface *part)
{
    return part->object() && part->object()->isWidgetType();
}

// The part of a web page shown in `widget` that has the keys, the innermost
// one that says so (the document, or an element in it); null when the widget
// shows no page that has them. A page's parts are read up to a bound.
QAccessibleInterface *pagePartWithTheKeys(QAccessibleInterface *widget)
{
    if (!widget)
        return nullptr;
    QList<std::pair<QAccessibleInterface *, int>> toRead;
    for (int index = 0, parts = qMin(widget->childCount(), 200); index < parts; ++index) {
        QAccessibleInterface *part = widget->child(index);
        if (part && !isWidget(part))
            toRead.append({ part, 0 });
    }
    QAccessibleInterface *found = nullptr;
    int foundDepth = -1;
    for (qsizetype next = 0; next < toRead.size() && next < 20000; ++next) {
        const auto [part, depth] = toRead.at(next);
        if (part->state().focused && depth > foundDepth) {
            found = part;
            foundDepth = depth;
        }
        for (int index = 0, parts = qMin(part->childCount(), 2000); index < parts; ++index) {
            QAccessibleInterface *inner = part->child(index);
            if (inner && !isWidget(inner))
                toRead.append({ inner, depth + 1 });
        }
    }
    return found;
}

// The web view, or the engine's widget inside it that takes the keys: only
// these show a page whose parts say they have the keys (a list's focused
// cell is told by the list itself).
bool showsAWebPage(const QObject *object)
{
    if (!object->isWidgetType())
        return false;
    if (object->inherits("QWebEngineView"))
        return true;
    const QObject *parent = object->parent();
    return parent && parent->inherits("QWebEngineView");
}

QAccessible::UpdateHandler handlerBeforePageFocus = nullptr;

void handOn(QAccessibleEvent *event)
{
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(handlerBeforePageFocus);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The keys coming back to a web page (Tab from the address field) land on
// the widget that shows it, an unnamed filler to a reader; the page's own
// document or element kept saying it had the keys while they were away, so
// the engine tells nothing new and the reader stays silent. The reader is
// told of the page's part that has them instead.
void tellPageFocusWhereItIs(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->object() && showsAWebPage(event->object())
        && event->child() < 0) {
        if (QAccessibleInterface *part
            = pagePartWithTheKeys(QAccessible::queryAccessibleInterface(event->object()))) {
            QAccessibleEvent there(part, QAccessible::Focus);
            handOn(&there);
            return;
        }
    }
    handOn(event);
}

} // namespace

void installEverywhere()
{
    static const bool installed = [] {
        QAccessible::installFactory(viewFactory);
        handlerBeforePageFocus = QAccessible::installUpdateHandler(&tellPageFocusWhereItIs);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TruthfulStates
