#include "UI/Skills/SkillEditorView.h"

#include "Core/OffThreadRead.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/DraftRecoveryStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "UI/Access/QuietFocus.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ButtonShortcut.h"
#include "UI/Skills/DeleteQuestion.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/EntryEditorFrame.h"
#include "UI/Skills/EntryEditorGuard.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/EntryMetadataEdits.h"
#include "UI/Skills/EntryMetadataWiring.h"
#include "UI/Skills/EntrySaveStatus.h"
#include "UI/Skills/KeptEditsOffer.h"
#include "UI/Skills/SkillFileOperations.h"
#include "UI/Skills/SkillFilePane.h"
#include "UI/Skills/SkillFileTreeModel.h"
#include "UI/Skills/SkillFileTreeView.h"
#include "UI/Skills/SkillFolderSection.h"
#include "UI/Skills/SkillNewPath.h"
#include "UI/Skills/SkillOriginLinks.h"
#include "UI/Skills/SymbolButton.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QString skillFile = QStringLiteral("SKILL.md");

} // namespace

SkillEditorView::SkillEditorView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_reveal(DesktopReveal::reveal)
{
    QAction *reveal = nullptr;
    QAction *remove = nullptr;
    const EntryEditorFrame::Look look { QStringLiteral("Skill not found"), QStringLiteral("skill"),
        EntryHeaderView::MarkerStyle::capsule, QStringLiteral("Skill name"),
        [library] { return library->collections(); }, true };
    m_frame = new EntryEditorFrame(
        look,
        [&](QWidget *page) {
            m_save = new QPushButton(page);
            ButtonShortcut::attach(m_save, QKeySequence::Save);
            m_more = SymbolButton::create(QStringLiteral("ellipsis.circle"), QStringLiteral("More"), page);
            m_more->setToolTip(
                QStringLiteral("More skill actions, including publishing, Files, and extracting a prompt."));
            m_moreMenu = new QMenu(m_more);
            m_more->setMenu(m_moreMenu);
            reveal = m_moreMenu->addAction(
                SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Reveal Folder"));
            reveal->setToolTip(QStringLiteral("Reveal this skill's entire folder in the Tandrel vault."));
            remove = m_moreMenu->addAction(
                SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete Skill"));
            remove->setToolTip(QStringLiteral("Remove this skill from the vault."));
            m_publishAction = m_moreMenu->addAction(
                SymbolIcon::icon(QStringLiteral("globe")), QStringLiteral("Publish to GitHub"));
            m_publishAction->setToolTip(QStringLiteral(
                "Explicitly publish this skill package to GitHub. No automatic pull or sync is performed."));
            m_extractAction = m_moreMenu->addAction(SymbolIcon::icon(QStringLiteral("text.quote")),
                QStringLiteral("Extract Selection to Prompt"));
            m_moreMenu->setToolTipsVisible(true);
            return QList<QPushButton *> { m_save, m_more };
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_recoveryNotice = m_frame->recoveryNotice();
    m_header = m_frame->header();
    m_form = m_frame->form();
    m_folder = new SkillFolderSection(m_frame->content());
    m_frame->addContent(m_folder);
    m_origin = new SkillOriginLinks(library, m_frame->content());
    m_frame->addContent(m_origin);
    m_frame->addContentStretch();

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::restoreRequested, this, &SkillEditorView::restoreRecovery);
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::discardRequested, this, &SkillEditorView::discardRecovery);
    connect(reveal, &QAction::triggered, this, &SkillEditorView::revealFolder);
    connect(remove, &QAction::triggered, this, &SkillEditorView::deleteSkill);
    connect(m_publishAction, &QAction::triggered, this, &SkillEditorView::publish);
    connect(m_extractAction, &QAction::triggered, this, &SkillEditorView::extractSelectionToPrompt);
    connect(m_folder, &SkillFolderSection::newFileRequested, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::newFile); });
    connect(m_folder, &SkillFolderSection::newFolderRequested, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::newFolder); });
    connect(m_folder, &SkillFolderSection::renameRequested, this,
        [this] { beginFileOperation(SkillFileOperation::Kind::rename); });
    connect(m_folder, &SkillFolderSection::deleteRequested, this, &SkillEditorView::requestFileDelete);
    connect(m_folder, &SkillFolderSection::revealRequested, this, &SkillEditorView::revealSelectedFile);
    SkillFileTreeView *tree = m_folder->tree();
    connect(tree, &SkillFileTreeView::fileRequested, this, &SkillEditorView::requestFile);
    connect(tree, &SkillFileTreeView::revealRequested, this, [this](const QString &location) {
        if (m_reveal)
            m_reveal(location);
    });
    SkillFilePane *pane = m_folder->pane();
    connect(pane, &SkillFilePane::revealRequested, this, &SkillEditorView::revealSelectedFile);
    connect(pane, &SkillFilePane::textEdited, this, &SkillEditorView::editorTextEdited);
    connect(pane, &SkillFilePane::selectedTextChanged, this, [this](const QString &text) {
        m_selectedText = text;
        refresh();
    });
    m_fileOperations = new SkillFileOperations(this);
    connect(
        m_fileOperations, &SkillFileOperations::pathEntered, this, &SkillEditorView::performFileOperation);
    connect(m_fileOperations, &SkillFileOperations::failed, this, &SkillEditorView::fail);
    connect(m_fileOperations, &SkillFileOperations::applied, this, [this](const QString &selection) {
        selectFile(selection);
        packageChanged();
    });
    connect(m_fileOperations, &SkillFileOperations::removed, this, [this] {
        m_library->reloadSkills();
        takeStoredPackageFields();
        selectFile(skillFile);
        // An older failure no longer describes the package.
        m_saveError.reset();
        showDraft();
    });
    wireEntryMetadata<Skill>(this, m_form, m_header, [this](auto change) { changeDraft(change); });
    m_guard = new EntryEditorGuard(
        library, this, [this] { return settleEdits(); },
        [this](const std::optional<LibrarySelection> &destination) {
            if (!m_draft || !destination)
                return false;
            const LibrarySelection::Case kind = destination->kind();
            return (kind == LibrarySelection::Case::skill || kind == LibrarySelection::Case::skillFile)
                && destination->id() == m_draft->metadata.slug;
        },
        [this] { return keepEditsForLater(); });
    connect(library, &LibraryModel::skillsChanged, this, &SkillEditorView::libraryReloaded);
    refresh();
}

