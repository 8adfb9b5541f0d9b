#include "UI/Shell/SessionEnd.h"

#include "Capture/CaptureCoordinator.h"
#include "Core/FinishingYield.h"
#include "Core/TandrelLog.h"
#include "Model/PendingSaveCoordinator.h"
#include "Platform/QueuedInputDelivery.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace SessionEnd {

namespace {

// How long the queued input may take to come back from the X server.
constexpr qint64 inputBudgetMs = 1000;
// What the stages after transcription (click screenshots, browser evidence,
// the documents, meta.json) and the end itself get of the time left when it
// gives way: on a machine busy enough they take seconds.
constexpr qint64 afterTranscriptionMs = 6000;

} // namespace

void settle(PendingSaveCoordinator &saves, CaptureCoordinator &coordinator, QDeadlineTimer deadline)
{
    // Said before anything else changes it: what the end found under way.
    if (coordinator.isStopping())
        TandrelLog::line(QStringLiteral("ending while the capture is finishing"));
    // Keys typed just before the end are in the X server's queue for us: into the fields first.
    const qint64 left = deadline.remainingTime();
    const QDeadlineTimer inputDeadline(left < 0 ? inputBudgetMs : std::min(left, inputBudgetMs));
    if (QueuedInputDelivery::deliver(inputDeadline) == QueuedInputDelivery::Outcome::timedOut)
        TandrelLog::line(QStringLiteral("ending: the X server did not confirm the last input in time"));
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
    const auto yieldWhenNear = [&deadline] {
        if (!FinishingYield::requested() && deadline.remainingTime() <= afterTranscriptionMs) {
            TandrelLog::line(QStringLiteral("ending: the transcription gives way to the end"));
            FinishingYield::request();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        yieldWhenNear();
        if (finished() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    yieldWhenNear();
    loop.exec();
    if (!finished())
        TandrelLog::line(QStringLiteral("ending: the capture's finalization did not finish in time"));
}

void runOn()
{
    FinishingYield::withdraw();
}

} // namespace SessionEnd
