#include "UI/Access/RowMenuKeeper.h"

#include "UI/Access/ItemViewFocus.h"
#include "UI/Access/RowIdentity.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {

// Keeps one view's current row on the row a menu item acted on, each time
// the view is filled again, until the person moves on.
class KeptRow : public QObject
{
public:
    KeptRow(
        QAbstractItemView *view, QStringList identity, QList<int> place, bool viewHadKeys, bool filledAlready)
        : QObject(view)
        , m_view(view)
        , m_identity(std::move(identity))
        , m_place(std::move(place))
        , m_viewHadKeys(viewHadKeys)
    {
        setObjectName(QStringLiteral("KeptRow"));
        m_life.setSingleShot(true);
        m_life.setInterval(lifeMilliseconds);
        connect(&m_life, &QTimer::timeout, this, [this] {
            // A question the item asked is still open: its answer may fill the view again.
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                m_life.start();
            else
                deleteLater();
        });
        m_life.start();
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        watch(view->model());
        // The item itself may have filled the view again already.
        m_filled = filledAlready;
        m_filledUnderKeys = filledAlready && view->hasFocus();
        queueRestore();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            // The person moves on from here.
            deleteLater();
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
                deleteLater();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Long enough for a library read again after the item (off the event
    // loop's thread); a question still open holds it.
    static constexpr int lifeMilliseconds = 5000;

    void watch(QAbstractItemModel *model)
    {
        if (m_model == model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (!model)
            return;
        const auto filled = [this] {
            m_filled = true;
            m_filledUnderKeys = m_filledUnderKeys || (m_view && m_view->hasFocus());
            m_life.start();
            queueRestore();
        };
        connect(model, &QAbstractItemModel::modelReset, this, filled);
        connect(model, &QAbstractItemModel::layoutChanged, this, filled);
        connect(model, &QAbstractItemModel::rowsRemoved, this, filled);
        connect(model, &QAbstractItemModel::rowsInserted, this, filled);
        connect(model, &QAbstractItemModel::rowsMoved, this, filled);
    }

    void queueRestore()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this, [this] { restore(); }, Qt::QueuedConnection);
    }

    // The row now showing what the kept row was, else the one now in its place.
    QModelIndex find() const
    {
        return RowIdentity::find(m_view->model(), m_view->rootIndex(), { m_identity, m_place }, true);
    }

    void restore()
    {
        m_queued = false;
        if (!m_view)
            return;
        watch(m_view->model());
        if (!m_model || !m_view->selectionModel() || !m_view->isVisible())
            return;
        const QModelIndex target = find();
        if (!target.isValid())
            return;
        takeKeysBack();
        const bool moved = m_view->currentIndex() != target;
        // Only the current row: the selection may stand for what a screen shows.
        if (moved)
            m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(target);
        // Qt tells a reader of a current row it moved; one it refilled under
        // the keys it does not. Refilled while the keys were elsewhere (a
        // question up), the row is told as they come back, once.
        if (!moved && m_filled && m_filledUnderKeys && m_view->hasFocus())
            ItemViewFocus::tellCurrentRow(m_view);
        m_filled = false;
        m_filledUnderKeys = false;
    }

    // The keys come back to the view when the item left them nowhere: not
    // while a question or menu is up, nor where something else took them.
    void takeKeysBack()
    {
        if (!m_viewHadKeys || m_view->hasFocus() || !m_view->isEnabled()
            || !m_view->window()->isActiveWindow() || QApplication::activeModalWidget()
            || QApplication::activePopupWidget())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == m_view->window() || !focus->isVisible() || !focus->isEnabled())
            m_view->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QAbstractItemView> m_view;
    QPointer<QAbstractItemModel> m_model;
    const QStringList m_identity;
    const QList<int> m_place;
    const bool m_viewHadKeys;
    QTimer m_life;
    bool m_queued = false;
    bool m_filled = false;
    bool m_filledUnderKeys = false;
};

} // namespace

RowMenuKeeper::RowMenuKeeper(QObject *parent)
    : QObject(parent)
{
}

void RowMenuKeeper::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<RowMenuKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new RowMenuKeeper(app));
}

bool RowMenuKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        QAbstractItemView *view = RowIdentity::viewOf(watched);
        if (!view || !view->model())
            return false;
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        QModelIndex row = view->currentIndex();
        if (menuEvent->reason() != QContextMenuEvent::Keyboard) {
            const QPoint at = watched == view->viewport() ? menuEvent->pos()
                                                          : view->viewport()->mapFrom(view, menuEvent->pos());
            row = view->indexAt(at);
        }
        m_view = view;
        const RowIdentity::Path path = RowIdentity::pathOf(row, view->rootIndex());
        m_identity = path.identity;
        m_place = path.place;
        m_viewHadKeys = view->hasFocus();
        // Only a menu shown while the event is delivered is the row's.
        QTimer::singleShot(0, this, [this] { m_view.clear(); });
        return false;
    }
    if (event->type() == QEvent::Show && m_view && !m_identity.isEmpty()) {
        if (auto *menu = qobject_cast<QMenu *>(watched))
            adopt(menu);
    }
    return false;
}

void RowMenuKeeper::adopt(QMenu *menu)
{
    const QPointer<QAbstractItemView> view = m_view;
    const QStringList identity = m_identity;
    const QList<int> place = m_place;
    const bool hadKeys = m_viewHadKeys;
    m_view.clear();
    // The item runs before the menu says which it was: whether it filled the
    // view again is seen from now on.
    const auto filled = std::make_shared<bool>(false);
    if (QAbstractItemModel *model = view->model()) {
        const auto seen = [filled] { *filled = true; };
        connect(model, &QAbstractItemModel::modelReset, menu, seen);
        connect(model, &QAbstractItemModel::layoutChanged, menu, seen);
        connect(model, &QAbstractItemModel::rowsRemoved, menu, seen);
        connect(model, &QAbstractItemModel::rowsInserted, menu, seen);
        connect(model, &QAbstractItemModel::rowsMoved, menu, seen);
    }
    connect(menu, &QMenu::triggered, view, [view, identity, place, hadKeys, filled] {
        if (!view)
            return;
        delete view->findChild<QObject *>(QStringLiteral("KeptRow"), Qt::FindDirectChildrenOnly);
        new KeptRow(view, identity, place, hadKeys, *filled);
    });
}
