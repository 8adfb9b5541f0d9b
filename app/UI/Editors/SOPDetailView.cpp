#include "UI/Editors/SOPDetailView.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CutShortCapture.h"
#include "Documents/SOPEditorModel.h"
#include "Session/LibraryModel.h"
#include "Session/PendingSaveCoordinator.h"
#include "Session/TandrelError.h"
#include "UI/Editors/DetailToolbar.h"
#include "UI/Editors/SOPDetailPresenter.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Editors/SOPPreview.h"
#include "UI/Editors/SOPStepList.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Storage/RecordingArchiveActions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *tandrel = dynamic_cast<const TandrelError *>(&error))
        return tandrel->description();
    return QString::fromUtf8(error.what());
}

} // namespace

SOPDetailView::SOPDetailView(const Session &session, LibraryModel *library, CaptureCoordinator *coordinator,
    QWidget *parent, Options options)
    : QWidget(parent)
    , m_session(session)
    , m_library(library)
    , m_coordinator(coordinator)
    , m_presenter(options.presenter ? options.presenter : SOPDetailPresenter::standard())
    , m_access(options.documentAccess ? *options.documentAccess : SOPDocumentAccess::builder())
{
    // Shared: the pending-save registration keeps the model alive while a
    // failed save still needs it, even after this screen is gone.
    m_editor = std::make_shared<SOPEditorModel>(m_session,
        options.recoveryStore ? *options.recoveryStore : SOPRecoveryStore::atStorageRoot(), m_access);

    setWindowTitle(displayName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(m_toolbar);
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(buildHeader());
    auto *divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    bodyLayout->addWidget(divider);
    bodyLayout->addWidget(buildContent(), 1);
    layout->addWidget(m_body, 1);
    // The Export menu and the archive banner (the body already waits for transfers).
    m_archive = new RecordingArchiveActions(m_library, this);
    m_archive->setSession(m_session);
    m_toolbar->addWidget(m_archive->exportButton());
    layout->addWidget(m_archive->banner());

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
    if (m_library) {
        // A recording transfer holds the library: the whole screen waits.
        connect(m_library, &LibraryModel::recordingTransferInProgressChanged, this,
            [this] { m_body->setEnabled(!m_library->recordingTransferInProgress()); });
        m_body->setEnabled(!m_library->recordingTransferInProgress());
    }
    if (m_coordinator)
        connect(m_coordinator, &CaptureCoordinator::lastOutputFailureChanged, this,
            &SOPDetailView::refreshContent);

    m_lastPresentationKey = m_editor->recoveryPresentationKey();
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

QWidget *SOPDetailView::splitView() const
{
    return m_split;
}

// --- Building ---

void SOPDetailView::buildToolbar()
{
    m_toolbar = DetailToolbar::create(this);

    m_copy = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc")),
        QStringLiteral("Copy Markdown"), this, &SOPDetailView::copyMarkdown);
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Wherever the focus is in the window (the sidebar, the toolbar): the screen only has to be shown.
    m_copy->setShortcutContext(Qt::WindowShortcut);
    m_copy->setToolTip(
        QStringLiteral("Save pending edits, then copy sop.md with its working-folder context."));
    addAction(m_copy);

    m_open = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
        QStringLiteral("Open Markdown"), this, &SOPDetailView::openMarkdown);
    m_open->setToolTip(QStringLiteral("Save pending edits, then open sop.md in the default editor."));

    auto *more = new QMenu(this);
    m_reveal = more->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Files"), this,
        &SOPDetailView::revealInFiles);
    m_reveal->setToolTip(QStringLiteral("Save pending edits, then reveal the SOP folder in Files."));
    m_rename = more->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename"), this,
        &SOPDetailView::requestRename);
    m_rename->setToolTip(QStringLiteral("Save pending edits, then rename this SOP in the library."));
    m_delete = more->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
        &SOPDetailView::requestDelete);
    m_delete->setToolTip(QStringLiteral("Delete this SOP and all of its captured evidence."));
    more->setToolTipsVisible(true);
    auto *moreButton = new QToolButton(m_toolbar);
    moreButton->setText(QStringLiteral("More"));
    moreButton->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    moreButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    moreButton->setPopupMode(QToolButton::InstantPopup);
    moreButton->setMenu(more);
    moreButton->setToolTip(QStringLiteral("More SOP actions, including Files, rename, and delete."));
    m_toolbar->addWidget(moreButton);
}

