#pragma once

#include "Library/Project.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

class QTreeView;
class SidebarListModel;

// Which projects in the sidebar show their steps. A project row folds and
// unfolds with its chevron, a double click, or Left and Right on the current
// row; every change of the project list or its order unfolds them all again.
class SidebarProjectFolding : public QObject
{
    Q_OBJECT

public:
    // Watches the list's clicks and keys; `projects` is the order the list starts from.
    SidebarProjectFolding(QTreeView *tree, SidebarListModel *model, const QList<Project> &projects);

    const QSet<QString> &expandedProjectIDs() const { return m_expanded; }
    void toggle(const QString &projectID);
    void expand(const QString &projectID);
    void expandAll(const QList<Project> &projects);
    // The library's projects changed: a new list or order unfolds every project.
    void projectsListed(const QList<Project> &projects);

signals:
    // The list needs building again.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeView *m_tree;
    SidebarListModel *m_model;
    QSet<QString> m_expanded;
    QStringList m_projectOrder;
};
