#include "UI/Shell/PendingSaveLifecyclePrompt.h"

#include "Model/PendingSaveCoordinator.h"

#include <QMessageBox>
#include <QPushButton>

namespace PendingSaveLifecyclePrompt {

namespace {

int runMessageBox(const Alert &alert)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tandrel"), alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QAbstractButton *> buttons;
    for (int index = 0; index < alert.buttons.size(); ++index) {
        const QString &title = alert.buttons.at(index);
        const QMessageBox::ButtonRole role = title == quitWithoutSavingButton || title == loseEditsButton
            ? QMessageBox::DestructiveRole
            : (index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        QPushButton *button = box.addButton(title, role);
        buttons.push_back(button);
    }
    if (!buttons.empty())
        box.setDefaultButton(static_cast<QPushButton *>(buttons.front()));
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

} // namespace

Alert failureAlert(Context context, const QString &sessionID, bool recoveryWritten)
{
    QString informative = QStringLiteral("Session ") + sessionID
        + QStringLiteral(" is still open and its editor state has not been discarded. ");
    informative += recoveryWritten
        ? QStringLiteral("A recovery copy of your current edits was saved in Tandrel's recovery folder.")
        : QStringLiteral(
            "Tandrel also couldn't write a recovery copy. Keep this window open while you resolve the "
            "storage problem.");
    informative += QStringLiteral(" Check available disk space and folder permissions, then retry.");
    Alert alert { QStringLiteral("Tandrel couldn't save this SOP"), informative,
        { QStringLiteral("Retry Save"),
            context == Context::quit ? QStringLiteral("Cancel Quit") : QStringLiteral("Stay") } };
    // With nowhere to write the edits, retrying could refuse to quit for ever.
    if (context == Context::quit && !recoveryWritten)
        alert.buttons.append(quitWithoutSavingButton);
    return alert;
}

Alert loseEditsConfirmation(const QString &sessionID)
{
    return Alert { QStringLiteral("Quit and lose the unsaved edits?"),
        QStringLiteral("The edits to session ") + sessionID
            + QStringLiteral(" that could not be saved will be lost. This cannot be undone."),
        // Cancel first: the default button must not be the one that loses work.
        { QStringLiteral("Cancel"), loseEditsButton } };
}

bool shouldProceed(Context context, PendingSaveCoordinator *coordinator, AlertRunner runner)
{
    PendingSaveCoordinator &saves = coordinator ? *coordinator : PendingSaveCoordinator::shared();
    const AlertRunner run = runner ? std::move(runner) : AlertRunner(runMessageBox);
    // Each round reads the registration afresh: one that went away lets the exit go ahead.
    while (true) {
        const PendingSaveAttempt attempt = saves.attemptSave();
        if (attempt.isClear())
            return true;
        // The editor asked the user itself and kept its edits.
        if (attempt.isDeclined())
            return false;
        const Alert alert = failureAlert(context, attempt.sessionID, attempt.recoveryWritten());
        const int choice = run(alert);
        if (choice == 0)
            continue;
        if (alert.buttons.value(choice) != quitWithoutSavingButton)
            return false;
        if (run(loseEditsConfirmation(attempt.sessionID)) == 1)
            return true;
    }
}

} // namespace PendingSaveLifecyclePrompt
