#include "UI/Library/SidebarContextMenu.h"

#include "Model/LibraryModel.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/SidebarListModel.h"
#include "UI/Library/StepAdder.h"

#include <QMenu>

#include <tuple>

namespace {

struct RecordingTexts
{
    QString renameTitle;
    QString renameLabel;
    QString deleteItem;
};

RecordingTexts recordingTexts(SessionKind kind)
{
    switch (kind) {
    case SessionKind::sop:
        return { QStringLiteral("Rename SOP"), QStringLiteral("SOP name"), QStringLiteral("Delete SOP") };
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        return { QStringLiteral("Rename Review Brief"), QStringLiteral("Review Brief name"),
            QStringLiteral("Delete Review Brief") };
    case SessionKind::workflow:
        break;
    }
    return { QStringLiteral("Rename Workflow"), QStringLiteral("Workflow name"),
        QStringLiteral("Delete Workflow") };
}

} // namespace

SidebarContextMenu::SidebarContextMenu(LibraryModel *library, SidebarListModel *model, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_model(model)
{
}

QMenu *SidebarContextMenu::menuFor(const QModelIndex &row, QWidget *parent)
{
    if (!row.isValid() || row.model() != m_model)
        return nullptr;
    const SidebarRow::Kind kind = m_model->kind(row.row());
    if (kind != SidebarRow::Kind::project && kind != SidebarRow::Kind::step
        && kind != SidebarRow::Kind::session)
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    switch (kind) {
    case SidebarRow::Kind::project:
        addProjectItems(menu, row.row());
        break;
    case SidebarRow::Kind::step:
        addStepItems(menu, row.row());
        break;
    default:
        addRecordingItems(menu, row.row());
        break;
    }
    return menu;
}

void SidebarContextMenu::addProjectItems(QMenu *menu, int row)
{
    const Project project = *m_model->project(row);
    connect(menu->addAction(QStringLiteral("Add Step")), &QAction::triggered, this, [this, project] {
        if (StepAdder::addStep(*m_library, project.id))
            emit outcome(QStringLiteral("Added a step to ") + LibraryDisplayName::of(project), false);
        else
            emit outcome(m_library->lastError().value_or(QStringLiteral("Couldn't add a step.")), true);
    });
    connect(menu->addAction(QStringLiteral("Rename Project")), &QAction::triggered, this, [this, project] {
        emit renameRequested({ RenameRequest::Target::project(project.id), QStringLiteral("Rename Project"),
            QStringLiteral("Project name"), LibraryDisplayName::of(project) });
    });
    connect(menu->addAction(QStringLiteral("Start Project Interview")), &QAction::triggered, this,
        [this, project] { m_library->startProjectInterview(project.id, InterviewTool::claude); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete Project")), &QAction::triggered, this,
        [this, project] { emit deleteRequested(DeleteRequest::project(project)); });
}

void SidebarContextMenu::addStepItems(QMenu *menu, int row)
{
    const QString projectID = m_model->project(row)->id;
    const ProjectStep step = *m_model->step(row);
    const StepRequest request { projectID, step.id };
    connect(
        menu->addAction(QStringLiteral("Rename Step")), &QAction::triggered, this, [this, projectID, step] {
            emit renameRequested({ RenameRequest::Target::step(projectID, step.id),
                QStringLiteral("Rename Step"), QStringLiteral("Step name"), LibraryDisplayName::of(step) });
        });
    connect(menu->addAction(QStringLiteral("Attach Existing Session")), &QAction::triggered, this,
        [this, request] { emit attachRequested(request); });
    connect(menu->addAction(QStringLiteral("Edit Dependencies")), &QAction::triggered, this,
        [this, request] { emit dependencyRequested(request); });
    menu->addSeparator();
    const std::tuple<const char *, ProjectStepStatus, const char *> marks[] = {
        { "Mark Complete", ProjectStepStatus::complete, "complete" },
        { "Mark Draft", ProjectStepStatus::draft, "draft" },
        { "Mark Not Started", ProjectStepStatus::notStarted, "not started" },
    };
    const QString name = LibraryDisplayName::of(step);
    for (const auto &[title, status, word] : marks) {
        const ProjectStepStatus target = status;
        const QString done = name + QStringLiteral(" marked ") + QString::fromLatin1(word);
        connect(menu->addAction(QString::fromLatin1(title)), &QAction::triggered, this,
            [this, request, target, done] {
                if (m_library->markStep(request.projectID, request.stepID, target))
                    emit outcome(done, false);
                else
                    emit outcome(
                        m_library->lastError().value_or(QStringLiteral("Couldn't mark the step.")), true);
            });
    }
}

void SidebarContextMenu::addRecordingItems(QMenu *menu, int row)
{
    const Session session = *m_model->session(row);
    const RecordingTexts texts = recordingTexts(session.kind);
    const bool guarded = session.kind == SessionKind::sop;
    connect(menu->addAction(texts.renameTitle), &QAction::triggered, this, [this, session, texts, guarded] {
        if (guarded && !sopGuardPasses())
            return;
        emit renameRequested({ RenameRequest::Target::session(session.id), texts.renameTitle,
            texts.renameLabel, LibraryDisplayName::of(session) });
    });
    connect(menu->addAction(texts.deleteItem), &QAction::triggered, this, [this, session, guarded] {
        if (guarded && !sopGuardPasses())
            return;
        emit deleteRequested(DeleteRequest::session(session));
    });
}

bool SidebarContextMenu::sopGuardPasses() const
{
    if (m_library->recordingTransferInProgress())
        return false;
    return !m_library->pendingSaveCoordinator().attemptSave().isFailed();
}
