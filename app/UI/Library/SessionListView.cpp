#include "UI/Library/SessionListView.h"

#include "Capture/CaptureCoordinator.h"
#include "Session/LibraryModel.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/CaptureSection.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/SessionRow.h"
#include "UI/Library/SidebarRowWidget.h"
#include "UI/Library/StepAdder.h"
#include "UI/Library/StepStatusLabel.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kindRole = Qt::UserRole + 1;
constexpr int selectionRole = Qt::UserRole + 2;
constexpr int headerRole = Qt::UserRole + 3;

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

QString recordingIcon(SessionKind kind)
{
    switch (kind) {
    case SessionKind::sop:
        return QStringLiteral("doc.text.fill");
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        return QStringLiteral("eye.fill");
    case SessionKind::workflow:
        break;
    }
    return QStringLiteral("bolt.fill");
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

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(14);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setAnimated(false);
    m_tree->setMouseTracking(true);
    layout->addWidget(m_tree, 1);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &SessionListView::selectionChangedByUser);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &SessionListView::showContextMenu);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (!m_syncing && item->data(0, kindRole).toInt() == static_cast<int>(RowKind::project))
            m_expandedProjectIDs.insert(item->data(0, selectionRole).value<LibrarySelection>().id());
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (m_syncing)
            return;
        const int kind = item->data(0, kindRole).toInt();
        if (kind == static_cast<int>(RowKind::header)) {
            item->setExpanded(true); // sections cannot be collapsed
        } else if (kind == static_cast<int>(RowKind::project)) {
            m_expandedProjectIDs.remove(item->data(0, selectionRole).value<LibrarySelection>().id());
        }
    });

    connect(library, &LibraryModel::sessionsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::projectsChanged, this, &SessionListView::projectsChanged);
    connect(library, &LibraryModel::skillsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::promptsChanged, this, &SessionListView::rebuild);
    connect(library, &LibraryModel::selectionChanged, this, &SessionListView::syncHighlight);
    // Every start and stop of a capture: a finished recording shows in its section.
    connect(coordinator, &CaptureCoordinator::isRecordingChanged, this, &SessionListView::reloadLibrary);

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

QTreeWidgetItem *SessionListView::addSection(const QString &header)
{
    auto *item = new QTreeWidgetItem(m_tree);
    item->setText(0, header);
    item->setData(0, kindRole, static_cast<int>(RowKind::header));
    item->setData(0, headerRole, header);
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = m_tree->font();
    font.setBold(true);
    item->setFont(0, font);
    item->setForeground(0, palette().color(QPalette::PlaceholderText));
    item->setExpanded(true);
    return item;
}

QTreeWidgetItem *SessionListView::addRow(QTreeWidgetItem *parent, RowKind kind, SidebarRowWidget *widget,
    std::optional<LibrarySelection> selection, const QString &tooltip)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setData(0, kindRole, static_cast<int>(kind));
    item->setFlags(selection ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    if (selection)
        item->setData(0, selectionRole, QVariant::fromValue(*selection));
    item->setToolTip(0, tooltip);
    if (widget) {
        widget->setToolTip(tooltip);
        item->setSizeHint(0, widget->sizeHint());
        m_tree->setItemWidget(item, 0, widget);
    }
    return item;
}

void SessionListView::addEmptyText(QTreeWidgetItem *section, const QString &text)
{
    auto *item = new QTreeWidgetItem(section);
    item->setText(0, text);
    item->setData(0, kindRole, static_cast<int>(RowKind::emptyText));
    item->setFlags(Qt::ItemIsEnabled);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.42);
    item->setForeground(0, colour);
}

std::optional<SessionListView::Caption> SessionListView::stepCaption(
    const Project &project, const ProjectStep &step)
{
    if (project.isBlocked(step.id))
        return Caption { QStringLiteral("Blocked"), LibraryStyle::Tone::orange };
    if (!step.sessionId)
        return Caption { QStringLiteral("No recording"), LibraryStyle::Tone::secondary };
    return std::nullopt;
}

LibraryStyle::Tone SessionListView::stepSymbolTone(ProjectStepStatus status)
{
    return StepStatusLabel::isGreen(status) ? LibraryStyle::Tone::green : LibraryStyle::Tone::secondary;
}

