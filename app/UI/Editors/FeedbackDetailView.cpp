#include "UI/Editors/FeedbackDetailView.h"

#include "Bridge/ClaudeCLIBridge.h"
#include "Bridge/CodexCLIBridge.h"
#include "Bridge/GeminiCLIBridge.h"
#include "Capture/CaptureCoordinator.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/DraftRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Access/QuietFocus.h"
#include "UI/Editors/BrowserEvidenceView.h"
#include "UI/Editors/DetailToolbar.h"
#include "UI/Editors/FeedbackDetailPresenter.h"
#include "UI/Editors/ReviewBriefFolder.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Editors/ScreenshotStrip.h"
#include "UI/Editors/WalkthroughVideoRow.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/FullDiskNotice.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The abbreviated date ("Dec 12, 2026" in English) and the time with seconds,
// in the user's locale.
QString createdText(const QDateTime &createdAt)
{
    const QLocale locale;
    const QDateTime local = createdAt.toLocalTime();
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(QStringLiteral("dddd"));
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    while (!dateFormat.isEmpty() && (dateFormat.front() == QLatin1Char(',') || dateFormat.front().isSpace()))
        dateFormat.remove(0, 1);
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(local.date(), dateFormat) + QStringLiteral(" at ")
        + locale.toString(local.time(), timeFormat.trimmed());
}

} // namespace

FeedbackDetailView::FeedbackDetailView(LibraryModel *library, CaptureCoordinator *coordinator,
    QWidget *parent, std::shared_ptr<FeedbackDetailPresenter> presenter)
    : QWidget(parent)
    , m_library(library)
    , m_coordinator(coordinator)
    , m_presenter(presenter ? std::move(presenter) : FeedbackDetailPresenter::standard())
    , m_request(new ReviewBriefRequest(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(m_toolbar);
    layout->addWidget(buildHeader());
    layout->addWidget(LibraryStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Review brief"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    m_video = new WalkthroughVideoRow([this](const QString &path) { m_presenter->openFile(path); }, content);
    m_strip = new ScreenshotStrip(content);
    m_evidence = new BrowserEvidenceView(content);
    m_evidence->setVisible(false);
    m_requestSection = new ReviewBriefRequestSection(
        m_request, coordinator, [this](const QUrl &url) { m_presenter->openLink(url); }, content);
    m_recoveryNotice = new DraftRecoveryNotice(QStringLiteral("review brief"), content);
    connect(m_recoveryNotice, &DraftRecoveryNotice::restoreRequested, this,
        &FeedbackDetailView::restoreKeptEdits);
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::discardRequested, this, &FeedbackDetailView::forgetKeptEdits);
    // Whatever the screen shows of a capture the disk cut short (request.md
    // included, or its missing place) covers only the recording up to then.
    m_fullDiskNotice = new FullDiskNotice(content);
    column->addWidget(m_fullDiskNotice);
    column->addWidget(m_recoveryNotice);
    column->addWidget(m_video);
    column->addWidget(m_strip);
    column->addWidget(m_evidence);
    column->addWidget(m_requestSection);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_bottomSlot = new QVBoxLayout();
    m_bottomSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bottomSlot);

    m_request->setOverwriteQuestion(
        [this](const QString &path) { return m_presenter->confirmOverwrite(this, path); });
    // The AI pass rewrites request.md after the screen has shown the first brief.
    if (m_coordinator)
        connect(m_coordinator, &CaptureCoordinator::isEnrichingBriefChanged, m_request,
            &ReviewBriefRequest::followDisk);
    connect(m_request, &ReviewBriefRequest::stateChanged, this, &FeedbackDetailView::refreshActions);
    connect(m_request, &ReviewBriefRequest::stateChanged, this, &FeedbackDetailView::guardEdits);
    // A copy kept from these very edits (a logout that was then cancelled) is
    // stale once they are saved; one still offered waits for the user's choice.
    connect(m_request, &ReviewBriefRequest::saved, this, [this] {
        if (!m_keptEdits && !m_session.id.isEmpty()
            && QFileInfo::exists(DraftRecoveryStore::reviewBriefFile(m_session.id)))
            forgetKeptEdits();
    });
    connect(m_evidence, &BrowserEvidenceView::requestRebuilt, this, &FeedbackDetailView::adoptRebuiltRequest);
    // A write of the brief's two files that failed is shown on the status line, which speaks it.
    connect(m_evidence, &BrowserEvidenceView::briefNotWritten, m_request,
        &ReviewBriefRequest::reportWriteFailure);
    if (m_coordinator)
        connect(m_coordinator, &CaptureCoordinator::briefNotWritten, this,
            [this](const QString &sessionID, const QString &message) {
                if (sessionID == m_session.id)
                    m_request->reportWriteFailure(message);
            });
    refreshActions();
}

