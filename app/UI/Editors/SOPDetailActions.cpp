#include "UI/Editors/SOPDetailActions.h"

#include "Core/TandrelError.h"
#include "Documents/SOPEditorModel.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/DetailToolbar.h"
#include "UI/Editors/SOPDetailPresenter.h"
#include "UI/Icons/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *tandrel = dynamic_cast<const TandrelError *>(&error))
        return tandrel->description();
    return QString::fromUtf8(error.what());
}

} // namespace

SOPDetailActions::SOPDetailActions(Context context, QWidget *screen)
    : QObject(screen)
    , m_context(std::move(context))
    , m_screen(screen)
{
    buildToolbar();
    m_status = new StatusLine(m_screen);
}

void SOPDetailActions::buildToolbar()
{
    m_toolbar = DetailToolbar::create(m_screen);

    m_copy = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc")),
        QStringLiteral("Copy Markdown"), this, &SOPDetailActions::copyMarkdown);
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Wherever the focus is in the window (the sidebar, the toolbar): the screen only has to be shown.
    m_copy->setShortcutContext(Qt::WindowShortcut);
    m_copy->setToolTip(
        QStringLiteral("Save pending edits, then copy sop.md with its working-folder context."));
    m_screen->addAction(m_copy);

    m_open = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
        QStringLiteral("Open Markdown"), this, &SOPDetailActions::openMarkdown);
    m_open->setToolTip(QStringLiteral("Save pending edits, then open sop.md in the default editor."));

    auto *more = new QMenu(m_screen);
    m_reveal = more->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Files"), this,
        &SOPDetailActions::revealInFiles);
    m_reveal->setToolTip(QStringLiteral("Save pending edits, then reveal the SOP folder in Files."));
    m_rename = more->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename"), this,
        &SOPDetailActions::requestRename);
    m_rename->setToolTip(QStringLiteral("Save pending edits, then rename this SOP in the library."));
    m_delete = more->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
        &SOPDetailActions::requestDelete);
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

void SOPDetailActions::setRecoveryPending(bool pending)
{
    m_rename->setEnabled(!pending);
    m_delete->setEnabled(!pending);
}

void SOPDetailActions::failAction(const QString &message)
{
    m_context.presenter->actionFailed(m_screen, message);
}

bool SOPDetailActions::flushForFileAction()
{
    SOPEditorModel &editor = *m_context.editor;
    if (editor.flushPendingSave(SOPEditorModel::RecoveryOnFailure::write))
        return true;
    const SOPSaveStatus &status = editor.saveStatus();
    failAction(status.isError()
            ? status.message
            : QStringLiteral("The SOP could not be saved before completing this action."));
    return false;
}

std::optional<QString> SOPDetailActions::currentMarkdown()
{
    try {
        const SOPDocument document = m_context.access.load(m_context.session);
        return m_context.access.regenerateMarkdown(document, m_context.session);
    } catch (const std::exception &error) {
        failAction(describe(error));
        return std::nullopt;
    }
}

void SOPDetailActions::copyMarkdown()
{
    if (!flushForFileAction())
        return;
    const std::optional<QString> markdown = currentMarkdown();
    if (!markdown)
        return;
    QApplication::clipboard()->setText(QStringLiteral("Working folder: ") + m_context.session.folder
        + QStringLiteral(
            "\n\nThe Markdown below references screenshots and source files relative to that folder.\n")
        + *markdown);
    m_status->report(
        QStringLiteral("Copied the SOP's Markdown with its working folder"), StatusLine::Kind::result, true);
}

void SOPDetailActions::openMarkdown()
{
    if (!flushForFileAction())
        return;
    if (!currentMarkdown())
        return;
    m_context.presenter->openFile(m_context.session.filePath(QStringLiteral("sop.md")));
}

void SOPDetailActions::revealInFiles()
{
    if (!flushForFileAction())
        return;
    m_context.presenter->revealInFiles(m_context.session.folder);
}

void SOPDetailActions::requestRename()
{
    LibraryModel *library = m_context.library;
    if (!library || library->recordingTransferInProgress() || m_context.editor->requiresRecoveryResolution())
        return;
    if (library->pendingSaveCoordinator().attemptSave().isFailed())
        return;
    const std::optional<QString> name = m_context.presenter->askName(m_screen, m_context.displayName);
    if (name)
        library->renameSession(m_context.session.id, *name);
}

void SOPDetailActions::requestDelete()
{
    LibraryModel *library = m_context.library;
    if (!library || library->recordingTransferInProgress() || m_context.editor->requiresRecoveryResolution())
        return;
    if (library->pendingSaveCoordinator().attemptSave().isFailed())
        return;
    if (m_context.presenter->confirmDelete(m_screen, m_context.displayName))
        deleteSOP();
}

void SOPDetailActions::deleteSOP()
{
    // A successful delete may take the screen, and these actions with it, away:
    // nothing of `this` is read after it.
    const QPointer<QWidget> screen(m_screen);
    LibraryModel *library = m_context.library;
    const std::shared_ptr<SOPDetailPresenter> presenter = m_context.presenter;
    const QString id = m_context.session.id;
    library->setLastError(std::nullopt);
    library->deleteSession(id);
    if (library->lastError())
        presenter->actionFailed(screen.data(), *library->lastError());
}
