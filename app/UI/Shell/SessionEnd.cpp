#include "UI/Shell/SessionEnd.h"

#include "Capture/CaptureCoordinator.h"
#include "Session/PendingSaveCoordinator.h"
#include "Session/TandrelLog.h"

#include <QEventLoop>
#include <QTimer>

namespace SessionEnd {

void settle(PendingSaveCoordinator &saves, CaptureCoordinator &coordinator, QDeadlineTimer deadline)
{
    const PendingSaveAttempt saved = saves.attemptSaveWithoutQuestions();
    if (saved.isFailed() && !saved.isDeclined()) {
        const QString editor = saved.sessionID.isEmpty() ? QStringLiteral("the open editor's edits")
                                                         : QStringLiteral("the SOP");
        TandrelLog::line(saved.recoveryWritten()
                ? QStringLiteral("ending: %1 could not be saved; the edits are in the recovery copy")
                      .arg(editor)
                : QStringLiteral("ending: %1 and its recovery copy could not be written").arg(editor));
    }
    if (coordinator.isCountingDown())
        coordinator.cancelPendingStart();
    if (coordinator.isRecording() && !coordinator.isStopping())
        coordinator.stop();
    const auto finished = [&coordinator] { return !coordinator.isRecording() && !coordinator.isStopping(); };
    if (finished())
        return;
    // The finalization runs on the event loop: keep it turning until it is done or time is up.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    if (!finished())
        TandrelLog::line(QStringLiteral("ending: the capture's finalization did not finish in time"));
}

} // namespace SessionEnd
