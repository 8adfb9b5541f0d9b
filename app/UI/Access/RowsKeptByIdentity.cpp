#include "UI/Access/RowsKeptByIdentity.h"

#include "UI/Access/RowIdentity.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>

#include <optional>

namespace {

// Enough for any list a screen shows; a larger tree keeps only these open.
constexpr int mostOpenBranches = 500;

// One view's place, taken as its rows go and given back once they return.
class KeptPlace : public QObject
{
public:
    explicit KeptPlace(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("tandrelKeptPlace"));
    }

    void follow(QAbstractItemModel *model)
    {
        if (m_model == model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        m_place.reset();
        if (!model)
            return;
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &KeptPlace::take);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &KeptPlace::take);
        connect(model, &QAbstractItemModel::modelReset, this, &KeptPlace::queueGiveBack);
        connect(model, &QAbstractItemModel::layoutChanged, this, &KeptPlace::queueGiveBack);
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
            if (m_place)
                queueGiveBack();
        });
    }

private:
    struct Place
    {
        RowIdentity::Path current;
        QList<RowIdentity::Path> selected;
        QList<RowIdentity::Path> open;
        int scroll = 0;
    };

    void take()
    {
        if (!m_view || !m_view->selectionModel())
            return;
        const QModelIndex current = m_view->currentIndex();
        // Refilled again before the rows came back: the place taken first still holds.
        if (!current.isValid())
            return;
        const QModelIndex root = m_view->rootIndex();
        Place place;
        place.current = RowIdentity::pathOf(current, root);
        for (const QModelIndex &row : m_view->selectionModel()->selectedRows())
            place.selected << RowIdentity::pathOf(row, root);
        if (auto *tree = qobject_cast<QTreeView *>(m_view.data()))
            takeOpen(tree, root, place.open);
        place.scroll = m_view->verticalScrollBar()->value();
        m_place = std::move(place);
    }

    void takeOpen(QTreeView *tree, const QModelIndex &parent, QList<RowIdentity::Path> &open) const
    {
        const QAbstractItemModel *model = tree->model();
        for (int row = 0; row < model->rowCount(parent) && open.size() < mostOpenBranches; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (tree->isExpanded(index)) {
                open << RowIdentity::pathOf(index, tree->rootIndex());
                takeOpen(tree, index, open);
            }
        }
    }

    void queueGiveBack()
    {
        if (!m_place || m_queued)
            return;
        m_queued = true;
        // After the screen filled the rest of the rows and picked any row of its own.
        QMetaObject::invokeMethod(
            this, [this] { giveBack(); }, Qt::QueuedConnection);
    }

    void giveBack()
    {
        m_queued = false;
        if (!m_place || !m_view || !m_model || m_view->model() != m_model || !m_view->selectionModel())
            return;
        const QModelIndex root = m_view->rootIndex();
        // The rows are not back yet (read off the event loop's thread): wait for them.
        if (m_model->rowCount(root) == 0)
            return;
        const Place place = *std::exchange(m_place, std::nullopt);
        if (m_view->currentIndex().isValid())
            return;
        auto *tree = qobject_cast<QTreeView *>(m_view.data());
        if (tree && !anyOpen(tree, root)) {
            for (const RowIdentity::Path &branch : place.open) {
                const QModelIndex found = RowIdentity::find(m_model, root, branch, false);
                if (found.isValid())
                    tree->expand(found);
            }
        }
        const QModelIndex target = RowIdentity::find(m_model, root, place.current, true);
        if (!target.isValid())
            return;
        QItemSelectionModel *selection = m_view->selectionModel();
        if (!selection->hasSelection() && !place.selected.isEmpty()) {
            QItemSelection rows;
            for (const RowIdentity::Path &was : place.selected) {
                const QModelIndex found = RowIdentity::find(m_model, root, was, false);
                if (found.isValid())
                    rows.select(found, found);
            }
            if (!rows.isEmpty())
                selection->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        m_view->doItemsLayout();
        m_view->verticalScrollBar()->setValue(place.scroll);
        m_view->scrollTo(target, QAbstractItemView::EnsureVisible);
    }

    static bool anyOpen(QTreeView *tree, const QModelIndex &root)
    {
        const QAbstractItemModel *model = tree->model();
        for (int row = 0; row < model->rowCount(root); ++row) {
            if (tree->isExpanded(model->index(row, 0, root)))
                return true;
        }
        return false;
    }

    QPointer<QAbstractItemView> m_view;
    QPointer<QAbstractItemModel> m_model;
    std::optional<Place> m_place;
    bool m_queued = false;
};

} // namespace

RowsKeptByIdentity::RowsKeptByIdentity(QObject *parent)
    : QObject(parent)
{
}

void RowsKeptByIdentity::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<RowsKeptByIdentity *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new RowsKeptByIdentity(app));
}

bool RowsKeptByIdentity::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::FocusIn:
    case QEvent::Paint:
        break;
    default:
        return false;
    }
    QAbstractItemView *view = RowIdentity::viewOf(watched);
    if (!view)
        return false;
    // A view may be given another model at any time: it is looked at whenever the view shows or paints.
    auto *kept = view->findChild<KeptPlace *>(QStringLiteral("tandrelKeptPlace"), Qt::FindDirectChildrenOnly);
    if (!kept)
        kept = new KeptPlace(view);
    kept->follow(view->model());
    return false;
}
