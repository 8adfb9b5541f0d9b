#pragma once

#include "UI/Skills/SkillFileOperation.h"
#include "UI/Skills/SkillFileOperationSheet.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The skill editor's changes to a package's entries: the path sheet for a new
// file, a new folder or a rename, the question before a delete, and the
// store's work, each run off the GUI thread because it ends by hashing the
// whole package again. The editor hears how each ended.
class SkillFileOperations : public QObject
{
    Q_OBJECT

public:
    // Confirms deleting a package entry; tests answer without a dialog.
    using DeleteConfirmation = std::function<bool(const QString &title, const QString &message)>;

    // Sheets and questions are window-modal to dialogParent.
    explicit SkillFileOperations(QWidget *dialogParent);

    void setDeleteConfirmation(DeleteConfirmation confirm) { m_confirmDelete = std::move(confirm); }

    // Opens the path sheet; its Save emits pathEntered.
    void openSheet(const SkillFileOperation &operation);
    SkillFileOperationSheet *sheet() const { return m_sheet; }
    // Creates or renames; emits applied with the entry to select, or failed.
    void apply(const QString &slug, const SkillFileOperation &operation, const QString &value);

    // "Delete <path>?": true when the user confirms.
    bool confirmDelete(const QString &relativePath) const;
    // Emits removed, or failed.
    void remove(const QString &slug, const QString &relativePath);

signals:
    void pathEntered(const SkillFileOperation &operation, const QString &value);
    void applied(const QString &selection);
    void removed();
    void failed(const QString &message);

private:
    QWidget *m_dialogParent;
    DeleteConfirmation m_confirmDelete;
    QPointer<SkillFileOperationSheet> m_sheet;
};
