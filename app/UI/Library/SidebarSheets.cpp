#include "UI/Library/SidebarSheets.h"

#include "Model/LibraryModel.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/NameSheet.h"

#include <QMessageBox>
#include <QPushButton>

SidebarSheets::SidebarSheets(LibraryModel *library, QWidget *screen)
    : QObject(screen)
    , m_library(library)
    , m_screen(screen)
{
}

void SidebarSheets::presentNewProject()
{
    auto *sheet = new NameSheet(
        QStringLiteral("New Project"), QStringLiteral("Project name"), QStringLiteral("Untitled Project"),
        [this](const QString &name) {
            if (!m_library->createProject(name)) {
                // The sheet is gone by now: the reason comes up over the window and is read out.
                auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't Create Project"),
                    QStringLiteral("Couldn't create the project"), QMessageBox::Ok, m_screen);
                alert->setTextFormat(Qt::PlainText);
                alert->setInformativeText(m_library->lastError().value_or(QString()));
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->setWindowModality(Qt::WindowModal);
                alert->open();
                return;
            }
            const std::optional<LibrarySelection> &selection = m_library->selection();
            if (selection && selection->kind() == LibrarySelection::Case::project)
                emit projectCreated(selection->id());
        },
        m_screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_nameSheet = sheet;
    sheet->open();
}

void SidebarSheets::presentRename(RenameRequest request)
{
    m_renameRequest = request;
    auto *sheet = new NameSheet(
        request.title, request.label, request.currentName,
        [this, target = request.target](const QString &name) {
            switch (target.kind) {
            case RenameRequest::TargetKind::project:
                m_library->renameProject(target.id, name);
                break;
            case RenameRequest::TargetKind::step:
                m_library->renameStep(target.id, target.stepID, name);
                break;
            case RenameRequest::TargetKind::session:
                m_library->renameSession(target.id, name);
                break;
            }
        },
        m_screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = request.id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_renameRequest && m_renameRequest->id == id)
            m_renameRequest.reset();
    });
    m_nameSheet = sheet;
    sheet->open();
}

void SidebarSheets::presentDelete(DeleteRequest request)
{
    m_deleteRequest = request;
    auto *box = new QMessageBox(
        QMessageBox::Warning, request.title, request.title, QMessageBox::NoButton, m_screen);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(request.message);
    QPushButton *confirm = box->addButton(request.actionTitle, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, request] {
        if (box->clickedButton() == confirm)
            performDelete(request);
        if (m_deleteRequest && m_deleteRequest->id == request.id)
            m_deleteRequest.reset();
    });
    m_deleteConfirmation = box;
    box->open();
}

void SidebarSheets::performDelete(const DeleteRequest &request)
{
    m_library->setLastError(std::nullopt);
    if (request.target.kind == DeleteRequest::TargetKind::session)
        m_library->deleteSession(request.target.id);
    else
        m_library->deleteProject(request.target.id);
    m_deletionErrorMessage = m_library->lastError();
    m_deleteRequest.reset();
    if (!m_deletionErrorMessage) {
        emit deleted(QStringLiteral("Deleted ") + request.name);
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Failed"),
        QStringLiteral("Delete Failed"), QMessageBox::Ok, m_screen);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(m_deletionErrorMessage->isEmpty()
            ? QStringLiteral("The item could not be deleted.")
            : *m_deletionErrorMessage);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [this] { m_deletionErrorMessage.reset(); });
    m_deleteFailed = alert;
    alert->open();
}

void SidebarSheets::presentAttach(StepRequest request)
{
    m_attachRequest = request;
    auto *sheet = new AttachSessionSheet(m_library, request, m_screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_attachRequest.reset(); });
    m_attachSheet = sheet;
    sheet->open();
}

void SidebarSheets::presentDependencies(StepRequest request)
{
    m_dependencyRequest = request;
    auto *sheet = new DependencyEditorSheet(m_library, request, StepSheetPresenter::sidebar, m_screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_dependencyRequest.reset(); });
    m_dependencySheet = sheet;
    sheet->open();
}