FeedbackDetailView::~FeedbackDetailView()
{
    if (m_library && !m_guardToken.isNull())
        m_library->pendingSaveCoordinator().unregister(m_guardToken);
}

void FeedbackDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    guardEdits();
}

// Hidden with its whole window (during a capture) the edits are still there
// and stay guarded; leaving the screen asks first (settleEdits).
void FeedbackDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (window()->isVisible())
        m_onScreen = false;
    guardEdits();
}

// Only while there is something to keep: a registered editor holds back the
// automatic offload, and navigation away drops the edits anyway.
void FeedbackDetailView::guardEdits()
{
    const bool wanted = m_library && m_onScreen && m_request->hasUnsavedEdits();
    if (wanted && m_guardToken.isNull()) {
        // Leaving asks, as the other editors do; an end that cannot ask keeps
        // the edits in a recovery copy.
        m_guardToken
            = m_library->pendingSaveCoordinator().registerDocumentEditor([this] { return settleEdits(); },
                [this](const std::optional<LibrarySelection> &destination) {
                    return destination && destination->kind() == LibrarySelection::Case::session
                        && destination->id() == m_session.id;
                },
                [this] { return keepEditsForLater(); });
    } else if (!wanted && !m_guardToken.isNull()) {
        m_library->pendingSaveCoordinator().unregister(m_guardToken);
        m_guardToken = QUuid();
    }
}

bool FeedbackDetailView::settleEdits()
{
    if (m_session.id.isEmpty() || !m_request->isFileAvailable() || !m_request->hasUnsavedEdits())
        return true;
    const UnsavedChangesQuestion::Question question { QStringLiteral("You have unsaved changes"),
        QStringLiteral("Changes to the review brief of ") + displayName()
            + QStringLiteral(" haven't been saved yet."),
        { QStringLiteral("Save & Continue"), QStringLiteral("Discard Changes"),
            QStringLiteral("Stay on this review brief") },
        true };
    switch (UnsavedChangesQuestion::ask(this, question, m_questionRunner)) {
    case 0:
        if (m_request->saveIfNeeded())
            return true;
        // The failure shows on the status line; the edits stay on screen and
        // in a recovery copy, as a failed save in the SOP editor leaves them.
        keepEditsForLater();
        QuietFocus::letGo();
        return false;
    case 1:
        m_request->revert();
        return true;
    default:
        return false;
    }
}

PendingSaveAttempt FeedbackDetailView::keepEditsForLater()
{
    if (m_session.id.isEmpty() || !m_request->isFileAvailable() || !m_request->hasUnsavedEdits())
        return PendingSaveAttempt::clear();
    try {
        DraftRecoveryStore::keepReviewBrief(
            { 1, QDateTime::currentDateTimeUtc(), m_session.id, m_request->text() });
    } catch (const TandrelError &error) {
        TandrelLog::line(error.description());
        return PendingSaveAttempt::failed(QString(), false);
    }
    return PendingSaveAttempt::failed(QString(), true);
}

// A copy that holds what request.md holds now offers nothing: it goes.
void FeedbackDetailView::offerKeptEdits()
{
    m_keptEdits.reset();
    if (!m_session.id.isEmpty() && m_request->isFileAvailable()) {
        m_keptEdits = DraftRecoveryStore::reviewBrief(m_session.id);
        if (m_keptEdits && m_keptEdits->text == m_request->savedText())
            forgetKeptEdits();
    }
    if (m_keptEdits)
        m_recoveryNotice->offer(m_keptEdits->recoveredAt);
    else
        m_recoveryNotice->hide();
}

void FeedbackDetailView::restoreKeptEdits()
{
    if (!m_keptEdits)
        return;
    const QString text = m_keptEdits->text;
    // The edits now live in the editor, unsaved, as any others.
    forgetKeptEdits();
    m_request->restoreEdits(text);
}

