#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class PendingSaveCoordinator;

// Before the main window closes or Tandrel quits: saves the open SOP editor's
// edits and, while that fails, asks whether to retry or to stay.
namespace PendingSaveLifecyclePrompt {

enum class Context { windowClose, quit };

struct Alert
{
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

// Shows the alert modally and returns the index of the chosen button (-1 when
// closed without one). Tests pass a scripted one.
using AlertRunner = std::function<int(const Alert &)>;

// True when the exit may go ahead. Without a coordinator the shared one is
// used; without a runner a modal QMessageBox is shown.
bool shouldProceed(Context context, PendingSaveCoordinator *coordinator = nullptr, AlertRunner runner = {});

inline const QString quitWithoutSavingButton = QStringLiteral("Quit Without Saving");
inline const QString loseEditsButton = QStringLiteral("Quit and Lose Edits");

// The alert for a failed save of `sessionID`; quitting with neither the SOP nor a
// recovery copy written also offers quitWithoutSavingButton.
Alert failureAlert(Context context, const QString &sessionID, bool recoveryWritten);
// Asked before quitting without saving.
Alert loseEditsConfirmation(const QString &sessionID);

} // namespace PendingSaveLifecyclePrompt
