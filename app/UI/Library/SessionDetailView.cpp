#include "UI/Library/SessionDetailView.h"

#include "Library/KeptRecordingFiles.h"

#include "Capture/CutShortCapture.h"
#include "Core/RecordFile.h"
#include "Model/LibraryModel.h"
#include "UI/Access/ToolbarFocus.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ButtonShortcut.h"
#include "UI/Library/FolderReveal.h"
#include "UI/Library/FullDiskNotice.h"
#include "UI/Library/InlineMarkdown.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/SkillFileWatch.h"
#include "UI/Skills/SkillInstallSheet.h"
#include "UI/Storage/RecordingArchiveActions.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

SessionDetailView::SessionDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_coordinator(coordinator)
    , m_watch(new SkillFileWatch(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QToolBar(this);
    ToolbarFocus::reachByTab(toolbar);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_editDraft = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("square.and.pencil")), QStringLiteral("Edit draft"));
    m_editDraft->setToolTip(QStringLiteral("Open the generated workflow draft for editing."));
    connect(m_editDraft, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_session.filePath(QStringLiteral("process.md"))));
    });

    m_interviewMenu = new QMenu(QStringLiteral("Interview"), this);
    QAction *claude = m_interviewMenu->addAction(
        SymbolIcon::icon(QStringLiteral("brain.head.profile.fill")), QStringLiteral("Claude (Standard)"));
    connect(claude, &QAction::triggered, this, [this] { startInterview(InterviewTool::claude); });
    QAction *gemini = m_interviewMenu->addAction(
        SymbolIcon::icon(QStringLiteral("sparkles")), QStringLiteral("Gemini (Fast && Free)"));
    connect(gemini, &QAction::triggered, this, [this] { startInterview(InterviewTool::gemini); });
    m_interviewButton = new QToolButton(toolbar);
    m_interviewButton->setText(QStringLiteral("Interview"));
    m_interviewButton->setIcon(SymbolIcon::icon(QStringLiteral("bubble.left.and.text.bubble.right")));
    m_interviewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_interviewButton->setToolTip(QStringLiteral("Start an AI interview using this workflow draft."));
    m_interviewButton->setMenu(m_interviewMenu);
    m_interviewButton->setPopupMode(QToolButton::InstantPopup);
    ButtonShortcut::attach(m_interviewButton, QKeySequence(Qt::CTRL | Qt::Key_I));
    toolbar->addWidget(m_interviewButton);

    m_moreMenu = new QMenu(QStringLiteral("More"), this);
    m_moreMenu->setToolTipsVisible(true);
    QAction *reveal
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Files"));
    reveal->setToolTip(QStringLiteral("Reveal this workflow session in Files."));
    connect(reveal, &QAction::triggered, this, [this] { FolderReveal::reveal(m_session.folder); });
    QAction *rename
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename"));
    rename->setToolTip(QStringLiteral("Rename this workflow session."));
    connect(rename, &QAction::triggered, this, &SessionDetailView::presentRename);
    QAction *remove
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete"));
    remove->setToolTip(QStringLiteral("Delete this workflow session and generated files."));
    connect(remove, &QAction::triggered, this, &SessionDetailView::presentDelete);
    auto *more = new QToolButton(toolbar);
    more->setText(QStringLiteral("More"));
    more->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more->setToolTip(QStringLiteral("More workflow actions, including Files, rename, and delete."));
    more->setMenu(m_moreMenu);
    more->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(more);
    layout->addWidget(toolbar);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    LibraryStyle::title3(m_title);
    m_idLine = new QLabel(this);
    m_idLine->setTextFormat(Qt::PlainText);
    m_idLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::monospacedCaption(m_idLine);
    LibraryStyle::setTone(m_idLine, LibraryStyle::Tone::secondary);
    m_created = new QLabel(this);
    LibraryStyle::caption(m_created);
    LibraryStyle::setTone(m_created, LibraryStyle::Tone::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_idLine);
    texts->addWidget(m_created);
    header->addLayout(texts);
    header->addStretch(1);
    m_badge = new QLabel(this);
    m_badge->setTextFormat(Qt::PlainText);
    LibraryStyle::callout(m_badge);
    LibraryStyle::setTone(m_badge, LibraryStyle::Tone::green);
    m_badge->hide();
    header->addWidget(m_badge, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(LibraryStyle::divider(this));

    m_fullDiskNotice = new FullDiskNotice(this);
    layout->addWidget(m_fullDiskNotice);
    // What meta.json says may change after the screen is up: the draft's place follows it.
    connect(m_fullDiskNotice, &FullDiskNotice::recordChanged, this, &SessionDetailView::refreshDraft);
    m_draft = new QTextBrowser(this);
    m_draft->setAccessibleName(QStringLiteral("Draft"));
    m_draft->setOpenExternalLinks(true);
    m_draft->setFrameShape(QFrame::NoFrame);
    m_draft->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_draft->document()->setDocumentMargin(12);
    layout->addWidget(m_draft, 1);

    m_archive = new RecordingArchiveActions(library, this);
    toolbar->addWidget(m_archive->exportButton());
    layout->addWidget(m_archive->banner());
    for (QWidget *content : { static_cast<QWidget *>(m_draft), static_cast<QWidget *>(m_interviewButton),
             static_cast<QWidget *>(more) })
        m_archive->disableWhileTransferring(content);

    connect(m_watch, &SkillFileWatch::found, this, &SessionDetailView::presentSkillSheet);
}