void FeedbackDetailView::forgetKeptEdits()
{
    try {
        DraftRecoveryStore::forgetReviewBrief(m_session.id);
    } catch (const TandrelError &error) {
        TandrelLog::line(error.description());
    }
    m_keptEdits.reset();
    m_recoveryNotice->hide();
}

void FeedbackDetailView::buildToolbar()
{
    m_toolbar = DetailToolbar::create(this);

    m_copyPrompt = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("text.quote")),
        QStringLiteral("Copy Prompt"), this, &FeedbackDetailView::copyReadPrompt);
    m_copyPrompt->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Wherever the focus is in the window (the sidebar, the toolbar): the screen only has to be shown.
    m_copyPrompt->setShortcutContext(Qt::WindowShortcut);
    m_copyPrompt->setToolTip(
        QStringLiteral("Save any inline edits, then copy a ready-to-paste prompt with the request.md path."));
    addAction(m_copyPrompt);

    m_edit = m_toolbar->addAction(QString(), m_request, &ReviewBriefRequest::toggleEditing);

    m_more = new QMenu(this);
    m_more->setToolTipsVisible(true);
    const auto item = [this](const char *symbol, const char *title, const char *help, auto slot) {
        QAction *action = m_more->addAction(
            SymbolIcon::icon(QString::fromLatin1(symbol)), QString::fromUtf8(title), this, slot);
        action->setToolTip(QString::fromUtf8(help));
        return action;
    };
    item("doc.on.doc", "Copy Full Brief", "Copy the full Review Brief and local context instructions.",
        &FeedbackDetailView::copyFullPrompt);
    item("pencil", "Rename Review Brief", "Rename this Review Brief.", &FeedbackDetailView::requestRename);
    m_openExternally = item("arrow.up.right.square", "Open Externally",
        "Open request.md in the default external editor.", &FeedbackDetailView::openExternally);
    item("trash", "Delete Review Brief", "Delete this Review Brief and generated files.",
        &FeedbackDetailView::requestDelete);
    item("brain.head.profile.fill", "Claude", "Send this Review Brief to Claude.",
        [this] { handOver(AITool::claude); });
    item("sparkles", "Gemini", "Send this Review Brief to Gemini.", [this] { handOver(AITool::gemini); });
    item("terminal", "Codex", "Send this Review Brief to Codex.", [this] { handOver(AITool::codex); });
    item("folder", "Reveal in Files", "Reveal this Review Brief in Files.",
        &FeedbackDetailView::revealInFiles);

    m_moreButton = new QToolButton(m_toolbar);
    m_moreButton->setText(QStringLiteral("More"));
    m_moreButton->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    m_moreButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_moreButton->setMenu(m_more);
    m_moreButton->setToolTip(
        QStringLiteral("More Review Brief actions, including rename, delete, and AI tools."));
    m_toolbar->addWidget(m_moreButton);
}

QWidget *FeedbackDetailView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::title3(m_title);
    m_kind = new QLabel(header);
    LibraryStyle::caption(m_kind);
    LibraryStyle::setTone(m_kind, LibraryStyle::Tone::secondary);
    m_created = new QLabel(header);
    LibraryStyle::caption(m_created);
    LibraryStyle::setTone(m_created, LibraryStyle::Tone::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_kind);
    texts->addWidget(m_created);
    row->addLayout(texts);
    row->addStretch(1);
    return header;
}

