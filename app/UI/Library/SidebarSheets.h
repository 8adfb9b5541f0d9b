#pragma once

#include "UI/Library/DeleteRequest.h"
#include "UI/Library/RenameRequest.h"
#include "UI/Library/StepRequest.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AttachSessionSheet;
class DependencyEditorSheet;
class LibraryModel;
class NameSheet;
class QMessageBox;
class QWidget;

// The sheets, confirmations and alerts the sidebar presents: new project,
// rename, delete (and its failure), attach a session and edit a step's
// dependencies. Each request is kept until its sheet closes.
class SidebarSheets : public QObject
{
    Q_OBJECT

public:
    // The sheets are window-modal over `screen`.
    SidebarSheets(LibraryModel *library, QWidget *screen);

    const std::optional<RenameRequest> &renameRequest() const { return m_renameRequest; }
    const std::optional<DeleteRequest> &deleteRequest() const { return m_deleteRequest; }
    const std::optional<QString> &deletionErrorMessage() const { return m_deletionErrorMessage; }
    const std::optional<StepRequest> &attachRequest() const { return m_attachRequest; }
    const std::optional<StepRequest> &dependencyRequest() const { return m_dependencyRequest; }
    NameSheet *nameSheet() const { return m_nameSheet; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    QMessageBox *deleteFailedAlert() const { return m_deleteFailed; }
    AttachSessionSheet *attachSheet() const { return m_attachSheet; }
    DependencyEditorSheet *dependencySheet() const { return m_dependencySheet; }

    void presentNewProject();
    void presentRename(RenameRequest request);
    void presentDelete(DeleteRequest request);
    void presentAttach(StepRequest request);
    void presentDependencies(StepRequest request);

signals:
    // A project made from the "New Project" sheet is the library's selection.
    void projectCreated(const QString &projectID);
    // A project or recording went, as the person asked: what to say.
    void deleted(const QString &outcome);

private:
    void performDelete(const DeleteRequest &request);

    LibraryModel *m_library;
    QWidget *m_screen;
    std::optional<RenameRequest> m_renameRequest;
    std::optional<DeleteRequest> m_deleteRequest;
    std::optional<QString> m_deletionErrorMessage;
    std::optional<StepRequest> m_attachRequest;
    std::optional<StepRequest> m_dependencyRequest;
    QPointer<NameSheet> m_nameSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_deleteFailed;
    QPointer<AttachSessionSheet> m_attachSheet;
    QPointer<DependencyEditorSheet> m_dependencySheet;
};
