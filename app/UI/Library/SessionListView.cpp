#include "UI/Library/SessionListView.h"

#include "Capture/CaptureCoordinator.h"
#include "Session/LibraryModel.h"
#include "Storage/RecordingTransferModel.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/CaptureSection.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/SidebarListModel.h"
#include "UI/Library/SidebarRowDelegate.h"
#include "UI/Library/StepAdder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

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

SessionListView::SessionListView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_coordinator(coordinator)
{
    setWindowTitle(QStringLiteral("Tandrel"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *captureHeader = new QLabel(QStringLiteral("Capture"), this);
    captureHeader->setContentsMargins(10, 8, 10, 0);
    QFont headerFont = captureHeader->font();
    headerFont.setBold(true);
    captureHeader->setFont(headerFont);
    LibraryStyle::setTone(captureHeader, LibraryStyle::Tone::secondary);
    layout->addWidget(captureHeader);
    // The capture row is never a selectable row, so it sits above the list.
    m_capture = new CaptureSection(coordinator, library, this);
    layout->addWidget(m_capture);

    m_tree = new QTreeView(this);
    m_model = new SidebarListModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new SidebarRowDelegate(m_tree));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setIndentation(0);
    m_tree->setUniformRowHeights(false);
    // Per item: the list never measures rows that are not on screen.
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setAnimated(false);
    m_tree->setMouseTracking(true);
    m_tree->setAccessibleName(QStringLiteral("Library"));
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    layout->addWidget(m_tree, 1);

    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SessionListView::selectionChangedByUser);
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &SessionListView::showContextMenu);
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const Project *project = m_model->project(index.row());
            project && m_model->kind(index.row()) == SidebarRow::Kind::project)
            toggle(project->id);
    });

    connect(library, &LibraryModel::sessionsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::projectsChanged, this, &SessionListView::projectsChanged);
    connect(library, &LibraryModel::skillsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::promptsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::selectionChanged, this, [this] { syncHighlight(true); });
    // Every start and stop of a capture: a finished recording shows in its section.
    connect(coordinator, &CaptureCoordinator::isRecordingChanged, this, &SessionListView::reloadLibrary);
    // The archive mark is looked up when a row is painted: a transfer's end repaints it.
    auto *viewport = m_tree->viewport();
    for (auto signal : { &RecordingTransferModel::stateChanged, &RecordingTransferModel::revisionChanged })
        connect(&RecordingTransferModel::shared(), signal, viewport, qOverload<>(&QWidget::update));

    for (const Project &project : library->projects())
        m_projectOrder.append(project.id);
    rebuildNow();
}

void SessionListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Not from inside the show: a long reload lets queued events run, and Qt
    // is still walking this window's children.
    QMetaObject::invokeMethod(this, &SessionListView::reloadLibrary, Qt::QueuedConnection);
    expandEveryProject();
}

void SessionListView::reloadLibrary()
{
    m_library->reload();
}

void SessionListView::projectsChanged()
{
    QStringList order;
    for (const Project &project : m_library->projects())
        order.append(project.id);
    if (order != m_projectOrder) {
        m_projectOrder = order;
        // Any change of the list or its order expands every project again.
        for (const QString &id : std::as_const(order))
            m_expandedProjectIDs.insert(id);
    }
    rebuild();
}

void SessionListView::expandEveryProject()
{
    for (const Project &project : m_library->projects())
        m_expandedProjectIDs.insert(project.id);
    rebuild();
}

void SessionListView::toggle(const QString &projectID)
{
    if (m_expandedProjectIDs.contains(projectID))
        m_expandedProjectIDs.remove(projectID);
    else
        m_expandedProjectIDs.insert(projectID);
    rebuild();
}

void SessionListView::rebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildQueued)
            rebuildNow();
    });
}

void SessionListView::flushRebuild() const
{
    if (m_rebuildQueued)
        const_cast<SessionListView *>(this)->rebuildNow();
}

void SessionListView::rebuildNow()
{
    m_rebuildQueued = false;
    // The count looks into every skill's folder: taken again only when the list changed.
    if (!m_countedSkills || *m_countedSkills != m_library->skills()) {
        m_countedSkills = m_library->skills();
        m_visibleSkillCount = m_library->visibleSkills().size();
    }
    SidebarContent content;
    content.visibleSkillCount = m_visibleSkillCount;
    content.promptCount = m_library->prompts().size();
    content.projects = m_library->projects();
    content.expandedProjectIDs = m_expandedProjectIDs;
    content.sessions = m_library->sessions();
    const bool wasSyncing = m_syncing;
    m_syncing = true; // rows going away are no choice of the user's
    m_model->setContent(std::move(content));
    m_syncing = wasSyncing;
    placeNewProjectButton();
    // Archive marks and relative times are read when painted.
    m_tree->viewport()->update();
    syncHighlight(false);
}

