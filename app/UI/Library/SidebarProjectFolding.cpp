#include "UI/Library/SidebarProjectFolding.h"

#include "UI/Library/SidebarListModel.h"
#include "UI/Library/SidebarRowDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

SidebarProjectFolding::SidebarProjectFolding(
    QTreeView *tree, SidebarListModel *model, const QList<Project> &projects)
    : QObject(tree)
    , m_tree(tree)
    , m_model(model)
{
    for (const Project &project : projects)
        m_projectOrder.append(project.id);
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const Project *project = m_model->project(index.row());
            project && m_model->kind(index.row()) == SidebarRow::Kind::project)
            toggle(project->id);
    });
}

void SidebarProjectFolding::toggle(const QString &projectID)
{
    if (m_expanded.contains(projectID))
        m_expanded.remove(projectID);
    else
        m_expanded.insert(projectID);
    emit changed();
}

void SidebarProjectFolding::expand(const QString &projectID)
{
    m_expanded.insert(projectID);
    emit changed();
}

void SidebarProjectFolding::expandAll(const QList<Project> &projects)
{
    for (const Project &project : projects)
        m_expanded.insert(project.id);
    emit changed();
}

void SidebarProjectFolding::projectsListed(const QList<Project> &projects)
{
    QStringList order;
    for (const Project &project : projects)
        order.append(project.id);
    if (order == m_projectOrder)
        return;
    m_projectOrder = order;
    for (const QString &id : std::as_const(order))
        m_expanded.insert(id);
    emit changed();
}

bool SidebarProjectFolding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // The chevron of a project row folds its steps and selects nothing.
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point = mouse->position().toPoint();
        const QModelIndex index = m_tree->indexAt(point);
        if (mouse->button() == Qt::LeftButton && index.isValid()
            && m_model->kind(index.row()) == SidebarRow::Kind::project
            && SidebarRowDelegate::chevronRect(m_model->row(index.row()), m_tree->visualRect(index))
                   .contains(point)) {
            toggle(m_model->project(index.row())->id);
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        // Left folds the current project's steps, Right unfolds them.
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_tree->currentIndex();
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && current.isValid()
            && m_model->kind(current.row()) == SidebarRow::Kind::project) {
            const QString id = m_model->project(current.row())->id;
            if (m_expanded.contains(id) == (key->key() == Qt::Key_Left))
                toggle(id);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
