#include "UI/Library/ProjectDetailView.h"

#include "Library/ProjectStore.h"
#include "Model/LibraryModel.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/ToolbarFocus.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ButtonShortcut.h"
#include "UI/Library/FolderReveal.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryLookup.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/SkillFileWatch.h"
#include "UI/Library/StepAdder.h"
#include "UI/Library/StepStatusLabel.h"
#include "UI/Skills/SkillInstallSheet.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *menuButton(
    QToolBar *toolbar, const QString &title, const QString &symbol, const QString &tip, QMenu *menu)
{
    auto *button = new QToolButton(toolbar);
    button->setText(title);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(tip);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(button);
    return button;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ProjectDetailView::ProjectDetailView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_watch(new SkillFileWatch(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QToolBar(this);
    ToolbarFocus::reachByTab(toolbar);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_interviewMenu = new QMenu(QStringLiteral("Start Interview"), this);
    QAction *claude = m_interviewMenu->addAction(SymbolIcon::icon(QStringLiteral("brain.head.profile.fill")),
        QStringLiteral("Claude Project (Standard)"));
    connect(claude, &QAction::triggered, this, [this] { startInterview(InterviewTool::claude); });
    QAction *gemini = m_interviewMenu->addAction(
        SymbolIcon::icon(QStringLiteral("sparkles")), QStringLiteral("Gemini Project (Fast && Free)"));
    connect(gemini, &QAction::triggered, this, [this] { startInterview(InterviewTool::gemini); });
    QToolButton *interview = menuButton(toolbar, QStringLiteral("Start Interview"),
        QStringLiteral("bubble.left.and.text.bubble.right"),
        QStringLiteral("Build the project brief and start an AI interview for this project."),
        m_interviewMenu);
    ButtonShortcut::attach(interview, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));

    m_moreMenu = new QMenu(QStringLiteral("More"), this);
    m_moreMenu->setToolTipsVisible(true);
    QAction *add
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("Add Step"));
    add->setToolTip(QStringLiteral("Add a new step to this project."));
    connect(add, &QAction::triggered, this, [this] { StepAdder::addStep(*m_library, m_project.id); });
    QAction *rename
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename Project"));
    rename->setToolTip(QStringLiteral("Rename this project."));
    connect(rename, &QAction::triggered, this, &ProjectDetailView::presentRename);
    QAction *reveal
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Show in Files"));
    reveal->setToolTip(QStringLiteral("Reveal this project's folder in Files."));
    connect(reveal, &QAction::triggered, this,
        [this] { FolderReveal::reveal(QDir(ProjectStore::projectsRoot()).filePath(m_project.id)); });
    QAction *remove
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete Project"));
    remove->setToolTip(QStringLiteral("Delete this project plan. Attached workflow sessions are kept."));
    connect(remove, &QAction::triggered, this, &ProjectDetailView::presentDelete);
    menuButton(toolbar, QStringLiteral("More"), QStringLiteral("ellipsis.circle"),
        QStringLiteral("More project actions, including steps, rename, Files, and delete."), m_moreMenu);
    layout->addWidget(toolbar);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = plainLabel(QString(), this);
    LibraryStyle::title2(m_title);
    m_count = plainLabel(QString(), this);
    LibraryStyle::caption(m_count);
    LibraryStyle::setTone(m_count, LibraryStyle::Tone::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_count);
    header->addLayout(texts);
    header->addStretch(1);
    m_badge = plainLabel(QString(), this);
    LibraryStyle::callout(m_badge);
    LibraryStyle::setTone(m_badge, LibraryStyle::Tone::green);
    m_badge->hide();
    header->addWidget(m_badge, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(LibraryStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Project"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 12, 12, 12);
    contentLayout->setSpacing(16);

    m_empty = new QWidget(content);
    m_empty->setMinimumHeight(220);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto *emptyIcon = new QLabel(m_empty);
    AccessibleKind::hideDecoration(emptyIcon);
    emptyIcon->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("list.bullet.rectangle"), 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = plainLabel(QStringLiteral("No Steps"), m_empty);
    LibraryStyle::headline(emptyTitle);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyText = plainLabel(QStringLiteral("Add the first process in this workflow."), m_empty);
    LibraryStyle::setTone(emptyText, LibraryStyle::Tone::secondary);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    contentLayout->addWidget(m_empty);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(16);
    contentLayout->addLayout(m_rowsLayout);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    connect(m_watch, &SkillFileWatch::found, this, &ProjectDetailView::presentSkillSheet);
}

void ProjectDetailView::setProject(const Project &project)
{
    if (m_active && project.id != m_project.id) {
        // A skill found for the previous project must not be saved with this one as its origin.
        m_watch->stop();
        if (m_pendingSheet)
            m_pendingSheet->reject();
    }
    m_project = project;
    m_active = true;
    refreshHeader();
    rebuildRows();
}

void ProjectDetailView::leave()
{
    m_watch->stop();
    m_active = false;
}

void ProjectDetailView::refreshHeader()
{
    m_title->setText(LibraryDisplayName::of(m_project));
    m_count->setText(LibraryDisplayName::stepCount(m_project.steps.size()));
    m_badge->setText(m_installedSkillName ? QStringLiteral("Installed ") + *m_installedSkillName : QString());
    m_badge->setVisible(m_installedSkillName.has_value());
}

QString ProjectDetailView::headerTitle() const
{
    return m_title->text();
}

QString ProjectDetailView::headerCount() const
{
    return m_count->text();
}

QString ProjectDetailView::installedBadgeText() const
{
    return m_badge->isHidden() ? QString() : m_badge->text();
}

ProjectDetailView::StepRowText ProjectDetailView::stepRowText(
    const LibraryModel &library, const Project &project, qsizetype index)
{
    const ProjectStep &step = project.steps.at(index);
    StepRowText text;
    text.badge = QString::number(index + 1);
    text.name = LibraryDisplayName::of(step);
    const QStringList names = project.dependencyNames(step);
    text.dependencies = names.isEmpty() ? QStringLiteral("No dependencies")
                                        : QStringLiteral("Depends on ") + names.join(QStringLiteral(", "));
    std::optional<Session> session;
    if (step.sessionId)
        session = LibraryLookup::findSession(library, *step.sessionId);
    text.recording = session ? QStringLiteral("Recording: ") + LibraryDisplayName::of(*session)
                             : QStringLiteral("No recording linked");
    text.blocked = project.isBlocked(step.id);
    return text;
}

void ProjectDetailView::rebuildRows()
{
    for (QPushButton *row : std::as_const(m_rows)) {
        // Later: a rebuild can run inside a row's own click.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_empty->setVisible(m_project.steps.isEmpty());
    for (qsizetype i = 0; i < m_project.steps.size(); ++i) {
        const ProjectStep &step = m_project.steps.at(i);
        const StepRowText text = stepRowText(*m_library, m_project, i);
        auto *row = new QPushButton(this);
        row->setFlat(true);
        row->setObjectName(QStringLiteral("stepRow"));
        row->setStyleSheet(
            QStringLiteral("QPushButton#stepRow { background: rgba(128,128,128,20); border-radius: 8px; "
                           "text-align: left; }"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 12, 12, 12);
        rowLayout->setSpacing(12);
        auto *badge = plainLabel(text.badge, row);
        LibraryStyle::headline(badge);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(28, 28);
        badge->setStyleSheet(QStringLiteral("background: rgba(128,128,128,31); border-radius: 14px;"));
        rowLayout->addWidget(badge, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(6);
        auto *first = new QHBoxLayout;
        auto *name = plainLabel(text.name, row);
        LibraryStyle::headline(name);
        first->addWidget(name);
        first->addWidget(new StepStatusLabel(step.status, row));
        if (text.blocked) {
            QWidget *blocked = LibraryStyle::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                QStringLiteral("Blocked"), LibraryStyle::Tone::orange, row);
            blocked->setObjectName(QStringLiteral("blockedLabel"));
            first->addWidget(blocked);
        }
        first->addStretch(1);
        lines->addLayout(first);
        for (const QString &line : { text.dependencies, text.recording }) {
            auto *label = plainLabel(line, row);
            LibraryStyle::caption(label);
            LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
            lines->addWidget(label);
        }
        rowLayout->addLayout(lines, 1);
        auto *chevron = new QLabel(row);
        AccessibleKind::hideDecoration(chevron);
        chevron->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("chevron.right"), 14));
        rowLayout->addWidget(chevron);
        for (QLabel *label : row->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setMinimumHeight(rowLayout->sizeHint().height());
        const QString projectID = m_project.id;
        const QString stepID = step.id;
        connect(row, &QPushButton::clicked, this, [this, projectID, stepID] {
            m_library->navigate(LibrarySelection::projectStep(projectID, stepID));
        });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void ProjectDetailView::startInterview(InterviewTool tool)
{
    if (!m_library->startProjectInterview(m_project.id, tool))
        return;
    m_watch->start(
        QDir(ProjectStore::projectsRoot()).filePath(m_project.id + QStringLiteral("/out/SKILL.md")));
}

void ProjectDetailView::presentSkillSheet(const QString &path)
{
    if (m_pendingSheet)
        m_pendingSheet->reject();
    auto *sheet = new SkillInstallSheet(
        path, SkillOrigin::project(m_project.id), m_library,
        [this](const QString &name) {
            m_installedSkillName = name;
            refreshHeader();
            m_library->reloadSkills();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_pendingSheet = sheet;
    sheet->open();
}

void ProjectDetailView::presentRename()
{
    const QString id = m_project.id;
    auto *sheet = new NameSheet(
        QStringLiteral("Rename Project"), QStringLiteral("Project name"), LibraryDisplayName::of(m_project),
        [this, id](const QString &name) { m_library->renameProject(id, name); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_renameSheet = sheet;
    sheet->open();
}

void ProjectDetailView::presentDelete()
{
    const QString id = m_project.id;
    const QString title = QStringLiteral("Delete ") + LibraryDisplayName::of(m_project) + QStringLiteral("?");
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("This removes the project plan and generated project files. Workflow "
                       "sessions attached to its steps are kept."));
    QPushButton *confirm = box->addButton(QStringLiteral("Delete Project"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, id] {
        if (box->clickedButton() == confirm)
            m_library->deleteProject(id);
    });
    m_deleteConfirmation = box;
    box->open();
}