SkillEditorView::~SkillEditorView()
{
    m_guard->stop();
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
        EntryMetadataEdits::takeUserFields(m_draft->metadata, recovery.skill.metadata);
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
        m_origin->showOrigin(metadata);
    }
    m_frame->showEntry(m_draft.has_value());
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
                m_folder->pane()->replaceText(m_draft->body);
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
    m_folder->tree()->showPackage(
        m_draft ? std::optional<QString>(m_draft->metadata.slug) : std::nullopt, m_selectedRelativePath);
}

void SkillEditorView::refreshFilePane()
{
    const std::optional<SkillFileEntry> entry = selectedEntry(entries());
    const bool isFolder = entry && entry->isDirectory;
    SkillFilePane *pane = m_folder->pane();
    pane->setUnsavedShown(m_selectedRelativePath != skillFile && m_fileDirty);
    if (isFolder) {
        pane->showFolder(m_selectedRelativePath);
        return;
    }
    if (m_selectedRelativePath == skillFile && m_draft && m_draft->bodyUnavailable) {
        pane->showUnavailable(m_selectedRelativePath, *m_draft->bodyUnavailable);
        return;
    }
    if (m_selectedRelativePath == skillFile) {
        pane->showText(
            m_selectedRelativePath, SkillFileLanguage::markdown, m_draft ? m_draft->body : QString());
        return;
    }
    if (m_fileError) {
        pane->showUnavailable(m_selectedRelativePath, *m_fileError);
        return;
    }
    pane->showText(m_selectedRelativePath, SkillFileLanguages::infer(m_selectedRelativePath), m_fileDraft);
}

QString SkillEditorView::filePaneState() const
{
    return m_folder->pane()->state();
}

QString SkillEditorView::filePaneHeader() const
{
    return m_folder->pane()->header();
}

