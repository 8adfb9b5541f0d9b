#include "UI/Library/ProjectStepDetailView.h"

#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "UI/Access/ToolbarFocus.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryLookup.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SessionDetailView.h"
#include "UI/Library/StepStatusLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *largeButton(const QString &title, const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setToolTip(tip);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(36);
    return button;
}

} // namespace

ProjectStepDetailView::ProjectStepDetailView(
    LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_coordinator(coordinator)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QToolBar(this);
    ToolbarFocus::reachByTab(toolbar);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_attach = toolbar->addAction(SymbolIcon::icon(QStringLiteral("link")), QStringLiteral("Attach Session"));
    m_attach->setToolTip(QStringLiteral("Attach an existing standalone workflow to this step."));
    connect(m_attach, &QAction::triggered, this, [this] {
        auto *sheet = new AttachSessionSheet(m_library, StepRequest { m_project.id, m_step.id }, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_attachSheet = sheet;
        sheet->open();
    });
    m_dependencies = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("point.topleft.down.curvedto.point.bottomright.up")),
        QStringLiteral("Dependencies"));
    m_dependencies->setToolTip(QStringLiteral("Choose which earlier steps must be complete first."));
    connect(m_dependencies, &QAction::triggered, this, [this] {
        auto *sheet = new DependencyEditorSheet(
            m_library, StepRequest { m_project.id, m_step.id }, StepSheetPresenter::stepScreen, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_dependencySheet = sheet;
        sheet->open();
    });
    m_markComplete = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("checkmark.circle")), QStringLiteral("Mark Complete"));
    m_markComplete->setToolTip(QStringLiteral("Mark this step complete."));
    connect(m_markComplete, &QAction::triggered, this,
        [this] { m_library->markStep(m_project.id, m_step.id, ProjectStepStatus::complete); });
    layout->addWidget(toolbar);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = plainLabel(QString(), this);
    LibraryStyle::title2(m_title);
    m_projectName = plainLabel(QString(), this);
    LibraryStyle::caption(m_projectName);
    LibraryStyle::setTone(m_projectName, LibraryStyle::Tone::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_projectName);
    header->addLayout(texts);
    header->addStretch(1);
    m_status = new StepStatusLabel(ProjectStepStatus::notStarted, this);
    header->addWidget(m_status, 0, Qt::AlignTop);
    m_blocked = LibraryStyle::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("Blocked"), LibraryStyle::Tone::orange, this);
    m_blocked->setToolTip(QStringLiteral("A prerequisite step is not complete."));
    header->addWidget(m_blocked, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(LibraryStyle::divider(this));

    m_content = new QStackedWidget(this);
    m_unrecorded = new QWidget(m_content);
    auto *unrecorded = new QVBoxLayout(m_unrecorded);
    unrecorded->setContentsMargins(12, 12, 12, 12);
    unrecorded->setSpacing(18);
    auto *noRecording = plainLabel(QStringLiteral("No recording linked"), m_unrecorded);
    LibraryStyle::title3(noRecording);
    unrecorded->addWidget(noRecording);
    auto *summary = new QVBoxLayout;
    summary->setSpacing(6);
    m_dependencies_text = plainLabel(QString(), m_unrecorded);
    m_dependencies_text->setWordWrap(true);
    LibraryStyle::setTone(m_dependencies_text, LibraryStyle::Tone::secondary);
    m_blockedLine
        = plainLabel(QStringLiteral("Finish the prerequisite steps before recording this one, or continue "
                                    "after confirming the warning."),
            m_unrecorded);
    m_blockedLine->setWordWrap(true);
    LibraryStyle::setTone(m_blockedLine, LibraryStyle::Tone::orange);
    summary->addWidget(m_dependencies_text);
    summary->addWidget(m_blockedLine);
    unrecorded->addLayout(summary);
    auto *buttons = new QHBoxLayout;
    m_record = largeButton(QStringLiteral("Record Step"), QStringLiteral("record.circle"),
        QStringLiteral("Record this project step without voice narration."), m_unrecorded);
    m_recordNarrated = largeButton(QStringLiteral("Record Step + Narration"), QStringLiteral("mic.circle"),
        QStringLiteral("Record this project step and include voice narration."), m_unrecorded);
    buttons->addWidget(m_record);
    buttons->addWidget(m_recordNarrated);
    buttons->addStretch(1);
    unrecorded->addLayout(buttons);
    unrecorded->addStretch(1);
    m_content->addWidget(m_unrecorded);
    m_sessionScreen = new SessionDetailView(library, coordinator, m_content);
    m_content->addWidget(m_sessionScreen);
    layout->addWidget(m_content, 1);

    connect(m_record, &QPushButton::clicked, this, [this] { requestRecording(false); });
    connect(m_recordNarrated, &QPushButton::clicked, this, [this] { requestRecording(true); });
    connect(coordinator, &CaptureCoordinator::isRecordingChanged, this,
        &ProjectStepDetailView::refreshRecordButtons);
    connect(coordinator, &CaptureCoordinator::isStoppingChanged, this,
        &ProjectStepDetailView::refreshRecordButtons);
    refreshRecordButtons();
}

