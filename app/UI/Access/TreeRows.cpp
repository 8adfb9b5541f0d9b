#include "UI/Access/TreeRows.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QListView>
#include <QPointer>

namespace TreeRows {
namespace {

const char *const treeProperty = "tandrelReadAsTree";

// One row of the view as a tree item; valid while the row is there.
class RowItem final : public QAccessibleInterface
{
public:
    RowItem(QListView *view, int row)
        : m_view(view)
        , m_row(row)
    {
    }

    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QAccessibleInterface *view = parent();
        return view ? view->window() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        const QModelIndex at = index();
        if (kind == QAccessible::Name) {
            const QString spoken = at.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
        }
        if (kind == QAccessible::Description)
            return at.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex at = index();
        state.focusable = true;
        state.selectable = true;
        const bool current = m_view->currentIndex() == at;
        state.focused = current && m_view->hasFocus();
        state.active = current;
        state.selected = current;
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(at))) {
            state.offscreen = true;
            state.invisible = !m_view->isVisible();
        }
        if (at.data(expandableRole).toBool()) {
            state.expandable = true;
            state.expanded = at.data(expandedRole).toBool();
            state.collapsed = !state.expanded;
        }
        return state;
    }

private:
    QModelIndex index() const { return m_view->model()->index(m_row, 0); }

    QPointer<QListView> m_view;
    int m_row;
};

// The items made for the view's rows, dropped when the rows change.
class RowItems : public QObject
{
public:
    explicit RowItems(QListView *view)
        : QObject(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("tandrelTreeRowItems"));
    }

    ~RowItems() override { clear(); }

    void follow(QAbstractItemModel *model)
    {
        if (m_model == model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        clear();
        m_model = model;
        if (!model)
            return;
        connect(model, &QAbstractItemModel::modelReset, this, &RowItems::clear);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowItems::clear);
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowItems::clear);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowItems::clear);
    }

    QAccessibleInterface *item(int row)
    {
        if (const QAccessible::Id id = m_ids.value(row)) {
            if (QAccessibleInterface *made = QAccessible::accessibleInterface(id))
                return made;
        }
        auto *made = new RowItem(m_view, row);
        m_ids.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int rowOf(const QAccessibleInterface *item) const
    {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(item));
        return m_ids.key(id, -1);
    }

    void clear()
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
    }

private:
    QListView *m_view;
    QPointer<QAbstractItemModel> m_model;
    QHash<int, QAccessible::Id> m_ids;
};

class TreeView final : public QAccessibleWidget
{
public:
    explicit TreeView(QListView *view)
        : QAccessibleWidget(view, QAccessible::Tree)
    {
    }

    int childCount() const override
    {
        QAbstractItemModel *model = view()->model();
        return model ? model->rowCount() : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return items()->item(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->role() == QAccessible::TreeItem && child->parent() == this)
            return items()->rowOf(child);
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() && view()->hasFocus() ? child(current.row()) : nullptr;
    }

private:
    QListView *view() const { return static_cast<QListView *>(widget()); }

    RowItems *items() const
    {
        auto *items = view()->findChild<RowItems *>(
            QStringLiteral("tandrelTreeRowItems"), Qt::FindDirectChildrenOnly);
        if (!items)
            items = new RowItems(view());
        items->follow(view()->model());
        return items;
    }
};

QAccessibleInterface *treeFactory(const QString &className, QObject *object)
{
    auto *view = qobject_cast<QListView *>(object);
    if (!view || className != QLatin1String(object->metaObject()->className())
        || !view->property(treeProperty).toBool())
        return nullptr;
    return new TreeView(view);
}

} // namespace

void readAsTree(QListView *view)
{
    static const bool installed = [] {
        QAccessible::installFactory(treeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(treeProperty, true);
}

} // namespace TreeRows
