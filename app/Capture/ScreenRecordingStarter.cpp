#include "Capture/ScreenRecordingStarter.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/FutureSteps.h"
#include "Core/TandrelLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

void ScreenRecordingStarter::start(
    const Session &session, ScreenCaptureSource::MicrophoneAudio microphone, qint64 startedAtMs)
{
    FutureSteps::TaskHandle task;
    m_task = task.future();
    const quint64 generation = ++m_generation;

    // The movie's first picture waits until the web companion shows its
    // privacy mask: no frame of it shows a secret field in clear. The movie
    // still counts from the capture's start; its first picture stands in for
    // the moments before.
    QPointer<CaptureCoordinator> coordinator(&m_coordinator);
    m_coordinator.m_sources.webPrivacyMask->whenShown(
        [this, coordinator, task, generation, session, microphone, startedAtMs] {
            if (!coordinator)
                return;
            // Wait in its own main-loop step: the mask may answer at once, inside the start.
            QTimer::singleShot(0, coordinator, [this, coordinator, task, generation, session, microphone, startedAtMs] {
                CaptureCoordinator &c = *coordinator;
                if (!c.m_isRecording || !c.isCurrentSession(session.id)) {
                    // The capture ended, failed or was replaced meanwhile: nothing to record.
                    if (generation == m_generation && c.isCurrentSession(session.id))
                        m_task.reset();
                    task.finish();
                    return;
                }
                startRecorder(task, generation, session, microphone, startedAtMs);
            });
        });
}

void ScreenRecordingStarter::startRecorder(const FutureSteps::TaskHandle &task, quint64 generation,
    const Session &session, ScreenCaptureSource::MicrophoneAudio microphone, qint64 startedAtMs)
{
    CaptureCoordinator &c = m_coordinator;
    FutureSteps::whenFinished(c.m_sources.screen->start(session.folder, microphone, startedAtMs * 1000), &c,
        [this, task, generation, session, microphone](const QFuture<QString> &started) {
            CaptureCoordinator &c = m_coordinator;
            QString error;
            const std::optional<QString> moviePath = FutureSteps::valueOf(started, &error);
            const bool stillOurs = c.m_isRecording && c.isCurrentSession(session.id);
            const auto settle = [this, task, generation, session] {
                if (generation == m_generation && m_coordinator.isCurrentSession(session.id))
                    m_task.reset();
                task.finish();
            };

            if (moviePath && !stillOurs) {
                // The capture ended or was replaced while the recorder came up.
                // Stop only this start's own recording, and leave the mask of
                // any capture now running alone.
                ScreenCaptureSource &screen = *c.m_sources.screen;
                const bool ownRecording = screen.isRecording() && screen.outputPath() == *moviePath;
                if (!c.m_isRecording)
                    c.m_sources.webPrivacyMask->setPrivacyMask(WebCompanionPrivacyMask::State::off);
                if (!ownRecording) {
                    settle();
                    return;
                }
                FutureSteps::whenFinished(
                    screen.stop(), &c, [settle](const QFuture<std::optional<QString>> &) { settle(); });
                return;
            }

            if (moviePath) {
                const bool withMicrophone = microphone == ScreenCaptureSource::MicrophoneAudio::included;
                // The window active as the recording starts, or none; never
                // one remembered from before.
                const FocusSnapshot here = c.m_sources.focus->snapshot();
                Event line;
                line.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                line.kind = Event::Kind::annotation;
                line.app = here.app;
                line.window = here.window;
                line.url = here.url;
                line.note = withMicrophone ? QStringLiteral("Screen and microphone recording started")
                                           : QStringLiteral("Screen recording started");
                line.meta = QMap<QString, QString> { { QStringLiteral("videoFile"),
                    QStringLiteral("video/") + QFileInfo(*moviePath).fileName() } };
                c.appendEvent(line);
                c.setLastEventDescription(withMicrophone
                        ? QStringLiteral("screen video + microphone recording...")
                        : QStringLiteral("screen video recording..."));
                c.setPrivacyMask(true);
                if (!c.m_sources.browserCompanion->isExtensionConnected()) {
                    Event mask;
                    mask.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                    mask.kind = Event::Kind::annotation;
                    mask.app = here.app;
                    mask.window = here.window;
                    mask.url = here.url;
                    mask.note = QStringLiteral("privacy mask unavailable in Chrome: extension not connected");
                    mask.meta = QMap<QString, QString> {};
                    c.appendEvent(mask);
                }
                settle();
                return;
            }

            TandrelLog::line(QStringLiteral("screen recording start failed: ") + error);
            if (c.isCurrentSession(session.id) && c.m_isRecording && !c.m_isStopping) {
                settle();
                c.failCurrentStart(
                    session, QStringLiteral("recording failed to start screen capture: ") + error);
                return;
            }
            c.setLastEventDescription(QStringLiteral("screen video failed: ") + error);
            settle();
        });
}
