#include "UI/Skills/SkillEditorView.h"

#include "Session/DraftRecoveryStore.h"
#include "Session/LibraryModel.h"
#include "Session/OffThreadRead.h"
#include "Session/SessionStore.h"
#include "Session/SkillStore.h"
#include "Session/TandrelError.h"
#include "Session/TandrelLog.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/EntryMetadataEdits.h"
#include "UI/Skills/EntryMetadataWiring.h"
#include "UI/Skills/KeptEditsOffer.h"
#include "UI/Skills/SkillFileOperationSheet.h"
#include "UI/Skills/SkillFileRowDelegate.h"
#include "UI/Skills/SkillFileTreeModel.h"
#include "UI/Skills/SkillNewPath.h"
#include "UI/Skills/UnavailableContentView.h"
#include "UI/Skills/WrappingLayout.h"
#include "UI/Text/MnemonicText.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString skillFile = QStringLiteral("SKILL.md");

QPushButton *toolButton(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setAutoDefault(false);
    return button;
}

bool askDelete(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    QPushButton *confirm = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace

SkillEditorView::SkillEditorView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_reveal(DesktopReveal::reveal)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_notFound = new UnavailableContentView(
        QStringLiteral("Skill not found"), QStringLiteral("questionmark.folder"), QString(), m_pages);
    m_pages->addWidget(m_notFound);

    m_editor = new QWidget(m_pages);
    auto *editorLayout = new QVBoxLayout(m_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(12);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 0);
    toolbar->addStretch(1);
    m_save = new QPushButton(m_editor);
    m_save->setShortcut(QKeySequence::Save);
    m_more = toolButton(QStringLiteral("ellipsis.circle"), QStringLiteral("More"), m_editor);
    m_more->setToolTip(
        QStringLiteral("More skill actions, including publishing, Files, and extracting a prompt."));
    m_moreMenu = new QMenu(m_more);
    m_more->setMenu(m_moreMenu);
    QAction *reveal
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Reveal Folder"));
    reveal->setToolTip(QStringLiteral("Reveal this skill's entire folder in the Tandrel vault."));
    QAction *remove
        = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete Skill"));
    remove->setToolTip(QStringLiteral("Remove this skill from the vault."));
    m_publishAction = m_moreMenu->addAction(
        SymbolIcon::icon(QStringLiteral("globe")), QStringLiteral("Publish to GitHub"));
    m_publishAction->setToolTip(QStringLiteral(
        "Explicitly publish this skill package to GitHub. No automatic pull or sync is performed."));
    m_extractAction = m_moreMenu->addAction(
        SymbolIcon::icon(QStringLiteral("text.quote")), QStringLiteral("Extract Selection to Prompt"));
    m_moreMenu->setToolTipsVisible(true);
    toolbar->addWidget(m_save);
    toolbar->addWidget(m_more);
    editorLayout->addLayout(toolbar);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(12, 0, 12, 0);
    m_recoveryNotice = new DraftRecoveryNotice(QStringLiteral("skill"), m_editor);
    noticeRow->addWidget(m_recoveryNotice);
    editorLayout->addLayout(noticeRow);

    m_header = new EntryHeaderView(EntryHeaderView::MarkerStyle::capsule, m_editor);
    editorLayout->addWidget(m_header);
    editorLayout->addWidget(LibraryStyle::divider(m_editor));
    auto *scroll = new QScrollArea(m_editor);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(14);
    m_form = new EntryFieldsForm(
        QStringLiteral("Skill name"), [library] { return library->collections(); }, content);
    contentLayout->addWidget(m_form);

    // The "Skill folder" section.
    auto *folder = new QWidget(content);
    folder->setObjectName(QStringLiteral("skillFolder"));
    folder->setAttribute(Qt::WA_StyledBackground);
    folder->setStyleSheet(
        QStringLiteral("#skillFolder { background: rgba(128,128,128,0.06); border-radius: 6px; }"));
    auto *folderLayout = new QVBoxLayout(folder);
    folderLayout->setContentsMargins(10, 10, 10, 10);
    folderLayout->setSpacing(8);
    // The title and the buttons wrap onto further lines rather than widen a narrow pane.
    auto *folderHeader = new QWidget(folder);
    auto *folderHeaderLayout = new WrappingLayout(folderHeader, 6, 6);
    auto *folderTitleBox = new QWidget(folderHeader);
    auto *folderTitleLayout = new QHBoxLayout(folderTitleBox);
    folderTitleLayout->setContentsMargins(0, 0, 4, 0);
    folderTitleLayout->setSpacing(10);
    auto *folderIcon = new QLabel(folderTitleBox);
    folderIcon->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("folder"), 16));
    auto *folderTitle = new QLabel(QStringLiteral("Skill folder"), folderTitleBox);
    LibraryStyle::headline(folderTitle);
    folderTitleLayout->addWidget(folderIcon);
    folderTitleLayout->addWidget(folderTitle);
    folderHeaderLayout->addWidget(folderTitleBox);
    QPushButton *newFile
        = toolButton(QStringLiteral("doc.badge.plus"), QStringLiteral("New File"), folderHeader);
    QPushButton *newFolder
        = toolButton(QStringLiteral("folder.badge.plus"), QStringLiteral("New Folder"), folderHeader);
    m_rename = toolButton(QStringLiteral("pencil"), QStringLiteral("Rename"), folderHeader);
    m_deleteFile = toolButton(QStringLiteral("trash"), QStringLiteral("Delete"), folderHeader);
    QPushButton *revealFile
        = toolButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Reveal"), folderHeader);
    for (QPushButton *button : { newFile, newFolder, m_rename, m_deleteFile, revealFile })
        folderHeaderLayout->addWidget(button);
    folderLayout->addWidget(folderHeader);

    auto *split = new QSplitter(Qt::Horizontal, folder);
    m_fileSplit = split;
    split->setMinimumHeight(420);
    split->setChildrenCollapsible(false);
    m_tree = new QTreeView(split);
    m_treeModel = new SkillFileTreeModel(m_tree);
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(120, 120);
    m_tree->setMaximumWidth(320);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setItemDelegate(new SkillFileRowDelegate(m_tree));
    m_tree->viewport()->installEventFilter(this);
    auto *pane = new QWidget(split);
    pane->setMinimumSize(180, 300);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(8);
    auto *paneHeader = new QHBoxLayout;
    m_fileHeaderIcon = new QLabel(pane);
    m_fileHeader = new ElidedLabel(pane, Qt::ElideMiddle);
    LibraryStyle::caption(m_fileHeader);
    LibraryStyle::setTone(m_fileHeader, LibraryStyle::Tone::secondary);
    m_fileUnsaved = new QLabel(QStringLiteral("Unsaved"), pane);
    LibraryStyle::caption(m_fileUnsaved);
    LibraryStyle::setTone(m_fileUnsaved, LibraryStyle::Tone::orange);
    paneHeader->addWidget(m_fileHeaderIcon);
    paneHeader->addWidget(m_fileHeader);
    paneHeader->addStretch(1);
    paneHeader->addWidget(m_fileUnsaved);
    paneLayout->addLayout(paneHeader);
    m_filePane = new QStackedWidget(pane);
    m_folderSelected = new UnavailableContentView(
        QStringLiteral("Folder selected"), QStringLiteral("folder"), QString(), m_filePane);
    m_fileEditor = new CodeEditorView(m_filePane);
    m_fileEditor->setEditable(true);
    m_unavailablePage = new QWidget(m_filePane);
    auto *unavailableLayout = new QVBoxLayout(m_unavailablePage);
    m_unavailable = new UnavailableContentView(QStringLiteral("Preview unavailable"),
        QStringLiteral("doc.badge.ellipsis"), QString(), m_unavailablePage);
    unavailableLayout->addWidget(m_unavailable, 1);
    QPushButton *revealUnavailable = toolButton(
        QStringLiteral("arrow.up.right.square"), QStringLiteral("Reveal in Files"), m_unavailablePage);
    unavailableLayout->addWidget(revealUnavailable, 0, Qt::AlignHCenter);
    unavailableLayout->addStretch(1);
    m_filePane->addWidget(m_fileEditor);
    m_filePane->addWidget(m_folderSelected);
    m_filePane->addWidget(m_unavailablePage);
    paneLayout->addWidget(m_filePane, 1);
    split->addWidget(m_tree);
    split->addWidget(pane);
    split->setSizes({ 230, 500 });
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    folderLayout->addWidget(split, 1);
    contentLayout->addWidget(folder);

    m_origin = new QWidget(content);
    m_originLayout = new QVBoxLayout(m_origin);
    m_originLayout->setContentsMargins(0, 0, 0, 0);
    m_originLayout->setSpacing(4);
    contentLayout->addWidget(m_origin);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    editorLayout->addWidget(scroll, 1);
    m_pages->addWidget(m_editor);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::restoreRequested, this, &SkillEditorView::restoreRecovery);
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::discardRequested, this, &SkillEditorView::discardRecovery);
    connect(reveal, &QAction::triggered, this, &SkillEditorView::revealFolder);
    connect(remove, &QAction::triggered, this, &SkillEditorView::deleteSkill);
    connect(m_publishAction, &QAction::triggered, this, &SkillEditorView::publish);
    connect(m_extractAction, &QAction::triggered, this, &SkillEditorView::extractSelectionToPrompt);
    connect(newFile, &QPushButton::clicked, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::newFile); });
    connect(newFolder, &QPushButton::clicked, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::newFolder); });
    connect(m_rename, &QPushButton::clicked, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::rename); });
    connect(m_deleteFile, &QPushButton::clicked, this, &SkillEditorView::requestFileDelete);
    connect(revealFile, &QPushButton::clicked, this, &SkillEditorView::revealSelectedFile);
    connect(revealUnavailable, &QPushButton::clicked, this, &SkillEditorView::revealSelectedFile);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (m_syncingTree || !current.isValid())
                return;
            requestFile(current.data(SkillFileTreeModel::relativePathRole).toString());
        });
    connect(m_tree, &QTreeView::customContextMenuRequested, this, [this](const QPoint &position) {
        const SkillFileEntry *entry = m_treeModel->entryAt(m_tree->indexAt(position));
        if (!entry)
            return;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QString location = entry->url;
        menu->addAction(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
            QStringLiteral("Reveal in Files"), this, [this, location] {
                if (m_reveal)
                    m_reveal(location);
            });
        menu->popup(m_tree->viewport()->mapToGlobal(position));
    });
    connect(m_fileEditor, &CodeEditorView::textEdited, this, &SkillEditorView::editorTextEdited);
    connect(m_fileEditor, &CodeEditorView::selectedTextChanged, this, [this](const QString &text) {
        m_selectedText = text;
        refresh();
    });
    wireEntryMetadata<Skill>(this, m_form, m_header, [this](auto change) { changeDraft(change); });
    connect(library, &LibraryModel::skillsChanged, this, &SkillEditorView::libraryReloaded);
    refresh();
}

