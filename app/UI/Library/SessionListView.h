#pragma once

#include "Library/Project.h"
#include "Library/Session.h"
#include "Library/Skill.h"
#include "Model/LibrarySelection.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/DeleteRequest.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/RenameRequest.h"
#include "UI/Library/SidebarRow.h"
#include "UI/Library/StepRequest.h"
#include <QMessageBox>

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class AttachSessionSheet;
class CaptureCoordinator;
class CaptureSection;
class DependencyEditorSheet;
class LibraryModel;
class NameSheet;
class QMenu;
class QPushButton;
class QMessageBox;
class QModelIndex;
class QTreeView;
class SidebarContextMenu;
class SidebarListModel;
class SidebarProjectFolding;
class SidebarSheets;
class StatusLine;

// The main window's sidebar: the capture section, then one list of the
// libraries, the builder, the install screen, the projects with their steps
// and the recordings by kind. The list's highlight always shows the library's
// selection; choosing a row asks the library to navigate, and a refused
// navigation puts the highlight back on the row the library kept. Rows only
// raise requests; the sidebar presents every sheet, confirmation and alert.
// The list is one model with a painting delegate, so it stays quick with
// thousands of recordings. This class keeps the list and its highlight; the
// folding of projects, the context menus and the sheets are parts of their own.
class SessionListView : public QWidget
{
    Q_OBJECT

public:
    SessionListView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    // The list and its rows, for the window and the tests.
    QTreeView *list() const { return m_tree; }
    SidebarListModel *listModel() const { return m_model; }
    CaptureSection *captureSection() const { return m_capture; }
    // The row that carries a selection value; invalid when not listed.
    QModelIndex rowFor(const LibrarySelection &selection) const;
    // What a row shows.
    SidebarRow rowContent(const QModelIndex &row) const;
    // The top-level section headers, in order ("" for the install section).
    QStringList sectionHeaders() const;
    // Texts of the rows under a section header, in order.
    QStringList rowTitles(const QString &sectionHeader) const;
    // What the list highlights.
    std::optional<LibrarySelection> highlightedSelection() const;
    // Chooses a row as a click would.
    void choose(const QModelIndex &row);
    // The context menu a row offers (built anew, not shown); none for rows without one.
    QMenu *contextMenuFor(const QModelIndex &row);
    // The "New Project" button on its row.
    QPushButton *newProjectButton() const;

    const QSet<QString> &expandedProjectIDs() const;
    void toggle(const QString &projectID);

    const std::optional<RenameRequest> &renameRequest() const;
    const std::optional<DeleteRequest> &deleteRequest() const;
    const std::optional<QString> &deletionErrorMessage() const;
    const std::optional<StepRequest> &attachRequest() const;
    const std::optional<StepRequest> &dependencyRequest() const;
    NameSheet *nameSheet() const;
    QMessageBox *deleteConfirmation() const;
    QMessageBox *deleteFailedAlert() const;
    AttachSessionSheet *attachSheet() const;
    DependencyEditorSheet *dependencySheet() const;

    void presentNewProject();
    void setRenameRequest(RenameRequest request);
    void setDeleteRequest(DeleteRequest request);
    void setAttachRequest(StepRequest request);
    void setDependencyRequest(StepRequest request);

    // Sessions, projects, skills and prompts from disk.
    void reloadLibrary();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One reload publishes several lists; the list is updated once, after them
    // (or at once when something reads it first).
    void rebuild();
    void flushRebuild() const;
    void rebuildNow();
    // Puts the highlight on the library's selection; scrolls to it when asked.
    void syncHighlight(bool scroll);
    void selectionChangedByUser();
    void projectsChanged();
    void placeNewProjectButton();
    void showContextMenu(const QPoint &position);

    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    CaptureSection *m_capture;
    QTreeView *m_tree;
    StatusLine *m_status;
    std::optional<std::optional<LibrarySelection>> m_refusedThisTurn;
    SidebarListModel *m_model;
    SidebarProjectFolding *m_folding;
    SidebarContextMenu *m_menus;
    SidebarSheets *m_sheets;
    bool m_syncing = false;
    bool m_rebuildQueued = false;
    std::optional<QList<Skill>> m_countedSkills;
    qsizetype m_visibleSkillCount = 0;
};
