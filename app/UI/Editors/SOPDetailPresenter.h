#pragma once

#include "Documents/SOPEditorModel.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

// What the SOP detail screen asks of the user and of the desktop: its
// dialogs, the rename sheet, opening and revealing files. The standard one
// shows modal Qt dialogs; tests script the answers.
class SOPDetailPresenter
{
public:
    enum class RecoveryChoice { restore, discard, reveal, keepForLater };

    virtual ~SOPDetailPresenter() = default;

    // "SOP Recovery Notice"; "Restore" is offered only when `offerRestore`.
    virtual RecoveryChoice recoveryNotice(QWidget *parent, const QString &message, bool offerRestore) = 0;
    // "Delete <name>?"; true for "Delete SOP".
    virtual bool confirmDelete(QWidget *parent, const QString &displayName) = 0;
    // "Rename SOP"; the text as entered, or none when cancelled.
    virtual std::optional<QString> askName(QWidget *parent, const QString &initial) = 0;
    // "SOP Action Failed".
    virtual void actionFailed(QWidget *parent, const QString &message) = 0;
    // The edits could not be saved but a verified recovery copy holds them:
    // true to go on with the copy kept.
    virtual bool leaveWithRecovery(QWidget *parent, const QString &recoveryPath) = 0;
    // "SOP Changed on Disk": a save found sop.json or sop.md written by someone
    // else since the editor read them.
    virtual SOPEditorModel::ChangedOnDiskChoice changedOnDisk(QWidget *parent, const QString &path) = 0;
    virtual void openFile(const QString &path) = 0;
    virtual void revealInFiles(const QString &path) = 0;

    static std::shared_ptr<SOPDetailPresenter> standard();
};