SkillEditorView::~SkillEditorView()
{
    unregisterGuard();
}

// --- Loading and following the selection ---

void SkillEditorView::openSkill(const QString &slug, const std::optional<QString> &focusPath)
{
    if (!m_loaded || slug != m_slug) {
        const bool first = !m_loaded;
        m_slug = slug;
        m_focusPath = focusPath;
        m_loaded = true;
        const bool hasEdits = m_dirty || m_fileDirty;
        if (first || !hasEdits || m_lastLoadedSlug.isEmpty()) {
            load();
            return;
        }
        // The draft's own skill again: its edits stay.
        if (slug == m_lastLoadedSlug) {
            handleFocus(focusPath);
            return;
        }
        // The selection moved without the guard (it is registered only while shown).
        if (settleEdits())
            load();
        else
            m_library->navigate(LibrarySelection::skill(m_lastLoadedSlug));
        return;
    }
    const std::optional<QString> previous = m_focusPath;
    m_focusPath = focusPath;
    if (previous != focusPath)
        handleFocus(focusPath);
}

void SkillEditorView::handleFocus(const std::optional<QString> &focusPath)
{
    if (!focusPath || focusPath->isEmpty() || *focusPath == m_selectedRelativePath)
        return;
    requestFile(*focusPath);
}

