#pragma once

#include "UI/Library/DeleteRequest.h"
#include "UI/Library/RenameRequest.h"
#include "UI/Library/StepRequest.h"

#include <QObject>

class LibraryModel;
class QMenu;
class QModelIndex;
class QWidget;
class SidebarListModel;

// The context menus of the sidebar's project, step and recording rows. What
// needs no sheet (add a step, start the interview, mark a step) is done at
// once; the rest is raised as a request for the sidebar to present.
class SidebarContextMenu : public QObject
{
    Q_OBJECT

public:
    SidebarContextMenu(LibraryModel *library, SidebarListModel *model, QObject *parent = nullptr);

    // A new menu for the row, deleted when closed; none for rows without one.
    QMenu *menuFor(const QModelIndex &row, QWidget *parent);

signals:
    void renameRequested(const RenameRequest &request);
    void deleteRequested(const DeleteRequest &request);
    void attachRequested(const StepRequest &request);
    void dependencyRequested(const StepRequest &request);
    // An item that acts at once did so (or failed): what to show and say.
    void outcome(const QString &message, bool failed);

private:
    void addProjectItems(QMenu *menu, int row);
    void addStepItems(QMenu *menu, int row);
    void addRecordingItems(QMenu *menu, int row);
    // An SOP's edits are saved (and no transfer holds the library) before it is renamed or deleted.
    bool sopGuardPasses() const;

    LibraryModel *m_library;
    SidebarListModel *m_model;
};