QWidget *SOPDetailView::buildHeader()
{
    auto *header = new QWidget(m_body);
    auto *layout = new QHBoxLayout(header);
    layout->setSpacing(16);

    auto *titles = new QVBoxLayout();
    titles->setSpacing(3);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setMinimumWidth(1);
    // The document's own fields sit above the steps': the title leads back to them.
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->setToolTip(QStringLiteral("Show the document's fields"));
    m_title->installEventFilter(this);
    titles->addWidget(m_title);
    auto *subtitle = new QLabel(QStringLiteral("Standard operating procedure"), header);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(subtitle);
    layout->addLayout(titles, 1);

    m_recoveryButton = new QPushButton(QStringLiteral("Recovery Notice"), header);
    m_recoveryButton->setAccessibleName(QStringLiteral("Review SOP recovery notice"));
    m_recoveryButton->setToolTip(QStringLiteral("Resolve the recovery file at ")
        + m_editor->recoveryFilePath() + QStringLiteral(" before editing this SOP."));
    connect(m_recoveryButton, &QPushButton::clicked, this, &SOPDetailView::presentRecoveryNotice);
    layout->addWidget(m_recoveryButton);

    auto *badge = new QHBoxLayout();
    badge->setSpacing(4);
    m_badgeIcon = new QLabel(header);
    badge->addWidget(m_badgeIcon);
    m_badge = new QLabel(header);
    m_badge->setTextFormat(Qt::PlainText);
    QFont small = m_badge->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_badge->setFont(small);
    badge->addWidget(m_badge);
    layout->addLayout(badge);

    auto *modeSwitch = new QWidget(header);
    modeSwitch->setAccessibleName(QStringLiteral("SOP view mode"));
    modeSwitch->setToolTip(QStringLiteral("SOP view mode"));
    modeSwitch->setFixedWidth(170);
    auto *modeLayout = new QHBoxLayout(modeSwitch);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    auto *group = new QButtonGroup(modeSwitch);
    m_editButton = new QPushButton(QStringLiteral("Edit"), modeSwitch);
    m_previewButton = new QPushButton(QStringLiteral("Preview"), modeSwitch);
    for (QPushButton *button : { m_editButton, m_previewButton }) {
        button->setCheckable(true);
        group->addButton(button);
        modeLayout->addWidget(button);
    }
    m_editButton->setChecked(true);
    connect(m_editButton, &QPushButton::clicked, this, [this] { m_editor->setMode(SOPEditorMode::edit); });
    connect(
        m_previewButton, &QPushButton::clicked, this, [this] { m_editor->setMode(SOPEditorMode::preview); });
    layout->addWidget(modeSwitch);
    return header;
}

QWidget *SOPDetailView::buildContent()
{
    m_content = new QStackedWidget(m_body);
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
    m_content->addWidget(buildUnavailable());
    return m_content;
}

QWidget *SOPDetailView::buildUnavailable()
{
    m_unavailable = new QWidget(m_content);
    auto *layout = new QVBoxLayout(m_unavailable);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(14);
    auto *icon = new QLabel(m_unavailable);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.badge.exclamationmark")).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("SOP Draft Unavailable"), m_unavailable);
    QFont bold = title->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_unavailableText = new QLabel(m_unavailable);
    m_unavailableText->setTextFormat(Qt::PlainText);
    m_unavailableText->setWordWrap(true);
    m_unavailableText->setAlignment(Qt::AlignCenter);
    m_unavailableText->setMaximumWidth(560);
    layout->addWidget(m_unavailableText, 0, Qt::AlignCenter);
    m_retry = new QPushButton(QStringLiteral("Retry SOP Generation"), m_unavailable);
    m_retry->setDefault(true);
    m_retry->setToolTip(
        QStringLiteral("Retry deterministic SOP generation from the preserved capture evidence."));
    m_retry->setEnabled(m_coordinator != nullptr);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_coordinator && m_coordinator->retrySOPGeneration(m_session))
            m_editor->reload();
    });
    layout->addWidget(m_retry, 0, Qt::AlignCenter);
    return m_unavailable;
}

// --- Refreshing ---

void SOPDetailView::refreshHeader()
{
    const std::optional<SOPDocument> &document = m_editor->document();
    const QString trimmed = document ? document->title.trimmed() : QString();
    m_title->setText(trimmed.isEmpty() ? displayName() : trimmed);
}