void SkillEditorView::load()
{
    m_draft = m_library->skill(m_slug);
    m_form->setCollectionDraft(m_draft ? m_draft->metadata.collection.value_or(QString()) : QString());
    m_dirty = false;
    m_fileDirty = false;
    m_saveError.reset();
    m_lastLoadedSlug = m_slug;
    m_selectedRelativePath = m_focusPath.value_or(skillFile);
    m_fileDraft.clear();
    m_fileError.reset();
    m_selectedText.clear();
    if (m_focusPath && *m_focusPath != skillFile)
        selectFile(*m_focusPath);
    offerRecovery();
    showDraft();
}

// --- Edits kept at an end that could not ask ---

namespace {

// The copy holds nothing the stored skill lacks: the user's fields and text are the same.
bool sameAsStored(const SkillDraftRecovery &recovery, const Skill &stored)
{
    return !recovery.file && recovery.skill.body == stored.body
        && EntryMetadataEdits::sameUserFields(recovery.skill.metadata, stored.metadata);
}

} // namespace

void SkillEditorView::offerRecovery()
{
    KeptEditsOffer::offer(m_draft, m_recovery, m_recoveryNotice, &DraftRecoveryStore::skill, &sameAsStored,
        &DraftRecoveryStore::forgetSkill);
}

void SkillEditorView::forgetRecovery()
{
    KeptEditsOffer::forget(m_draft, m_recovery, m_recoveryNotice, &DraftRecoveryStore::forgetSkill);
}

