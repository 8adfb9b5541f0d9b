#include "UI/Library/SessionListView.h"

#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "Storage/RecordingTransferModel.h"
#include "UI/Access/FocusTruthfulTreeView.h"
#include "UI/Access/StatusLine.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/CaptureSection.h"
#include "UI/Library/SidebarContextMenu.h"
#include "UI/Library/SidebarListModel.h"
#include "UI/Library/SidebarProjectFolding.h"
#include "UI/Library/SidebarRowDelegate.h"
#include "UI/Library/SidebarSheets.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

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

    m_tree = new FocusTruthfulTreeView(this);
    m_tree->setAccessibleName(QStringLiteral("Sessions"));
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
    layout->addWidget(m_tree, 1);
    // What a row's menu did at once (a step marked, a recording deleted), or
    // why it failed: shown under the rows and spoken.
    m_status = new StatusLine(this);
    m_status->setContentsMargins(10, 4, 10, 6);
    layout->addWidget(m_status);
    m_folding = new SidebarProjectFolding(m_tree, m_model, library->projects());
    m_menus = new SidebarContextMenu(library, m_model, this);
    m_sheets = new SidebarSheets(library, this);

    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SessionListView::selectionChangedByUser);
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &SessionListView::showContextMenu);
    // Return opens the row the keys are on, as a click does, also a row
    // that is current without being chosen (the screen shows a skill of it).
    connect(m_tree, &QTreeView::activated, this, [this](const QModelIndex &row) {
        if (!m_tree->selectionModel()->isSelected(row))
            choose(row);
    });
    connect(m_folding, &SidebarProjectFolding::changed, this, &SessionListView::rebuild);
    connect(m_menus, &SidebarContextMenu::renameRequested, this, &SessionListView::setRenameRequest);
    connect(m_menus, &SidebarContextMenu::deleteRequested, this, &SessionListView::setDeleteRequest);
    connect(m_menus, &SidebarContextMenu::attachRequested, this, &SessionListView::setAttachRequest);
    connect(m_menus, &SidebarContextMenu::dependencyRequested, this, &SessionListView::setDependencyRequest);
    connect(m_sheets, &SidebarSheets::projectCreated, m_folding, &SidebarProjectFolding::expand);
    // The rows settled before the keys come back from the question: a reader
    // hears the row they land on, not the deleted one first.
    connect(m_sheets, &SidebarSheets::deleted, m_status, [this](const QString &message) {
        flushRebuild();
        m_status->report(message);
    });
    connect(m_menus, &SidebarContextMenu::outcome, m_status, [this](const QString &message, bool failed) {
        m_status->report(message, failed ? StatusLine::Kind::error : StatusLine::Kind::result);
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
    m_folding->expandAll(m_library->projects());
}

void SessionListView::reloadLibrary()
{
    m_library->reload();
}

void SessionListView::projectsChanged()
{
    m_folding->projectsListed(m_library->projects());
    rebuild();
}

const QSet<QString> &SessionListView::expandedProjectIDs() const
{
    return m_folding->expandedProjectIDs();
}

void SessionListView::toggle(const QString &projectID)
{
    m_folding->toggle(projectID);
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
    content.expandedProjectIDs = m_folding->expandedProjectIDs();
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
    // The view makes the row of a focused index widget current by selecting
    // it, which clears the library's selection: the keys coming back to the
    // button after its sheet closes would unselect the project just made.
    // The row is made current here without a selection, so a reader walking
    // the list still finds the focus on it.
    newProject->removeEventFilter(m_tree);
    connect(qApp, &QApplication::focusChanged, newProject, [this, newProject](QWidget *, QWidget *now) {
        if (now != newProject)
            return;
        const QModelIndex place = m_model->index(m_model->newProjectRow());
        if (place.isValid() && m_tree->selectionModel()->currentIndex() != place)
            m_tree->selectionModel()->setCurrentIndex(place, QItemSelectionModel::NoUpdate);
    });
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
    // One key press may choose the same row twice (Qt's item views set the
    // current row, then the selection): a row refused once in this turn of
    // the event loop is refused again without asking; the person answered.
    const std::optional<LibrarySelection> destination = highlightedSelection();
    if (m_refusedThisTurn && *m_refusedThisTurn == destination) {
        syncHighlight(false);
        return;
    }
    if (!m_library->navigate(destination)) {
        if (!m_refusedThisTurn)
            QTimer::singleShot(0, this, [this] { m_refusedThisTurn.reset(); });
        m_refusedThisTurn = destination;
    }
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

QMenu *SessionListView::contextMenuFor(const QModelIndex &row)
{
    flushRebuild();
    return m_menus->menuFor(row, this);
}

void SessionListView::showContextMenu(const QPoint &position)
{
    if (QMenu *menu = contextMenuFor(m_tree->indexAt(position)))
        menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void SessionListView::presentNewProject()
{
    // The keys stay on the button and come back to it when the sheet closes.
    m_sheets->presentNewProject();
}

void SessionListView::setRenameRequest(RenameRequest request)
{
    m_sheets->presentRename(std::move(request));
}

void SessionListView::setDeleteRequest(DeleteRequest request)
{
    m_sheets->presentDelete(std::move(request));
}

void SessionListView::setAttachRequest(StepRequest request)
{
    m_sheets->presentAttach(std::move(request));
}

void SessionListView::setDependencyRequest(StepRequest request)
{
    m_sheets->presentDependencies(std::move(request));
}

const std::optional<RenameRequest> &SessionListView::renameRequest() const
{
    return m_sheets->renameRequest();
}
const std::optional<DeleteRequest> &SessionListView::deleteRequest() const
{
    return m_sheets->deleteRequest();
}
const std::optional<QString> &SessionListView::deletionErrorMessage() const
{
    return m_sheets->deletionErrorMessage();
}
const std::optional<StepRequest> &SessionListView::attachRequest() const
{
    return m_sheets->attachRequest();
}
const std::optional<StepRequest> &SessionListView::dependencyRequest() const
{
    return m_sheets->dependencyRequest();
}
NameSheet *SessionListView::nameSheet() const
{
    return m_sheets->nameSheet();
}
QMessageBox *SessionListView::deleteConfirmation() const
{
    return m_sheets->deleteConfirmation();
}
QMessageBox *SessionListView::deleteFailedAlert() const
{
    return m_sheets->deleteFailedAlert();
}
AttachSessionSheet *SessionListView::attachSheet() const
{
    return m_sheets->attachSheet();
}
DependencyEditorSheet *SessionListView::dependencySheet() const
{
    return m_sheets->dependencySheet();
}