void SessionListView::placeNewProjectButton()
{
    const QModelIndex row = m_model->index(m_model->newProjectRow());
    if (!row.isValid() || m_tree->indexWidget(row))
        return;
    auto *newProject
        = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("New Project"));
    newProject->setFlat(true);
    // A focused index widget makes its row current, and this row cannot be chosen: taking the
    // focus on a click cleared the selection, so the new project was never selected. Tab still
    // reaches it.
    newProject->setFocusPolicy(Qt::TabFocus);
    newProject->setObjectName(QStringLiteral("newProjectButton"));
    newProject->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 2px;"));
    newProject->setToolTip(QStringLiteral("Create a project for grouping related workflow steps."));
    connect(newProject, &QPushButton::clicked, this, &SessionListView::presentNewProject);
    m_tree->setIndexWidget(row, newProject);
}

QPushButton *SessionListView::newProjectButton() const
{
    flushRebuild();
    return qobject_cast<QPushButton *>(m_tree->indexWidget(m_model->index(m_model->newProjectRow())));
}

QModelIndex SessionListView::rowFor(const LibrarySelection &selection) const
{
    flushRebuild();
    const int row = m_model->rowOf(selection);
    return row < 0 ? QModelIndex() : m_model->index(row);
}

SidebarRow SessionListView::rowContent(const QModelIndex &row) const
{
    flushRebuild();
    return m_model->row(row.row());
}

QStringList SessionListView::sectionHeaders() const
{
    flushRebuild();
    QStringList headers { QStringLiteral("Capture") };
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const SidebarRow::Kind kind = m_model->kind(i);
        if (kind == SidebarRow::Kind::header)
            headers << m_model->row(i).title;
        else if (kind == SidebarRow::Kind::destination && m_model->row(i).level == 0)
            headers << QString(); // the install section has no header
    }
    return headers;
}

QStringList SessionListView::rowTitles(const QString &sectionHeader) const
{
    flushRebuild();
    QStringList titles;
    int i = 0;
    while (i < m_model->rowCount()
        && !(m_model->kind(i) == SidebarRow::Kind::header && m_model->row(i).title == sectionHeader))
        ++i;
    for (++i; i < m_model->rowCount(); ++i) {
        const SidebarRow row = m_model->row(i);
        if (row.level == 0)
            break; // the next section
        titles << row.title;
    }
    return titles;
}

std::optional<LibrarySelection> SessionListView::highlightedSelection() const
{
    flushRebuild();
    const QModelIndexList selected = m_tree->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->selection(selected.first().row());
}

void SessionListView::syncHighlight(bool scroll)
{
    if (m_rebuildQueued)
        return; // the rebuild ends with it
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const std::optional<LibrarySelection> &selection = m_library->selection();
    const int row = selection ? m_model->rowOf(*selection) : -1;
    QItemSelectionModel *selectionModel = m_tree->selectionModel();
    if (row < 0) {
        selectionModel->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row);
        if (!selectionModel->isSelected(index))
            selectionModel->select(index, QItemSelectionModel::ClearAndSelect);
        if (selectionModel->currentIndex() != index)
            selectionModel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        if (scroll)
            m_tree->scrollTo(index);
    }
    m_syncing = wasSyncing;
}

void SessionListView::selectionChangedByUser()
{
    if (m_syncing)
        return;
    m_library->navigate(highlightedSelection());
    // Whatever the library kept is what the list shows, also after a refusal.
    syncHighlight(false);
}

void SessionListView::choose(const QModelIndex &row)
{
    if (row.isValid())
        m_tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    else
        m_tree->selectionModel()->clearSelection();
}