void SOPDetailView::refreshSaveStatus()
{
    const SOPSaveStatus &status = m_editor->saveStatus();
    QString text;
    QString symbol;
    QString help;
    QPalette palette = m_badge->palette();
    switch (status.kind) {
    case SOPSaveStatus::Kind::saving:
        text = QStringLiteral("Saving\u2026");
        symbol = QStringLiteral("arrow.triangle.2.circlepath");
        help = text;
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::PlaceholderText));
        break;
    case SOPSaveStatus::Kind::saved:
        text = QStringLiteral("Saved");
        symbol = QStringLiteral("checkmark.circle");
        help = text;
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::PlaceholderText));
        break;
    case SOPSaveStatus::Kind::error:
        text = QStringLiteral("Save Error");
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        help = status.message;
        palette.setColor(QPalette::WindowText, QColor(Qt::red));
        break;
    }
    m_badge->setText(text);
    m_badge->setPalette(palette);
    m_badge->setToolTip(help);
    m_badge->setAccessibleName(QStringLiteral("SOP save status: ") + text);
    m_badgeIcon->setPixmap(SymbolIcon::icon(symbol).pixmap(14, 14));
    m_badgeIcon->setToolTip(help);
    // A session opened without edits has nothing saved to speak of, not even after a failed load.
    const bool shown = m_editor->hasSaveActivity();
    m_badge->setVisible(shown);
    m_badgeIcon->setVisible(shown);
}

void SOPDetailView::refreshContent()
{
    const bool loaded = m_editor->document().has_value();
    m_content->setCurrentWidget(loaded ? static_cast<QWidget *>(m_split) : m_unavailable);
    const bool preview = m_editor->mode() == SOPEditorMode::preview;
    m_editButton->setChecked(!preview);
    m_previewButton->setChecked(preview);
    if (preview)
        m_preview->setDocument(m_editor->document());
    m_detail->setCurrentWidget(preview ? static_cast<QWidget *>(m_preview) : m_form);
    if (!loaded) {
        QString description = QStringLiteral("Stop the SOP capture to generate sop.json and sop.md.");
        if (const auto failure = captureOutputFailureMessage())
            description = *failure;
        else if (CutShortCapture::is(m_session, m_coordinator))
            description = QStringLiteral(
                "This capture was cut short: Tandrel ended while it was recording. What it recorded is "
                "kept (the movie, the event log and any narration); Retry SOP Generation builds the draft "
                "from its clicks and keys.");
        else if (m_editor->saveStatus().isError())
            description = m_editor->saveStatus().message;
        m_unavailableText->setText(description);
    }
}

void SOPDetailView::refreshRecovery()
{
    const bool blocked = m_editor->requiresRecoveryResolution();
    m_recoveryButton->setVisible(blocked);
    m_split->setEnabled(!blocked);
    m_rename->setEnabled(!blocked);
    m_delete->setEnabled(!blocked);
    const std::optional<QString> key = m_editor->recoveryPresentationKey();
    const bool changedToPresent = key && key != m_lastPresentationKey;
    m_lastPresentationKey = key;
    // A new copy or a new problem brings the notice up even after "Keep for Later".
    if (changedToPresent && m_shown)
        queueRecoveryNotice();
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

// --- Recovery notice ---

void SOPDetailView::presentRecoveryNotice()
{
    if (m_presentingRecovery || !m_editor->requiresRecoveryResolution())
        return;
    m_presentingRecovery = true;
    const SOPDetailPresenter::RecoveryChoice choice = m_presenter->recoveryNotice(
        this, m_editor->recoveryDialogMessage(), m_editor->pendingRecovery().has_value());
    m_presentingRecovery = false;
    switch (choice) {
    case SOPDetailPresenter::RecoveryChoice::restore:
        m_editor->restoreRecovery();
        break;
    case SOPDetailPresenter::RecoveryChoice::discard:
        m_editor->discardRecovery();
        break;
    case SOPDetailPresenter::RecoveryChoice::reveal:
        m_presenter->revealInFiles(m_editor->recoveryFilePath());
        break;
    case SOPDetailPresenter::RecoveryChoice::keepForLater:
        return;
    }
    // Still unresolved (a failed restore or discard, or a reveal): the notice comes back.
    queueRecoveryNotice();
}

void SOPDetailView::queueRecoveryNotice()
{
    // Several reasons in one turn of the main loop show the notice once.
    if (m_recoveryNoticeQueued)
        return;
    m_recoveryNoticeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_recoveryNoticeQueued = false;
        presentRecoveryNotice();
    });
}