PendingSaveAttempt SkillEditorView::keepEditsForLater()
{
    if (!m_draft || (!m_dirty && !m_fileDirty))
        return PendingSaveAttempt::clear();
    SkillDraftRecovery recovery;
    recovery.recoveredAt = QDateTime::currentDateTimeUtc();
    recovery.skill = *m_draft;
    recovery.skillEdited = m_dirty;
    if (m_fileDirty && m_selectedRelativePath != skillFile)
        recovery.file = SkillDraftRecovery::FileDraft { m_selectedRelativePath, m_fileDraft };
    try {
        DraftRecoveryStore::keepSkill(recovery);
    } catch (const TandrelError &error) {
        TandrelLog::line(error.description());
        return PendingSaveAttempt::failed(QString(), false);
    }
    return PendingSaveAttempt::failed(QString(), true);
}

void SkillEditorView::restoreRecovery()
{
    if (!m_recovery || !m_draft)
        return;
    const SkillDraftRecovery recovery = *m_recovery;
    if (recovery.file) {
        selectFile(recovery.file->relativePath);
        if (!m_fileError) {
            m_fileDraft = recovery.file->text;
            m_fileDirty = true;
        }
    }
    if (recovery.skillEdited) {
        // The store's own fields stay as stored; the user's fields and text come back.
        const SkillMetadata &kept = recovery.skill.metadata;
        m_draft->metadata.name = kept.name;
        m_draft->metadata.description = kept.description;
        m_draft->metadata.collection = kept.collection;
        m_draft->metadata.tags = kept.tags;
        m_draft->metadata.isFavourite = kept.isFavourite;
        m_draft->body = recovery.skill.body;
        m_dirty = true;
        m_form->setCollectionDraft(m_draft->metadata.collection.value_or(QString()));
    }
    // The edits now live in the editor, where the usual questions guard them.
    forgetRecovery();
    showDraft();
}

void SkillEditorView::discardRecovery()
{
    forgetRecovery();
}

void SkillEditorView::showDraft()
{
    if (m_draft) {
        m_header->setEntry(EntryFields::of(m_draft->metadata));
        m_form->setEntry(EntryFields::of(m_draft->metadata));
        const SkillMetadata &metadata = m_draft->metadata;
        std::optional<QString> bundle;
        if (metadata.bundle && metadata.bundleSubSlug)
            bundle = *metadata.bundle + QStringLiteral("/") + *metadata.bundleSubSlug;
        std::optional<QString> published;
        if (metadata.githubPublication)
            published = metadata.githubPublication->repoURL;
        m_header->setSkillLabels(bundle, published);
        rebuildOrigin();
    }
    m_pages->setCurrentWidget(m_draft ? m_editor : static_cast<QWidget *>(m_notFound));
    refreshTree();
    refreshFilePane();
    refresh();
}

void SkillEditorView::libraryReloaded()
{
    if (!m_loaded || !m_draft)
        return;
    // A clean draft follows the library (a favourite set from the list, say),
    // so its next save never writes an older copy back.
    if (!m_dirty) {
        const std::optional<Skill> current = m_library->skill(m_draft->metadata.slug);
        if (current && *current != *m_draft) {
            m_draft = current;
            if (m_selectedRelativePath == skillFile)
                m_fileEditor->setText(m_draft->body);
            m_header->setEntry(EntryFields::of(m_draft->metadata));
            m_form->setEntry(EntryFields::of(m_draft->metadata));
            refresh();
        }
    }
}

void SkillEditorView::takeStoredPackageFields()
{
    if (!m_draft)
        return;
    const std::optional<Skill> stored = m_library->skill(m_draft->metadata.slug);
    if (!stored)
        return;
    if (!m_dirty) {
        m_draft = stored;
        return;
    }
    // The draft's own edits stay; only what the store computed from the folder is taken.
    m_draft->metadata.contentHash = stored->metadata.contentHash;
    m_draft->metadata.packageHash = stored->metadata.packageHash;
    m_draft->metadata.updatedAt = stored->metadata.updatedAt;
    m_draft->metadata.isPackageRoot = stored->metadata.isPackageRoot;
}

// --- Draft edits ---

template <typename Change> void SkillEditorView::changeDraft(Change change)
{
    if (!m_draft)
        return;
    change(*m_draft);
    markDirty();
}

void SkillEditorView::markDirty()
{
    m_dirty = true;
    m_header->setEntry(EntryFields::of(m_draft->metadata));
    m_form->setEntry(EntryFields::of(m_draft->metadata));
    refresh();
}

void SkillEditorView::editorTextEdited(const QString &text)
{
    if (m_selectedRelativePath == skillFile) {
        changeDraft([&](Skill &draft) { draft.body = text; });
        return;
    }
    m_fileDraft = text;
    m_fileDirty = true;
    refresh();
    refreshFilePane();
}

// --- Files ---

QList<SkillFileEntry> SkillEditorView::entries() const
{
    return m_draft ? SkillStore::listSkillFiles(m_draft->metadata.slug) : QList<SkillFileEntry>();
}