bool SessionListView::eventFilter(QObject *watched, QEvent *event)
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
            if (m_expandedProjectIDs.contains(id) == (key->key() == Qt::Key_Left))
                toggle(id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SessionListView::sopGuardPasses() const
{
    if (m_library->recordingTransferInProgress())
        return false;
    return !m_library->pendingSaveCoordinator().attemptSave().isFailed();
}

QMenu *SessionListView::contextMenuFor(const QModelIndex &row)
{
    flushRebuild();
    if (!row.isValid() || row.model() != m_model)
        return nullptr;
    const SidebarRow::Kind kind = m_model->kind(row.row());
    if (kind != SidebarRow::Kind::project && kind != SidebarRow::Kind::step
        && kind != SidebarRow::Kind::session)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);

    if (kind == SidebarRow::Kind::project) {
        const Project project = *m_model->project(row.row());
        connect(menu->addAction(QStringLiteral("Add Step")), &QAction::triggered, this,
            [this, project] { StepAdder::addStep(*m_library, project.id); });
        connect(
            menu->addAction(QStringLiteral("Rename Project")), &QAction::triggered, this, [this, project] {
                setRenameRequest(
                    { RenameRequest::Target::project(project.id), QStringLiteral("Rename Project"),
                        QStringLiteral("Project name"), LibraryDisplayName::of(project) });
            });
        connect(menu->addAction(QStringLiteral("Start Project Interview")), &QAction::triggered, this,
            [this, project] { m_library->startProjectInterview(project.id, InterviewTool::claude); });
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Delete Project")), &QAction::triggered, this,
            [this, project] { setDeleteRequest(DeleteRequest::project(project)); });
        return menu;
    }
    if (kind == SidebarRow::Kind::step) {
        const QString projectID = m_model->project(row.row())->id;
        const ProjectStep step = *m_model->step(row.row());
        const StepRequest request { projectID, step.id };
        connect(menu->addAction(QStringLiteral("Rename Step")), &QAction::triggered, this,
            [this, projectID, step] {
                setRenameRequest(
                    { RenameRequest::Target::step(projectID, step.id), QStringLiteral("Rename Step"),
                        QStringLiteral("Step name"), LibraryDisplayName::of(step) });
            });
        connect(menu->addAction(QStringLiteral("Attach Existing Session")), &QAction::triggered, this,
            [this, request] { setAttachRequest(request); });
        connect(menu->addAction(QStringLiteral("Edit Dependencies")), &QAction::triggered, this,
            [this, request] { setDependencyRequest(request); });
        menu->addSeparator();
        const std::pair<const char *, ProjectStepStatus> marks[] = {
            { "Mark Complete", ProjectStepStatus::complete },
            { "Mark Draft", ProjectStepStatus::draft },
            { "Mark Not Started", ProjectStepStatus::notStarted },
        };
        for (const auto &[title, status] : marks) {
            const ProjectStepStatus target = status;
            connect(menu->addAction(QString::fromLatin1(title)), &QAction::triggered, this,
                [this, request, target] { m_library->markStep(request.projectID, request.stepID, target); });
        }
        return menu;
    }
    if (kind == SidebarRow::Kind::session) {
        const Session session = *m_model->session(row.row());
        const RecordingTexts texts = recordingTexts(session.kind);
        const bool guarded = session.kind == SessionKind::sop;
        connect(
            menu->addAction(texts.renameTitle), &QAction::triggered, this, [this, session, texts, guarded] {
                if (guarded && !sopGuardPasses())
                    return;
                setRenameRequest({ RenameRequest::Target::session(session.id), texts.renameTitle,
                    texts.renameLabel, LibraryDisplayName::of(session) });
            });
        connect(menu->addAction(texts.deleteItem), &QAction::triggered, this, [this, session, guarded] {
            if (guarded && !sopGuardPasses())
                return;
            setDeleteRequest(DeleteRequest::session(session));
        });
        return menu;
    }
    delete menu;
    return nullptr;
}

void SessionListView::showContextMenu(const QPoint &position)
{
    if (QMenu *menu = contextMenuFor(m_tree->indexAt(position)))
        menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void SessionListView::presentNewProject()
{
    // The sheet gives the focus back where it was when it closes: never to the button.
    m_tree->setFocus(Qt::OtherFocusReason);
    auto *sheet = new NameSheet(
        QStringLiteral("New Project"), QStringLiteral("Project name"), QStringLiteral("Untitled Project"),
        [this](const QString &name) {
            m_library->createProject(name);
            const std::optional<LibrarySelection> &selection = m_library->selection();
            if (selection && selection->kind() == LibrarySelection::Case::project) {
                m_expandedProjectIDs.insert(selection->id());
                rebuild();
            }
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_nameSheet = sheet;
    sheet->open();
}

void SessionListView::setRenameRequest(RenameRequest request)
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
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = request.id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_renameRequest && m_renameRequest->id == id)
            m_renameRequest.reset();
    });
    m_nameSheet = sheet;
    sheet->open();
}

void SessionListView::setDeleteRequest(DeleteRequest request)
{
    m_deleteRequest = request;
    auto *box
        = new QMessageBox(QMessageBox::Warning, request.title, request.title, QMessageBox::NoButton, this);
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

void SessionListView::performDelete(const DeleteRequest &request)
{
    m_library->setLastError(std::nullopt);
    if (request.target.kind == DeleteRequest::TargetKind::session)
        m_library->deleteSession(request.target.id);
    else
        m_library->deleteProject(request.target.id);
    m_deletionErrorMessage = m_library->lastError();
    m_deleteRequest.reset();
    if (!m_deletionErrorMessage)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Failed"),
        QStringLiteral("Delete Failed"), QMessageBox::Ok, this);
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

void SessionListView::setAttachRequest(StepRequest request)
{
    m_attachRequest = request;
    auto *sheet = new AttachSessionSheet(m_library, request, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_attachRequest.reset(); });
    m_attachSheet = sheet;
    sheet->open();
}

void SessionListView::setDependencyRequest(StepRequest request)
{
    m_dependencyRequest = request;
    auto *sheet = new DependencyEditorSheet(m_library, request, StepSheetPresenter::sidebar, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_dependencyRequest.reset(); });
    m_dependencySheet = sheet;
    sheet->open();
}