QAction *FeedbackDetailView::moreAction(const QString &title) const
{
    for (QAction *action : m_more->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

QString FeedbackDetailView::displayName() const
{
    return LibraryDisplayName::of(m_session);
}

void FeedbackDetailView::setArchiveBanner(QWidget *banner)
{
    if (m_archiveBanner == banner)
        return;
    if (m_archiveBanner) {
        m_bottomSlot->removeWidget(m_archiveBanner);
        m_archiveBanner->deleteLater();
    }
    m_archiveBanner = banner;
    if (banner) {
        banner->setParent(this);
        m_bottomSlot->addWidget(banner);
    }
}

bool FeedbackDetailView::showsEvidencePanel() const
{
    return m_evidence->isVisibleTo(m_evidence->parentWidget());
}

void FeedbackDetailView::showSession(const Session &session)
{
    // A kept screen that was out of view is shown anew: it reads the file again.
    const bool reloadNeeded = session.id != m_session.id || !isVisibleTo(parentWidget());
    m_session = session;
    m_request->setSession(session);
    m_fullDiskNotice->follow(session, m_coordinator);
    setWindowTitle(displayName());
    refreshHeader();
    if (reloadNeeded)
        reload();
    emit sessionShown(session);
}

void FeedbackDetailView::reload()
{
    m_request->reload();
    offerKeptEdits();
    m_evidence->showSession(m_session);
    refreshSections();
}

void FeedbackDetailView::refreshHeader()
{
    m_title->setText(displayName());
    m_kind->setText(m_session.kind == SessionKind::webFeedback ? QStringLiteral("Browser Review Brief")
                                                               : QStringLiteral("Review Brief"));
    m_created->setText(m_session.createdAt.isValid() ? createdText(m_session.createdAt) : QString());
}

void FeedbackDetailView::refreshSections()
{
    m_video->showSession(m_session);
    m_strip->showSession(m_session);
    const bool showPanel = ReviewBriefFolder::hasBrowserCompanionArtifacts(m_session);
    if (showPanel && !m_evidence->isVisibleTo(m_evidence->parentWidget()))
        m_evidence->showSession(m_session);
    m_evidence->setVisible(showPanel);
}

void FeedbackDetailView::refreshActions()
{
    const bool editing = m_request->isEditing();
    m_edit->setText(editing ? QStringLiteral("Preview") : QStringLiteral("Edit"));
    m_edit->setIcon(SymbolIcon::icon(editing ? QStringLiteral("eye") : QStringLiteral("square.and.pencil")));
    m_edit->setToolTip(editing ? QStringLiteral("Return to the rendered request preview.")
                               : QStringLiteral("Edit request.md inline in Tandrel."));
    m_edit->setEnabled(m_request->isFileAvailable());
    m_openExternally->setEnabled(m_request->isFileAvailable());
}

QString FeedbackDetailView::readPrompt(const QString &requestPath)
{
    QString escaped = requestPath;
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("please read: '") + escaped + QLatin1Char('\'');
}

void FeedbackDetailView::copyReadPrompt()
{
    if (!m_request->saveIfNeeded())
        return;
    QApplication::clipboard()->setText(readPrompt(m_request->filePath()));
    m_request->setStatus(QStringLiteral("Copied read prompt"), false);
}

void FeedbackDetailView::copyFullPrompt()
{
    const QString text = QStringLiteral("Working folder: ") + m_session.folder
        + QStringLiteral("\n\nThe Markdown below references local files relative to that folder. Inspect the "
                         "screenshots, video, transcript, and context JSON before making changes.\n")
        + m_request->text();
    QApplication::clipboard()->setText(text);
    m_request->setStatus(QStringLiteral("Copied full brief"), false);
}

void FeedbackDetailView::requestRename()
{
    const std::optional<QString> name = m_presenter->askName(this, displayName());
    if (name && m_library)
        m_library->renameSession(m_session.id, *name);
}

void FeedbackDetailView::requestDelete()
{
    if (m_presenter->confirmDelete(this, displayName()) && m_library)
        m_library->deleteSession(m_session.id);
}

void FeedbackDetailView::openExternally()
{
    if (m_request->isFileAvailable())
        m_presenter->openFile(m_request->filePath());
}

void FeedbackDetailView::revealInFiles()
{
    m_presenter->revealInFiles(m_request->filePath());
}

void FeedbackDetailView::handOver(AITool tool)
{
    switch (tool) {
    case AITool::claude:
        ClaudeCLIBridge::openFeedbackRequest(m_session);
        break;
    case AITool::gemini:
        GeminiCLIBridge::openFeedbackRequest(m_session);
        break;
    case AITool::codex:
        CodexCLIBridge::openFeedbackRequest(m_session);
        break;
    }
    adoptRebuiltRequest();
}

// The bridges and the evidence switches rebuild request.md from the evidence:
// the section must not go on calling text "Saved" that the file no longer holds.
void FeedbackDetailView::adoptRebuiltRequest()
{
    m_request->adoptRebuiltFile();
    refreshSections();
}