void SessionListView::addRecordingSection(
    const QString &header, const QList<Session> &sessions, SessionKind kind)
{
    QTreeWidgetItem *section = addSection(header);
    if (sessions.isEmpty()) {
        const QString text = kind == SessionKind::sop ? QStringLiteral("No SOPs yet.")
            : kind == SessionKind::workflow           ? QStringLiteral("No workflows yet.")
                                                      : QStringLiteral("No review briefs yet.");
        addEmptyText(section, text);
        return;
    }
    for (const Session &session : sessions) {
        auto *row = new SidebarRowWidget(recordingIcon(session.kind), LibraryDisplayName::of(session));
        row->setSymbolTone(LibraryStyle::Tone::secondary);
        switch (SessionRow::secondLineKind(session)) {
        case SessionRow::SecondLine::archived:
            row->setCaption(QStringLiteral("Media archived"), LibraryStyle::Tone::secondary);
            break;
        case SessionRow::SecondLine::id:
            row->setCaption(session.id, LibraryStyle::Tone::secondary, true);
            break;
        case SessionRow::SecondLine::relativeDate:
            row->setCaption(SessionRow::relativeDate(session.createdAt, QDateTime::currentDateTimeUtc()),
                LibraryStyle::Tone::secondary);
            break;
        }
        addRow(section, RowKind::session, row, LibrarySelection::session(session.id),
            QStringLiteral("Select this item. Right-click to rename or delete it."));
    }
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
    m_syncing = true;
    m_tree->clear();

    QTreeWidgetItem *libraries = addSection(QStringLiteral("Libraries"));
    auto *skills = new SidebarRowWidget(QStringLiteral("sparkles"), QStringLiteral("Skills Library"));
    skills->setTrailing(QString::number(m_library->visibleSkills().size()));
    addRow(libraries, RowKind::destination, skills, LibrarySelection::skillsLibrary(),
        QStringLiteral("Open your local skill vault and advanced skill-folder editor."));
    auto *prompts = new SidebarRowWidget(QStringLiteral("text.quote"), QStringLiteral("Prompts Library"));
    prompts->setTrailing(QString::number(m_library->prompts().size()));
    addRow(libraries, RowKind::destination, prompts, LibrarySelection::promptsLibrary(),
        QStringLiteral("Open reusable prompts stored in the Tandrel vault."));

    QTreeWidgetItem *builder = addSection(QStringLiteral("Builder"));
    addRow(builder, RowKind::destination,
        new SidebarRowWidget(QStringLiteral("hammer"), QStringLiteral("Skill Creator")),
        LibrarySelection::skillCreator(),
        QStringLiteral("Record and refine workflows that become reusable skills."));

    auto *install
        = new SidebarRowWidget(QStringLiteral("square.and.arrow.up"), QStringLiteral("Install Skills"));
    install->setTrailing(QStringLiteral("Manual"));
    QTreeWidgetItem *installRow = addRow(nullptr, RowKind::destination, install,
        LibrarySelection::installTargets(),
        QStringLiteral("Open install destinations and copy commands. Tandrel does not modify installed skill "
                       "folders."));
    installRow->setData(0, headerRole, QString());

    QTreeWidgetItem *projects = addSection(QStringLiteral("Projects"));
    auto *newProjectItem = new QTreeWidgetItem(projects);
    newProjectItem->setData(0, kindRole, static_cast<int>(RowKind::newProject));
    newProjectItem->setFlags(Qt::ItemIsEnabled);
    auto *newProject
        = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("New Project"));
    newProject->setFlat(true);
    newProject->setObjectName(QStringLiteral("newProjectButton"));
    newProject->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 2px;"));
    newProject->setToolTip(QStringLiteral("Create a project for grouping related workflow steps."));
    connect(newProject, &QPushButton::clicked, this, &SessionListView::presentNewProject);
    newProjectItem->setSizeHint(0, newProject->sizeHint());
    m_tree->setItemWidget(newProjectItem, 0, newProject);
    if (m_library->projects().isEmpty())
        addEmptyText(projects, QStringLiteral("No projects yet."));
    for (const Project &project : m_library->projects()) {
        auto *row = new SidebarRowWidget(QStringLiteral("folder"), LibraryDisplayName::of(project));
        row->setSymbolTone(LibraryStyle::Tone::secondary);
        row->setCaption(LibraryDisplayName::stepCount(project.steps.size()), LibraryStyle::Tone::secondary);
        QTreeWidgetItem *projectItem
            = addRow(projects, RowKind::project, row, LibrarySelection::project(project.id),
                QStringLiteral("Select this project. Right-click for project actions."));
        for (const ProjectStep &step : project.steps) {
            auto *stepRow
                = new SidebarRowWidget(StepStatusLabel::symbol(step.status), LibraryDisplayName::of(step));
            stepRow->setSymbolTone(stepSymbolTone(step.status));
            if (const std::optional<Caption> caption = stepCaption(project, step))
                stepRow->setCaption(caption->text, caption->tone);
            addRow(projectItem, RowKind::step, stepRow, LibrarySelection::projectStep(project.id, step.id),
                QStringLiteral("Select this project step. Right-click for step actions."));
        }
        projectItem->setExpanded(m_expandedProjectIDs.contains(project.id));
    }

    addRecordingSection(QStringLiteral("SOPs"), m_library->sopSessions(), SessionKind::sop);
    addRecordingSection(QStringLiteral("Workflows"), m_library->standaloneSessions(), SessionKind::workflow);
    addRecordingSection(
        QStringLiteral("Review Briefs"), m_library->feedbackSessions(), SessionKind::feedback);
    // A section opens only once it has rows.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setExpanded(true);
    m_syncing = false;
    syncHighlight();
}