QString SessionDetailView::placeholderDraft()
{
    return QStringLiteral("_No process draft yet. Stop the recording to generate one._");
}

QString SessionDetailView::cutShortDraft(const Session &session)
{
    return QStringLiteral("_This recording was cut short: Tandrel ended while it was recording, before it made "
                          "a process draft. ")
        + KeptRecordingFiles::sentence(session) + QLatin1Char('_');
}

QString SessionDetailView::unfinishedDraft(const Session &session)
{
    return QStringLiteral("_This recording was stopped, but Tandrel ended before it made a process draft. ")
        + KeptRecordingFiles::sentence(session, QStringLiteral(", up to the stop,")) + QLatin1Char('_');
}

QString SessionDetailView::diskFullDraft(const Session &session)
{
    return QStringLiteral("_This recording was cut short: the disk was full, so Tandrel stopped recording before "
                          "it made a process draft. ")
        + KeptRecordingFiles::sentence(session) + QLatin1Char('_');
}

void SessionDetailView::setSession(const Session &session)
{
    const bool newSession = !m_active || session.id != m_session.id;
    if (newSession && m_active && session.id != m_session.id) {
        // The watch belongs to the session it was started for; a skill found
        // later must not be saved with the next session as its origin.
        m_watch->stop();
    }
    m_session = session;
    m_active = true;
    m_archive->setSession(session);
    if (newSession)
        reload();
    refreshHeader();
}

void SessionDetailView::leave()
{
    m_watch->stop();
    m_active = false;
}

void SessionDetailView::reload()
{
    m_fullDiskNotice->follow(m_session, m_coordinator);
    refreshDraft();
    m_installedSkillName.reset();
    if (m_pendingSheet)
        m_pendingSheet->reject();
    refreshHeader();
}

void SessionDetailView::refreshDraft()
{
    const std::optional<QString> text
        = RecordFile::readUtf8(m_session.filePath(QStringLiteral("process.md")));
    const auto cutShort = CutShortCapture::reason(m_session, m_coordinator);
    m_processDoc = text.value_or(cutShort == CutShortCapture::Reason::diskFull ? diskFullDraft(m_session)
            : cutShort == CutShortCapture::Reason::unfinished                  ? unfinishedDraft(m_session)
            : cutShort                                                         ? cutShortDraft(m_session)
                                                                               : placeholderDraft());
    m_draft->setHtml(InlineMarkdown::toHtml(m_processDoc));
    // Without process.md the draft's place says it; with one, the line above does.
    m_fullDiskNotice->setAboveContent(text.has_value());
}

void SessionDetailView::refreshHeader()
{
    m_title->setText(LibraryDisplayName::of(m_session));
    const bool named = m_session.name && !m_session.name->isEmpty();
    m_idLine->setText(m_session.id);
    m_idLine->setVisible(named);
    m_created->setText(QLocale().toString(m_session.createdAt.toLocalTime(), QLocale::ShortFormat));
    m_badge->setText(m_installedSkillName ? QStringLiteral("Installed ") + *m_installedSkillName : QString());
    m_badge->setVisible(m_installedSkillName.has_value());
}

QString SessionDetailView::headerTitle() const
{
    return m_title->text();
}

QString SessionDetailView::headerIdLine() const
{
    return m_idLine->isHidden() ? QString() : m_idLine->text();
}

QString SessionDetailView::installedBadgeText() const
{
    return m_badge->isHidden() ? QString() : m_badge->text();
}

void SessionDetailView::startInterview(InterviewTool tool)
{
    if (!m_library->startSessionInterview(m_session.id, tool))
        return;
    m_watch->start(QDir(m_session.folder).filePath(QStringLiteral("out/SKILL.md")));
}

void SessionDetailView::presentSkillSheet(const QString &path)
{
    if (m_pendingSheet)
        m_pendingSheet->reject();
    auto *sheet = new SkillInstallSheet(
        path, SkillOrigin::session(m_session.id), m_library,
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

void SessionDetailView::presentRename()
{
    const QString id = m_session.id;
    auto *sheet = new NameSheet(
        QStringLiteral("Rename Workflow"), QStringLiteral("Workflow name"), LibraryDisplayName::of(m_session),
        [this, id](const QString &name) { m_library->renameSession(id, name); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_renameSheet = sheet;
    sheet->open();
}

void SessionDetailView::presentDelete()
{
    const QString id = m_session.id;
    auto *box = new QMessageBox(QMessageBox::Warning,
        QStringLiteral("Delete ") + LibraryDisplayName::of(m_session) + QStringLiteral("?"),
        QStringLiteral("Delete ") + LibraryDisplayName::of(m_session) + QStringLiteral("?"),
        QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("This removes the session folder and generated files. If a "
                                           "project step uses this session, the step will be "
                                           "unlinked."));
    QPushButton *confirm = box->addButton(QStringLiteral("Delete Workflow"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, id] {
        if (box->clickedButton() == confirm)
            m_library->deleteSession(id);
    });
    m_deleteConfirmation = box;
    box->open();
}