bool SOPDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        showDocumentFields();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SOPDetailView::showDocumentFields()
{
    if (!m_editor->document() || m_editor->requiresRecoveryResolution()
        || m_editor->mode() != SOPEditorMode::edit)
        return;
    m_form->revealDocumentFields();
}

// --- Pending-save registration ---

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
    if (m_library) {
        PendingSaveCoordinator &saves = m_library->pendingSaveCoordinator();
        if (!m_guardToken.isNull())
            saves.unregister(m_guardToken);
        const std::shared_ptr<SOPEditorModel> editor = m_editor;
        const std::shared_ptr<SOPDetailPresenter> presenter = m_presenter;
        const QPointer<SOPDetailView> screen(this);
        m_guardToken = saves.registerEditor(
            m_session.id,
            [editor, presenter, screen] {
                return editor->flushOrLeaveWithRecovery(
                    [&](const QString &path) { return presenter->leaveWithRecovery(screen.data(), path); });
            },
            [editor] { return editor->writeRecoveryCopy(); },
            [editor] { return editor->saveStatus().isSaving(); });
    }
    m_lastPresentationKey = m_editor->recoveryPresentationKey();
    refreshAll();
    if (m_editor->requiresRecoveryResolution())
        queueRecoveryNotice();
}

void SOPDetailView::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_leaving = true;
    const bool clean = m_editor->flushPendingSave(SOPEditorModel::RecoveryOnFailure::write);
    m_leaving = false;
    // Edits kept in a verified copy by the user's choice need this screen no longer.
    if ((clean || m_editor->leftWithRecoveryKept()) && m_library && !m_guardToken.isNull()) {
        m_library->pendingSaveCoordinator().unregister(m_guardToken);
        m_guardToken = QUuid();
    }
}

// --- File actions ---

void SOPDetailView::failAction(const QString &message)
{
    m_presenter->actionFailed(this, message);
}

bool SOPDetailView::flushForFileAction()
{
    if (m_editor->flushPendingSave(SOPEditorModel::RecoveryOnFailure::write))
        return true;
    const SOPSaveStatus &status = m_editor->saveStatus();
    failAction(status.isError()
            ? status.message
            : QStringLiteral("The SOP could not be saved before completing this action."));
    return false;
}

std::optional<QString> SOPDetailView::currentMarkdown()
{
    try {
        const SOPDocument document = m_access.load(m_session);
        return m_access.regenerateMarkdown(document, m_session);
    } catch (const std::exception &error) {
        failAction(describe(error));
        return std::nullopt;
    }
}

void SOPDetailView::copyMarkdown()
{
    if (!flushForFileAction())
        return;
    const std::optional<QString> markdown = currentMarkdown();
    if (!markdown)
        return;
    QApplication::clipboard()->setText(QStringLiteral("Working folder: ") + m_session.folder
        + QStringLiteral(
            "\n\nThe Markdown below references screenshots and source files relative to that folder.\n")
        + *markdown);
}

void SOPDetailView::openMarkdown()
{
    if (!flushForFileAction())
        return;
    if (!currentMarkdown())
        return;
    m_presenter->openFile(m_session.filePath(QStringLiteral("sop.md")));
}

void SOPDetailView::revealInFiles()
{
    if (!flushForFileAction())
        return;
    m_presenter->revealInFiles(m_session.folder);
}

void SOPDetailView::requestRename()
{
    if (!m_library || m_library->recordingTransferInProgress() || m_editor->requiresRecoveryResolution())
        return;
    if (m_library->pendingSaveCoordinator().attemptSave().isFailed())
        return;
    const std::optional<QString> name = m_presenter->askName(this, displayName());
    if (name)
        m_library->renameSession(m_session.id, *name);
}

void SOPDetailView::requestDelete()
{
    if (!m_library || m_library->recordingTransferInProgress() || m_editor->requiresRecoveryResolution())
        return;
    if (m_library->pendingSaveCoordinator().attemptSave().isFailed())
        return;
    if (m_presenter->confirmDelete(this, displayName()))
        deleteSOP();
}

void SOPDetailView::deleteSOP()
{
    const QPointer<SOPDetailView> self(this);
    LibraryModel *library = m_library;
    const std::shared_ptr<SOPDetailPresenter> presenter = m_presenter;
    library->setLastError(std::nullopt);
    library->deleteSession(m_session.id);
    // A successful delete may have taken this screen away already.
    if (library->lastError())
        presenter->actionFailed(self.data(), *library->lastError());
}

QWidget *makeSOPDetailView(
    const Session &session, LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
{
    return new SOPDetailView(session, library, coordinator, parent);
}