QTreeWidgetItem *SessionListView::rowFor(const LibrarySelection &selection) const
{
    flushRebuild();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QVariant value = (*it)->data(0, selectionRole);
        if (value.isValid() && value.value<LibrarySelection>() == selection)
            return *it;
    }
    return nullptr;
}

SidebarRowWidget *SessionListView::rowWidget(QTreeWidgetItem *row) const
{
    return row ? qobject_cast<SidebarRowWidget *>(m_tree->itemWidget(row, 0)) : nullptr;
}

QTreeWidgetItem *SessionListView::sectionItem(const QString &header) const
{
    flushRebuild();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->data(0, kindRole).toInt() == static_cast<int>(RowKind::header) && item->text(0) == header)
            return item;
    }
    return nullptr;
}

QStringList SessionListView::sectionHeaders() const
{
    flushRebuild();
    QStringList headers { QStringLiteral("Capture") };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        headers << (item->data(0, kindRole).toInt() == static_cast<int>(RowKind::header) ? item->text(0)
                                                                                         : QString());
    }
    return headers;
}

QStringList SessionListView::rowTitles(const QString &sectionHeader) const
{
    QStringList titles;
    QTreeWidgetItem *section = sectionItem(sectionHeader);
    if (!section)
        return titles;
    for (QTreeWidgetItemIterator it(section); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (item == section)
            continue;
        if (item->parent() == nullptr)
            break; // the next section
        if (SidebarRowWidget *widget = rowWidget(item))
            titles << widget->title();
        else if (auto *button = qobject_cast<QPushButton *>(m_tree->itemWidget(item, 0)))
            titles << button->text();
        else
            titles << item->text(0);
    }
    return titles;
}

std::optional<LibrarySelection> SessionListView::highlightedSelection() const
{
    flushRebuild();
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const QVariant value = selected.first()->data(0, selectionRole);
    return value.isValid() ? std::optional<LibrarySelection>(value.value<LibrarySelection>()) : std::nullopt;
}

void SessionListView::syncHighlight()
{
    if (m_rebuildQueued)
        return; // the rebuild ends with it
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const std::optional<LibrarySelection> &selection = m_library->selection();
    QTreeWidgetItem *row = selection ? rowFor(*selection) : nullptr;
    m_tree->clearSelection();
    if (row) {
        row->setSelected(true);
        m_tree->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        m_tree->scrollToItem(row);
    }
    m_syncing = wasSyncing;
}

void SessionListView::selectionChangedByUser()
{
    if (m_syncing)
        return;
    m_library->navigate(highlightedSelection());
    // Whatever the library kept is what the list shows, also after a refusal.
    syncHighlight();
}

void SessionListView::choose(QTreeWidgetItem *row)
{
    m_tree->clearSelection();
    if (row)
        row->setSelected(true);
}

bool SessionListView::sopGuardPasses() const
{
    if (m_library->recordingTransferInProgress())
        return false;
    return !m_library->pendingSaveCoordinator().attemptSave().isFailed();
}

QMenu *SessionListView::contextMenuFor(QTreeWidgetItem *row)
{
    if (!row)
        return nullptr;
    const QVariant value = row->data(0, selectionRole);
    if (!value.isValid())
        return nullptr;
    const LibrarySelection selection = value.value<LibrarySelection>();
    const auto kind = static_cast<RowKind>(row->data(0, kindRole).toInt());
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);

    if (kind == RowKind::project) {
        const std::optional<Project> found = m_library->project(selection.id());
        if (!found)
            return nullptr;
        const Project project = *found;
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
    if (kind == RowKind::step) {
        const std::optional<Project> project = m_library->project(selection.projectID());
        const std::optional<ProjectStep> found = project ? project->step(selection.stepID()) : std::nullopt;
        if (!found)
            return nullptr;
        const QString projectID = project->id;
        const ProjectStep step = *found;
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
    if (kind == RowKind::session) {
        const std::optional<Session> found = [&]() -> std::optional<Session> {
            for (const Session &session : m_library->sessions()) {
                if (session.id == selection.id())
                    return session;
            }
            return std::nullopt;
        }();
        if (!found)
            return nullptr;
        const Session session = *found;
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
    if (QMenu *menu = contextMenuFor(m_tree->itemAt(position)))
        menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void SessionListView::presentNewProject()
{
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