bool SkillEditorView::fileUnsavedShown() const
{
    return m_folder->pane()->unsavedShown();
}

CodeEditorView *SkillEditorView::fileEditor() const
{
    return m_folder->pane()->editor();
}

UnavailableContentView *SkillEditorView::previewUnavailable() const
{
    return m_folder->pane()->unavailable();
}

QTreeView *SkillEditorView::fileTree() const
{
    return m_folder->tree();
}

SkillFileTreeModel *SkillEditorView::fileTreeModel() const
{
    return m_folder->tree()->fileModel();
}

QPushButton *SkillEditorView::renameButton() const
{
    return m_folder->renameButton();
}

QPushButton *SkillEditorView::deleteFileButton() const
{
    return m_folder->deleteButton();
}

SkillFileOperationSheet *SkillEditorView::fileOperationSheet() const
{
    return m_fileOperations->sheet();
}

void SkillEditorView::setDeleteConfirmation(DeleteConfirmation confirm)
{
    m_fileOperations->setDeleteConfirmation(std::move(confirm));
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
    m_fileOperations->openSheet(operation);
}

void SkillEditorView::performFileOperation(const SkillFileOperation &operation, const QString &value)
{
    if (!m_draft)
        return;
    m_fileOperations->apply(m_draft->metadata.slug, operation, value);
}

void SkillEditorView::packageChanged()
{
    m_library->reloadSkills();
    takeStoredPackageFields();
    // An older failure no longer describes the package.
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
    if (m_fileOperations->confirmDelete(path) && m_draft)
        performFileDelete(path);
}

void SkillEditorView::performFileDelete(const QString &relativePath)
{
    if (!m_draft)
        return;
    m_fileOperations->remove(m_draft->metadata.slug, relativePath);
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
    m_header->reportSaveError(message);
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
    m_header->announce(QStringLiteral("Saved"));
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
            QStringLiteral("Stay on this skill") },
        true };
    switch (UnsavedChangesQuestion::ask(this, question, m_questionRunner)) {
    case 0:
        if (save())
            return true;
        // The failure is on screen and the person stays with the edits.
        QuietFocus::letGo();
        return false;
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
    const DeleteQuestion::Thing thing { QStringLiteral("Skill"),
        m_draft->metadata.name.isEmpty() ? m_draft->metadata.slug : m_draft->metadata.name,
        QStringLiteral("This removes the skill's folder from the vault. It cannot be undone.") };
    const QString slug = m_draft->metadata.slug;
    DeleteQuestion::ask(this, thing, m_questionRunner, [this, slug, name = thing.name] {
        // Another skill came meanwhile: the question was about this one alone.
        if (!m_draft || m_draft->metadata.slug != slug)
            return;
        // The edits go with the skill; the guard must not ask about them on the way out.
        const bool wasDirty = m_dirty;
        const bool wasFileDirty = m_fileDirty;
        m_dirty = false;
        m_fileDirty = false;
        if (!m_library->deleteSkill(slug)) {
            m_dirty = wasDirty;
            m_fileDirty = wasFileDirty;
        } else {
            emit skillDeleted(name);
        }
        refresh();
    });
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
            // The sheet closes on success: the editor the keys return to shows and says so.
            m_header->reportResult(QStringLiteral("Published to GitHub"));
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
    EntrySaveStatus::show(m_save, m_header, m_dirty || m_fileDirty, m_saving, m_saveError);
    const bool published = m_draft && m_draft->metadata.githubPublication;
    m_publishAction->setText(
        published ? QStringLiteral("Publish Update") : QStringLiteral("Publish to GitHub"));
    m_publishAction->setEnabled(static_cast<bool>(m_publishFactory));
    m_extractAction->setEnabled(!m_selectedText.trimmed().isEmpty());
    m_folder->setEntryActionsEnabled(m_selectedRelativePath != skillFile);
    m_folder->pane()->setUnsavedShown(m_selectedRelativePath != skillFile && m_fileDirty);
}

QStringList SkillEditorView::originLinks() const
{
    return m_origin->texts();
}

bool SkillEditorView::showsNotFound() const
{
    return m_frame->showsNotFound();
}

void SkillEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_folder->setStacked(width() < 500);
}
