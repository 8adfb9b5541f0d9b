#include "UI/Editors/SOPDetailView.h"

#include "Library/KeptRecordingFiles.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CutShortCapture.h"
#include "Documents/SOPEditorModel.h"
#include "Model/LibraryModel.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/SOPDetailActions.h"
#include "UI/Editors/SOPDetailHeader.h"
#include "UI/Editors/SOPDetailPresenter.h"
#include "UI/Editors/SOPDraftUnavailable.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Editors/SOPPendingSaveRegistration.h"
#include "UI/Editors/SOPPreview.h"
#include "UI/Editors/SOPRecoveryNotice.h"
#include "UI/Editors/SOPStepList.h"
#include "UI/Library/FullDiskNotice.h"
#include "UI/Storage/RecordingArchiveActions.h"

#include <QFrame>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

SOPDetailView::SOPDetailView(const Session &session, LibraryModel *library, CaptureCoordinator *coordinator,
    QWidget *parent, Options options)
    : QWidget(parent)
    , m_session(session)
    , m_library(library)
    , m_coordinator(coordinator)
    , m_presenter(options.presenter ? options.presenter : SOPDetailPresenter::standard())
{
    const SOPDocumentAccess access
        = options.documentAccess ? *options.documentAccess : SOPDocumentAccess::builder();
    m_editor = std::make_shared<SOPEditorModel>(m_session,
        options.recoveryStore ? *options.recoveryStore : SOPRecoveryStore::atStorageRoot(), access);
    // The editor may outlive the screen (the pending-save guard flushes it at quit).
    m_editor->setChangedOnDiskQuestion(
        [screen = QPointer<QWidget>(this), presenter = m_presenter](
            const QString &path) { return presenter->changedOnDisk(screen, path); });
    m_recoveryNotice = new SOPRecoveryNotice(m_editor, m_presenter, this);
    m_registration = new SOPPendingSaveRegistration(m_library, m_session.id, m_editor, m_presenter, this);

    setWindowTitle(displayName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_actions
        = new SOPDetailActions({ m_session, displayName(), m_library, m_editor, m_presenter, access }, this);
    layout->addWidget(m_actions->toolbar());
    layout->addWidget(m_actions->statusLine());
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_header = new SOPDetailHeader(m_editor->recoveryFilePath(), m_body);
    bodyLayout->addWidget(m_header);
    auto *divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    bodyLayout->addWidget(divider);
    m_fullDiskNotice = new FullDiskNotice(m_body);
    bodyLayout->addWidget(m_fullDiskNotice);
    bodyLayout->addWidget(buildContent(m_body), 1);
    layout->addWidget(m_body, 1);
    // The Export menu and the archive banner (the body already waits for transfers).
    m_archive = new RecordingArchiveActions(m_library, this);
    m_archive->setSession(m_session);
    m_actions->toolbar()->addWidget(m_archive->exportButton());
    layout->addWidget(m_archive->banner());

    connect(m_header, &SOPDetailHeader::titleClicked, this, &SOPDetailView::showDocumentFields);
    connect(m_header, &SOPDetailHeader::recoveryNoticeRequested, this, &SOPDetailView::presentRecoveryNotice);
    connect(m_header, &SOPDetailHeader::modeChosen, this,
        [this](SOPEditorMode mode) { m_editor->setMode(mode); });
    connect(m_unavailable, &SOPDraftUnavailable::retryRequested, this, &SOPDetailView::retryGeneration);

    SOPEditorModel *editor = m_editor.get();
    connect(editor, &SOPEditorModel::documentChanged, this, [this] {
        if (m_leaving)
            return;
        refreshHeader();
        refreshContent();
    });
    connect(editor, &SOPEditorModel::saveStatusChanged, this, [this] {
        if (m_leaving)
            return;
        refreshSaveStatus();
        refreshContent();
    });
    connect(editor, &SOPEditorModel::recoveryChanged, this, [this] {
        if (!m_leaving)
            refreshRecovery();
    });
    connect(editor, &SOPEditorModel::modeChanged, this, &SOPDetailView::refreshContent);
    // A recording transfer holds the library: the whole screen waits.
    m_archive->disableWhileTransferring(m_body);
    if (m_coordinator)
        connect(m_coordinator, &CaptureCoordinator::lastOutputFailureChanged, this,
            &SOPDetailView::refreshContent);

    // The notice and the unavailable state say what meta.json says, also when
    // it changes after the screen is up (the capture that stops lets go of it).
    m_fullDiskNotice->follow(m_session, m_coordinator);
    connect(m_fullDiskNotice, &FullDiskNotice::recordChanged, this, &SOPDetailView::refreshContent);

    m_recoveryNotice->acknowledgeCurrent();
    refreshAll();
}

void SOPDetailView::refreshAll()
{
    refreshHeader();
    refreshSaveStatus();
    refreshRecovery();
    refreshContent();
}

SOPDetailView::~SOPDetailView()
{
    disappear();
}

QString SOPDetailView::displayName() const
{
    return m_session.name && !m_session.name->isEmpty() ? *m_session.name : m_session.id;
}

bool SOPDetailView::isRegistered() const
{
    return m_registration->isRegistered();
}

QLabel *SOPDetailView::titleLabel() const
{
    return m_header->titleLabel();
}
QLabel *SOPDetailView::saveStatusBadge() const
{
    return m_header->saveStatusBadge();
}
QPushButton *SOPDetailView::recoveryButton() const
{
    return m_header->recoveryButton();
}
QPushButton *SOPDetailView::editModeButton() const
{
    return m_header->editModeButton();
}
QPushButton *SOPDetailView::previewModeButton() const
{
    return m_header->previewModeButton();
}
QWidget *SOPDetailView::splitView() const
{
    return m_split;
}
QWidget *SOPDetailView::unavailableState() const
{
    return m_unavailable;
}
QLabel *SOPDetailView::unavailableDescription() const
{
    return m_unavailable->description();
}
QPushButton *SOPDetailView::retryButton() const
{
    return m_unavailable->retryButton();
}
QToolBar *SOPDetailView::toolbar() const
{
    return m_actions->toolbar();
}
QAction *SOPDetailView::copyMarkdownAction() const
{
    return m_actions->copyMarkdownAction();
}
QAction *SOPDetailView::openMarkdownAction() const
{
    return m_actions->openMarkdownAction();
}
QAction *SOPDetailView::revealAction() const
{
    return m_actions->revealAction();
}
QAction *SOPDetailView::renameAction() const
{
    return m_actions->renameAction();
}
QAction *SOPDetailView::deleteAction() const
{
    return m_actions->deleteAction();
}

QWidget *SOPDetailView::buildContent(QWidget *parent)
{
    m_content = new QStackedWidget(parent);
    m_split = new QSplitter(Qt::Horizontal, m_content);
    m_split->setChildrenCollapsible(false);
    m_stepList = new SOPStepList(m_editor.get(), m_split);
    m_stepList->setMinimumWidth(210);
    m_stepList->setMaximumWidth(340);
    m_split->addWidget(m_stepList);
    m_detail = new QStackedWidget(m_split);
    m_detail->setMinimumWidth(420);
    m_form = new SOPEditForm(m_editor.get(), m_detail);
    m_preview = new SOPPreview(m_session, m_detail);
    m_detail->addWidget(m_form);
    m_detail->addWidget(m_preview);
    m_split->addWidget(m_detail);
    connect(m_stepList, &SOPStepList::stepBrowsed, m_form, [this] { m_form->revealSelectedStep(false); });
    connect(m_stepList, &SOPStepList::stepOpened, m_form, [this] { m_form->revealSelectedStep(true); });
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({ 260, 600 });
    m_content->addWidget(m_split);
    m_unavailable = new SOPDraftUnavailable(m_coordinator != nullptr, m_content);
    m_content->addWidget(m_unavailable);
    return m_content;
}

void SOPDetailView::retryGeneration()
{
    if (m_coordinator && m_coordinator->retrySOPGeneration(m_session))
        m_editor->reload();
}

// --- Refreshing ---

void SOPDetailView::refreshHeader()
{
    const std::optional<SOPDocument> &document = m_editor->document();
    const QString trimmed = document ? document->title.trimmed() : QString();
    m_header->setTitle(trimmed.isEmpty() ? displayName() : trimmed);
}

void SOPDetailView::refreshSaveStatus()
{
    // A session opened without edits has nothing saved to speak of, not even after a failed load.
    m_header->showSaveStatus(m_editor->saveStatus(), m_editor->hasSaveActivity());
}

void SOPDetailView::refreshContent()
{
    const bool loaded = m_editor->document().has_value();
    m_content->setCurrentWidget(loaded ? static_cast<QWidget *>(m_split) : m_unavailable);
    const bool preview = m_editor->mode() == SOPEditorMode::preview;
    m_header->showMode(m_editor->mode());
    if (preview)
        m_preview->setDocument(m_editor->document());
    m_detail->setCurrentWidget(preview ? static_cast<QWidget *>(m_preview) : m_form);
    if (!loaded)
        m_unavailable->setDescription(unavailableReason());
    // A draft built from a capture the disk cut short looks whole: say so above it
    // (without one, the unavailable state says it).
    m_fullDiskNotice->setAboveContent(loaded);
}

QString SOPDetailView::unavailableReason() const
{
    const auto cutShort = CutShortCapture::reason(m_session, m_coordinator);
    // What is kept is read from the folder: every file there is named, none that is not.
    const QString kept = KeptRecordingFiles::joined(KeptRecordingFiles::names(m_session));
    const QString keptPart = kept.isEmpty() ? QStringLiteral("Nothing it recorded is left in its folder")
                                            : QStringLiteral("What it recorded is kept (its %1)").arg(kept);
    if (cutShort == CutShortCapture::Reason::diskFull)
        return QStringLiteral("This capture was cut short: the disk was full, so Tandrel stopped recording. ")
            + keptPart
            + QStringLiteral("; free some space, then Retry SOP Generation builds the draft from its clicks and "
                             "keys.");
    if (const auto failure = captureOutputFailureMessage())
        return *failure;
    if (cutShort == CutShortCapture::Reason::unfinished)
        return QStringLiteral("This capture was stopped, but Tandrel ended before it finished making its "
                              "documents. ")
            + (kept.isEmpty() ? keptPart : QStringLiteral("What it recorded up to the stop is kept (its %1)").arg(kept))
            + QStringLiteral("; Retry SOP Generation builds the draft from its clicks and keys.");
    if (cutShort)
        return QStringLiteral("This capture was cut short: Tandrel ended while it was recording. ") + keptPart
            + QStringLiteral("; Retry SOP Generation builds the draft from its clicks and keys.");
    if (m_editor->saveStatus().isError())
        return m_editor->saveStatus().message;
    return QStringLiteral("Stop the SOP capture to generate sop.json and sop.md.");
}

void SOPDetailView::refreshRecovery()
{
    const bool blocked = m_editor->requiresRecoveryResolution();
    m_header->setRecoveryPending(blocked);
    m_split->setEnabled(!blocked);
    m_actions->setRecoveryPending(blocked);
    // A new copy or a new problem brings the notice up even after "Keep for Later".
    if (m_recoveryNotice->takeNewReason() && m_shown)
        m_recoveryNotice->queue();
}

std::optional<QString> SOPDetailView::captureOutputFailureMessage() const
{
    if (!m_coordinator)
        return std::nullopt;
    const std::optional<CaptureOutputFailure> &failure = m_coordinator->lastOutputFailure();
    if (!failure || failure->session.id != m_session.id || failure->kind != SessionKind::sop)
        return std::nullopt;
    return failure->message;
}

void SOPDetailView::presentRecoveryNotice()
{
    m_recoveryNotice->present();
}

void SOPDetailView::showDocumentFields()
{
    if (!m_editor->document() || m_editor->requiresRecoveryResolution()
        || m_editor->mode() != SOPEditorMode::edit)
        return;
    m_form->revealDocumentFields();
}

// --- Shown and hidden ---

void SOPDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appear();
}

void SOPDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disappear();
}

void SOPDetailView::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    m_registration->enlist();
    m_recoveryNotice->acknowledgeCurrent();
    refreshAll();
    if (m_editor->requiresRecoveryResolution())
        m_recoveryNotice->queue();
}

void SOPDetailView::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_leaving = true;
    m_registration->release();
    m_leaving = false;
}

// --- The toolbar's commands ---

void SOPDetailView::copyMarkdown()
{
    m_actions->copyMarkdown();
}

void SOPDetailView::openMarkdown()
{
    m_actions->openMarkdown();
}

void SOPDetailView::revealInFiles()
{
    m_actions->revealInFiles();
}

void SOPDetailView::requestRename()
{
    m_actions->requestRename();
}

void SOPDetailView::requestDelete()
{
    m_actions->requestDelete();
}

QWidget *makeSOPDetailView(
    const Session &session, LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
{
    return new SOPDetailView(session, library, coordinator, parent);
}
