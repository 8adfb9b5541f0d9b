#pragma once

#include "Session/PendingSaveAttempt.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The meeting point between the open SOP editor, whose edits may not be on
// disk yet, and every operation that must not run over them (navigation,
// transfers, session rename and delete, update install, close and quit).
// At most one editor is registered; the last registration wins.
// Main thread only.
class PendingSaveCoordinator final
{
public:
    // Writes pending edits now; true when everything is saved (also when nothing was pending).
    using FlushAction = std::function<bool()>;
    // Keeps the current edits as a recovery copy; true only when an equal copy is on disk.
    using WriteRecoveryAction = std::function<bool()>;
    // True while the editor has a save under way.
    using IsSavingAction = std::function<bool()>;

    PendingSaveCoordinator() = default;
    PendingSaveCoordinator(const PendingSaveCoordinator &) = delete;
    PendingSaveCoordinator &operator=(const PendingSaveCoordinator &) = delete;

    // The process-wide coordinator the editor, the library model, the quit
    // guard and the updater share.
    static PendingSaveCoordinator &shared();

    QUuid registerEditor(const QString &sessionID, FlushAction flush, WriteRecoveryAction writeRecovery,
        IsSavingAction isSaving);
    // Only the registration holding this token is removed, so an older
    // editor going away never unregisters a newer one.
    void unregister(const QUuid &token);

    PendingSaveAttempt attemptSave();

    bool isSaving() const;
    bool hasRegistration() const { return m_registration.has_value(); }

private:
    struct Registration
    {
        QUuid token;
        QString sessionID;
        FlushAction flush;
        WriteRecoveryAction writeRecovery;
        IsSavingAction isSaving;
    };

    std::optional<Registration> m_registration;
    bool m_isFlushing = false;
};