std::optional<SkillFileEntry> SkillEditorView::selectedEntry(const QList<SkillFileEntry> &entries) const
{
    for (const SkillFileEntry &entry : entries) {
        if (entry.relativePath == m_selectedRelativePath)
            return entry;
    }
    return std::nullopt;
}

void SkillEditorView::requestFile(const QString &relativePath)
{
    if (relativePath == m_selectedRelativePath) {
        refreshTree();
        return;
    }
    if (m_fileDirty && !settleFileEdits()) {
        refreshTree(); // the list shows the file that keeps its edits
        return;
    }
    selectFile(relativePath);
}

bool SkillEditorView::settleFileEdits()
{
    if (!m_fileDirty)
        return true;
    const UnsavedChangesQuestion::Question question { QStringLiteral("You have unsaved file changes"),
        QString(),
        { QStringLiteral("Save & Switch"), QStringLiteral("Discard Changes"),
            QStringLiteral("Stay on this file") } };
    switch (UnsavedChangesQuestion::ask(this, question, m_questionRunner)) {
    case 0:
        // A failed write keeps the file and its edits where they are.
        return save();
    case 1:
        m_fileDirty = false;
        refresh();
        return true;
    default:
        return false;
    }
}

void SkillEditorView::selectFile(const QString &relativePath)
{
    m_selectedRelativePath = relativePath;
    m_selectedText.clear();
    m_fileDirty = false;
    m_fileError.reset();
    if (relativePath == skillFile) {
        m_fileDraft.clear();
    } else if (m_draft) {
        const std::optional<SkillFileEntry> entry = selectedEntry(entries());
        if (entry && entry->isDirectory) {
            m_fileDraft.clear();
        } else {
            try {
                m_fileDraft = SkillStore::readTextFile(m_draft->metadata.slug, relativePath);
            } catch (const TandrelError &error) {
                m_fileDraft.clear();
                m_fileError = error.description();
            }
        }
    }
    refreshTree();
    refreshFilePane();
    refresh();
}

void SkillEditorView::refreshTree()
{
    m_syncingTree = true;
    QStringList open;
    const std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_treeModel->rowCount(parent); ++row) {
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            if (m_tree->isExpanded(index))
                open.append(index.data(SkillFileTreeModel::relativePathRole).toString());
            collect(index);
        }
    };
    collect({});
    if (m_draft)
        m_treeModel->load(m_draft->metadata.slug);
    else
        m_treeModel->setNodes({});
    for (const QString &path : open)
        m_tree->setExpanded(m_treeModel->indexOf(path), true);
    const QModelIndex selected = m_treeModel->indexOf(m_selectedRelativePath);
    if (selected.isValid()) {
        m_tree->setCurrentIndex(selected);
        m_tree->scrollTo(selected);
    } else {
        m_tree->selectionModel()->clearSelection();
    }
    m_syncingTree = false;
}

void SkillEditorView::refreshFilePane()
{
    const std::optional<SkillFileEntry> entry = selectedEntry(entries());
    const bool isFolder = entry && entry->isDirectory;
    m_fileHeader->setFullText(m_selectedRelativePath);
    m_fileHeaderIcon->setPixmap(
        LibraryStyle::symbolPixmap(isFolder ? QStringLiteral("folder") : QStringLiteral("doc.text"), 12));
    m_fileUnsaved->setVisible(m_selectedRelativePath != skillFile && m_fileDirty);
    if (isFolder) {
        m_filePane->setCurrentWidget(m_folderSelected);
        return;
    }
    if (m_selectedRelativePath == skillFile && m_draft && m_draft->bodyUnavailable) {
        m_unavailable->setDescription(*m_draft->bodyUnavailable);
        m_filePane->setCurrentWidget(m_unavailablePage);
        return;
    }
    if (m_selectedRelativePath == skillFile) {
        m_fileEditor->setLanguage(SkillFileLanguage::markdown);
        m_fileEditor->setText(m_draft ? m_draft->body : QString());
        m_filePane->setCurrentWidget(m_fileEditor);
        return;
    }
    if (m_fileError) {
        m_unavailable->setDescription(*m_fileError);
        m_filePane->setCurrentWidget(m_unavailablePage);
        return;
    }
    m_fileEditor->setLanguage(SkillFileLanguages::infer(m_selectedRelativePath));
    m_fileEditor->setText(m_fileDraft);
    m_filePane->setCurrentWidget(m_fileEditor);
}

QString SkillEditorView::filePaneState() const
{
    if (m_filePane->currentWidget() == m_folderSelected)
        return QStringLiteral("folder");
    if (m_filePane->currentWidget() == m_unavailablePage)
        return QStringLiteral("unavailable");
    return QStringLiteral("editor");
}

QString SkillEditorView::filePaneHeader() const
{
    return m_fileHeader->fullText();
}

