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
        TandrelLog::line(saved.recoveryWritten()
                ? QStringLiteral("ending: the SOP could not be saved; its edits are in the recovery copy")
                : QStringLiteral("ending: the SOP and its recovery copy could not be written"));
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
