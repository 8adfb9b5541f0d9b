#pragma once

#include "Model/LibrarySelection.h"
#include "Model/PendingSaveAttempt.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The meeting point between the open editor (the SOP editor, or the skill or
// prompt editor), whose edits may not be on disk yet, and every operation that must not run over them
// (navigation, transfers, session rename and delete, update install, close and quit). At most one editor is
// registered; the last registration wins. Main thread only.
class PendingSaveCoordinator final
{
public:
    // Writes pending edits now; true when everything is saved (also when nothing was pending).
    using FlushAction = std::function<bool()>;
    // Keeps the current edits as a recovery copy; true only when an equal copy is on disk.
    using WriteRecoveryAction = std::function<bool()>;
    // True while the editor has a save under way.
    using IsSavingAction = std::function<bool()>;
    // Whether a navigation to the destination keeps the editor, with its
    // edits, on screen (no need to settle them first).
    // Keeps an asking editor's edits without asking: clear when there were
    // none, failed (with whether a recovery copy is on disk) otherwise.
    using KeepWithoutQuestionsAction = std::function<PendingSaveAttempt()>;
    using KeepsEditsForAction = std::function<bool(const std::optional<LibrarySelection> &destination)>;

    PendingSaveCoordinator() = default;
    PendingSaveCoordinator(const PendingSaveCoordinator &) = delete;
    PendingSaveCoordinator &operator=(const PendingSaveCoordinator &) = delete;

    // The process-wide coordinator the editor, the library model, the quit
    // guard and the updater share.
    static PendingSaveCoordinator &shared();

    QUuid registerEditor(const QString &sessionID, FlushAction flush, WriteRecoveryAction writeRecovery,
        IsSavingAction isSaving);
    // An editor that settles its edits itself: flush asks the user and saves,
    // and returns false when the user stays or the save failed (shown in the
    // editor), which refuses the operation without a further alert.
    // keepWithoutQuestions, when given, is what an end that cannot ask uses
    // instead: it keeps the edits as a recovery copy (clear when there were none).
    QUuid registerDocumentEditor(FlushAction flush, KeepsEditsForAction keepsEditsFor,
        KeepWithoutQuestionsAction keepWithoutQuestions = {});
    // Only the registration holding this token is removed, so an older
    // editor going away never unregisters a newer one.
    void unregister(const QUuid &token);

    PendingSaveAttempt attemptSave();
    // For an end that cannot wait for answers (a signal, logout): the SOP editor
    // saves, or keeps a recovery copy; an editor that would ask keeps its edits
    // as a recovery copy where it can (failed, with the copy written), else is
    // left alone (declined).
    PendingSaveAttempt attemptSaveWithoutQuestions();
    // Before the selection moves to destination: nothing to settle when the
    // registered editor stays on screen for it.
    PendingSaveAttempt attemptSaveBefore(const std::optional<LibrarySelection> &destination);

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
        // Set for editors that ask the user themselves.
        KeepsEditsForAction keepsEditsFor;
        KeepWithoutQuestionsAction keepWithoutQuestions;
        bool asksItself = false;
    };

    std::optional<Registration> m_registration;
    bool m_isFlushing = false;
};