bool SkillEditorView::fileUnsavedShown() const
{
    return !m_fileUnsaved->isHidden();
}

QString SkillEditorView::defaultNewPath(const QString &fileName) const
{
    return SkillNewPath::defaultNewPath(fileName, m_selectedRelativePath, entries());
}

void SkillEditorView::beginFileOperation(SkillFileOperation::Kind kind)
{
    if (!m_draft)
        return;
    if (kind == SkillFileOperation::Kind::rename && m_selectedRelativePath == skillFile)
        return;
    // The operation selects its result: edits of the selected file are settled first.
    if (!settleFileEdits())
        return;
    const SkillFileOperation operation = kind == SkillFileOperation::Kind::newFile
        ? SkillFileOperation::newFile(defaultNewPath(QStringLiteral("notes.md")))
        : kind == SkillFileOperation::Kind::newFolder
        ? SkillFileOperation::newFolder(defaultNewPath(QStringLiteral("references")))
        : SkillFileOperation::rename(m_selectedRelativePath);
    auto *sheet = new SkillFileOperationSheet(
        operation, [this, operation](const QString &value) { performFileOperation(operation, value); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_operationSheet = sheet;
    sheet->open();
}

void SkillEditorView::performFileOperation(const SkillFileOperation &operation, const QString &value)
{
    if (!m_draft)
        return;
    const QString slug = m_draft->metadata.slug;
    QString selection;
    try {
        switch (operation.kind) {
        // Each ends by hashing the package again: off the GUI thread.
        case SkillFileOperation::Kind::newFile:
            OffThreadRead::run([slug, value] { SkillStore::createFile(slug, value, QString()); });
            break;
        case SkillFileOperation::Kind::newFolder:
            OffThreadRead::run([slug, value] { SkillStore::createFolder(slug, value); });
            break;
        case SkillFileOperation::Kind::rename:
            OffThreadRead::run(
                [slug, from = operation.path, value] { SkillStore::renameEntry(slug, from, value); });
            break;
        }
        selection = SkillStore::normalizeRelativePath(value);
    } catch (const TandrelError &error) {
        fail(error.description());
        return;
    }
    selectFile(selection);
    m_library->reloadSkills();
    takeStoredPackageFields();
    m_saveError.reset();
    showDraft();
}

void SkillEditorView::requestFileDelete()
{
    if (!m_draft || m_selectedRelativePath == skillFile)
        return;
    if (!settleFileEdits())
        return;
    const QString path = m_selectedRelativePath;
    const QString title = QStringLiteral("Delete ") + path + QStringLiteral("?");
    const QString message
        = QStringLiteral("This removes the selected file or folder from the Tandrel skill vault.");
    const bool confirmed
        = m_confirmDelete ? m_confirmDelete(title, message) : askDelete(this, title, message);
    if (confirmed && m_draft)
        performFileDelete(path);
}

void SkillEditorView::performFileDelete(const QString &relativePath)
{
    if (!m_draft)
        return;
    const QString slug = m_draft->metadata.slug;
    try {
        OffThreadRead::run([slug, relativePath] { SkillStore::deleteEntry(slug, relativePath); });
    } catch (const TandrelError &error) {
        fail(error.description());
        return;
    }
    m_library->reloadSkills();
    takeStoredPackageFields();
    selectFile(skillFile);
    // An older failure no longer describes the package.
    m_saveError.reset();
    showDraft();
}

void SkillEditorView::revealSelectedFile()
{
    if (!m_draft || !m_reveal)
        return;
    QString path;
    try {
        path = SkillStore::normalizeRelativePath(m_selectedRelativePath);
    } catch (const TandrelError &) {
        return;
    }
    m_reveal(QDir(SkillStore::skillsRoot()).filePath(m_draft->metadata.slug + QLatin1Char('/') + path));
}

void SkillEditorView::revealFolder()
{
    if (m_draft && m_reveal)
        m_reveal(QDir(SkillStore::skillsRoot()).filePath(m_draft->metadata.slug));
}

// --- Saving and leaving ---

void SkillEditorView::fail(const QString &message)
{
    m_saveError = message;
    refresh();
}

bool SkillEditorView::save()
{
    if (!m_draft)
        return true;
    const QString slug = m_draft->metadata.slug;
    // The store hashes the whole package on a worker; meanwhile the window
    // paints "Saving..." and answers, and "Saved" shows once it is done.
    m_saving = true;
    refresh();
    const struct SavingEnds
    {
        SkillEditorView *view;
        ~SavingEnds()
        {
            view->m_saving = false;
            view->refresh();
        }
    } savingEnds { this };
    if (m_dirty) {
        if (!m_library->saveSkill(*m_draft, false)) {
            fail(m_library->lastErrorText());
            return false;
        }
        m_dirty = false;
        if (const std::optional<Skill> stored = m_library->skill(slug))
            m_draft = stored;
    }
    if (m_fileDirty && m_selectedRelativePath != skillFile) {
        try {
            OffThreadRead::run([slug, path = m_selectedRelativePath, text = m_fileDraft] {
                SkillStore::writeTextFile(slug, path, text);
            });
        } catch (const TandrelError &error) {
            fail(error.description());
            return false;
        }
        m_library->reloadSkills();
        if (const std::optional<Skill> stored = m_library->skill(slug))
            m_draft = stored;
        m_fileDirty = false;
    }
    m_saveError.reset();
    // A copy kept from these very edits (a logout that was then cancelled) is
    // stale now; one still offered waits for the user's choice.
    if (!m_recovery)
        forgetRecovery();
    showDraft();
    return true;
}

bool SkillEditorView::settleEdits()
{
    if ((!m_dirty && !m_fileDirty) || !m_draft)
        return true;
    // Deleted meanwhile (from the list's menu): nothing to save it into. The
    // folder tells, not the index, which may only be unreadable.
    if (!QFileInfo(SkillStore::skillFolder(m_draft->metadata.slug)).isDir()) {
        m_dirty = false;
        m_fileDirty = false;
        refresh();
        return true;
    }
    const QString name = m_draft->metadata.name.isEmpty() ? m_draft->metadata.slug : m_draft->metadata.name;
    const UnsavedChangesQuestion::Question question { QStringLiteral("You have unsaved changes"),
        QStringLiteral("Changes to ") + name + QStringLiteral(" haven't been saved yet."),
        { QStringLiteral("Save & Continue"), QStringLiteral("Discard Changes"),
            QStringLiteral("Stay on this skill") } };
    switch (UnsavedChangesQuestion::ask(this, question, m_questionRunner)) {
    case 0:
        return save();
    case 1:
        // The stored skill comes back, so a return to it shows no dropped edits.
        m_focusPath.reset();
        load();
        return true;
    default:
        return false;
    }
}

void SkillEditorView::deleteSkill()
{
    if (!m_draft)
        return;
    // The edits go with the skill; the guard must not ask about them on the way out.
    const bool wasDirty = m_dirty;
    const bool wasFileDirty = m_fileDirty;
    m_dirty = false;
    m_fileDirty = false;
    if (!m_library->deleteSkill(m_draft->metadata.slug)) {
        m_dirty = wasDirty;
        m_fileDirty = wasFileDirty;
    }
    refresh();
}

void SkillEditorView::setPublishSheetFactory(PublishSheetFactory factory)
{
    m_publishFactory = std::move(factory);
    refresh();
}

void SkillEditorView::publish()
{
    if (!m_draft || !m_publishFactory)
        return;
    if ((m_dirty || m_fileDirty) && !save())
        return;
    const QString slug = m_draft->metadata.slug;
    QDialog *sheet = m_publishFactory(
        *m_draft,
        [this, slug] {
            m_library->reloadSkills();
            if (m_draft && m_draft->metadata.slug == slug)
                takeStoredPackageFields();
            showDraft();
        },
        this);
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_publishSheet = sheet;
    sheet->open();
}

void SkillEditorView::extractSelectionToPrompt()
{
    if (!m_draft)
        return;
    const QString body = m_selectedText.trimmed();
    if (body.isEmpty())
        return;
    const Skill source = *m_draft;
    const QString path = m_selectedRelativePath;
    if ((m_dirty || m_fileDirty) && !save())
        return;
    const QString name = (source.metadata.name.isEmpty() ? source.metadata.slug : source.metadata.name)
        + QStringLiteral(" Prompt");
    m_library->createPrompt(name, body, source.metadata.slug, path);
}

// --- Presentation ---

void SkillEditorView::refresh()
{
    const bool unsaved = m_dirty || m_fileDirty;
    m_save->setText(m_saving ? QStringLiteral("Saving...")
            : unsaved        ? QStringLiteral("Save")
                             : QStringLiteral("Saved"));
    m_save->setIcon(
        SymbolIcon::icon(unsaved ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("checkmark.seal")));
    m_save->setEnabled(unsaved && !m_saving);
    m_header->setUnsaved(unsaved);
    m_header->setSaveError(m_saveError);
    const bool published = m_draft && m_draft->metadata.githubPublication;
    m_publishAction->setText(
        published ? QStringLiteral("Publish Update") : QStringLiteral("Publish to GitHub"));
    m_publishAction->setEnabled(static_cast<bool>(m_publishFactory));
    m_extractAction->setEnabled(!m_selectedText.trimmed().isEmpty());
    m_rename->setEnabled(m_selectedRelativePath != skillFile);
    m_deleteFile->setEnabled(m_selectedRelativePath != skillFile);
    m_fileUnsaved->setVisible(m_selectedRelativePath != skillFile && m_fileDirty);
}

void SkillEditorView::rebuildOrigin()
{
    while (QLayoutItem *item = m_originLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const SkillMetadata &metadata = m_draft->metadata;
    m_origin->setVisible(metadata.originSessionId || metadata.originProjectId);
    if (m_origin->isHidden())
        return;
    auto *heading = new QLabel(QStringLiteral("Origin"), m_origin);
    LibraryStyle::caption(heading);
    LibraryStyle::setTone(heading, LibraryStyle::Tone::secondary);
    m_originLayout->addWidget(heading);
    const auto link = [this](const QString &text, const LibrarySelection &target) {
        auto *button = new QPushButton(MnemonicText::literal(text), m_origin);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; }"));
        connect(button, &QPushButton::clicked, this, [this, target] { m_library->navigate(target); });
        m_originLayout->addWidget(button, 0, Qt::AlignLeft);
    };
    if (metadata.originProjectId) {
        if (const std::optional<Project> project = m_library->project(*metadata.originProjectId))
            link(QStringLiteral("Project: ") + (project->name.isEmpty() ? project->id : project->name),
                LibrarySelection::project(*metadata.originProjectId));
    }
    if (metadata.originSessionId) {
        const QString &id = *metadata.originSessionId;
        bool known = false;
        for (const Session &session : m_library->sessions())
            known = known || session.id == id;
        if (!known && !id.isEmpty() && !id.contains(QLatin1Char('/')))
            known = QFileInfo(QDir(SessionStore::sessionsRoot()).filePath(id)).isDir();
        if (known) {
            const Session session = m_library->session(id);
            link(QStringLiteral("Session: ")
                    + (session.name && !session.name->isEmpty() ? *session.name : session.id),
                LibrarySelection::session(id));
        }
    }
}

QStringList SkillEditorView::originLinks() const
{
    QStringList texts;
    if (m_origin->isHidden())
        return texts;
    for (int index = 0; index < m_originLayout->count(); ++index) {
        if (auto *button = qobject_cast<QPushButton *>(m_originLayout->itemAt(index)->widget()))
            texts.append(button->text());
        else if (auto *label = qobject_cast<QLabel *>(m_originLayout->itemAt(index)->widget()))
            texts.append(label->text());
    }
    return texts;
}

bool SkillEditorView::showsNotFound() const
{
    return m_pages->currentWidget() == m_notFound;
}

// --- The file list's reveal symbols ---

bool SkillEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_tree->indexAt(point);
        const SkillFileEntry *entry = m_treeModel->entryAt(index);
        if (!entry || !SkillFileRowDelegate::revealRect(m_tree->visualRect(index)).contains(point))
            return false;
        // The symbol reveals its own row's entry, whatever the selection.
        if (event->type() == QEvent::MouseButtonRelease && m_reveal)
            m_reveal(entry->url);
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_tree->indexAt(help->pos());
        if (index.isValid()
            && SkillFileRowDelegate::revealRect(m_tree->visualRect(index)).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Reveal in Files."), m_tree->viewport());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Pending-save registration ---

void SkillEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrow pane puts the file list above the file rather than squeeze both side by side.
    const Qt::Orientation orientation = width() >= 500 ? Qt::Horizontal : Qt::Vertical;
    if (m_fileSplit->orientation() != orientation) {
        m_fileSplit->setOrientation(orientation);
        m_fileSplit->setMinimumHeight(orientation == Qt::Horizontal ? 420 : 560);
        m_tree->setMaximumWidth(orientation == Qt::Horizontal ? 320 : QWIDGETSIZE_MAX);
        m_tree->setMaximumHeight(orientation == Qt::Horizontal ? QWIDGETSIZE_MAX : 200);
    }
}

void SkillEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    registerGuard();
}

void SkillEditorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden with its whole window (during a capture, say) the edits are still
    // there: they stay guarded, so a signal or logout keeps them.
    if (window()->isVisible())
        unregisterGuard();
}

void SkillEditorView::registerGuard()
{
    unregisterGuard();
    m_guard = m_library->pendingSaveCoordinator().registerDocumentEditor([this] { return settleEdits(); },
        [this](const std::optional<LibrarySelection> &destination) {
            if (!m_draft || !destination)
                return false;
            const LibrarySelection::Case kind = destination->kind();
            return (kind == LibrarySelection::Case::skill || kind == LibrarySelection::Case::skillFile)
                && destination->id() == m_draft->metadata.slug;
        },
        [this] { return keepEditsForLater(); });
}

void SkillEditorView::unregisterGuard()
{
    if (m_guard.isNull())
        return;
    m_library->pendingSaveCoordinator().unregister(m_guard);
    m_guard = QUuid();
}