QString ProjectStepDetailView::dependencyText(const Project &project, const ProjectStep &step)
{
    const QStringList names = project.dependencyNames(step);
    return names.isEmpty() ? QStringLiteral("This step has no dependencies.")
                           : QStringLiteral("Depends on: ") + names.join(QStringLiteral(", "));
}

void ProjectStepDetailView::setStep(const Project &project, const ProjectStep &step)
{
    m_project = project;
    m_step = step;
    m_title->setText(LibraryDisplayName::of(step));
    m_projectName->setText(LibraryDisplayName::of(project));
    m_status->setStatus(step.status);
    const bool blocked = isBlocked();
    m_blocked->setVisible(blocked);
    m_dependencies_text->setText(dependencyText(project, step));
    m_blockedLine->setVisible(blocked);

    std::optional<Session> session;
    if (step.sessionId)
        session = LibraryLookup::findSession(*m_library, *step.sessionId);
    if (session) {
        m_sessionScreen->setSession(*session);
        m_content->setCurrentWidget(m_sessionScreen);
    } else {
        m_sessionScreen->leave();
        m_content->setCurrentWidget(m_unrecorded);
    }
}

void ProjectStepDetailView::leave()
{
    m_sessionScreen->leave();
    if (m_blockedWarning)
        m_blockedWarning->reject();
}

QString ProjectStepDetailView::headerTitle() const
{
    return m_title->text();
}

QString ProjectStepDetailView::headerProject() const
{
    return m_projectName->text();
}

QString ProjectStepDetailView::statusText() const
{
    return m_status->text();
}

bool ProjectStepDetailView::showsBlockedLabel() const
{
    return !m_blocked->isHidden();
}

bool ProjectStepDetailView::showsSessionScreen() const
{
    return m_content->currentWidget() == m_sessionScreen;
}

QString ProjectStepDetailView::dependencySummary() const
{
    return m_dependencies_text->text();
}

bool ProjectStepDetailView::showsBlockedLine() const
{
    return !m_blockedLine->isHidden();
}

void ProjectStepDetailView::refreshRecordButtons()
{
    const bool busy = m_coordinator->isRecording() || m_coordinator->isStopping();
    m_record->setEnabled(!busy);
    m_recordNarrated->setEnabled(!busy);
}

void ProjectStepDetailView::requestRecording(bool narrated)
{
    if (!isBlocked()) {
        startRecording(narrated);
        return;
    }
    if (m_blockedWarning)
        m_blockedWarning->reject();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Dependencies are not complete"),
        QStringLiteral("Dependencies are not complete"), QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral("One or more prerequisite steps are not marked complete."));
    QPushButton *anyway = box->addButton(
        narrated ? QStringLiteral("Record with Narration Anyway") : QStringLiteral("Record Anyway"),
        QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, anyway, narrated] {
        if (box->clickedButton() == anyway)
            startRecording(narrated);
    });
    m_blockedWarning = box;
    box->open();
}

void ProjectStepDetailView::startRecording(bool narrated)
{
    const RecordingTarget target = RecordingTarget::projectStep(m_project.id, m_step.id);
    if (narrated)
        m_coordinator->startWithNarration(target);
    else
        m_coordinator->start(target);
}
