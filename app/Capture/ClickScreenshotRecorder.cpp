#include "Capture/ClickScreenshotRecorder.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/FutureSteps.h"
#include "Core/TandrelJson.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

QString ClickScreenshotRecorder::relativeTimeText(double seconds)
{
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    return TandrelJson::doubleText(seconds);
}

void ClickScreenshotRecorder::capture(const Session &session, double ts, QPointF point,
    const std::optional<QString> &app, const std::optional<QString> &window,
    const std::optional<QString> &url)
{
    CaptureCoordinator &c = m_coordinator;
    const int index = nextIndex();

    FutureSteps::TaskHandle task;
    m_tasks.append(task.future());
    // The picture draws its own ring: the one on screen shows once the screen
    // has been read, and no earlier click's ring may show in it. Earlier rings
    // go now, and a ring whose click was followed by another before its
    // picture was read never shows: it would land in the later picture.
    const int click = ++*m_latestClick;
    const QList<QRect> ringsGone = c.m_sources.clickRing->clear();
    QPointer<CaptureCoordinator> coordinator(&c);
    const auto flashRing = [coordinator, point, click, latest = m_latestClick] {
        if (coordinator && click == *latest)
            coordinator->m_sources.clickRing->flash(point);
    };
    FutureSteps::whenFinished(
        c.m_sources.clickScreenshots->captureClickThen(session.folder, index, point, ringsGone, flashRing),
        &c,
        [this, task, session, index, ts, point, app, window, url](
            const QFuture<std::optional<ClickScreenshot>> &captured) {
            CaptureCoordinator &c = m_coordinator;
            const auto screenshot = FutureSteps::valueOf(captured).value_or(std::nullopt);
            // The capture ended or another began: the picture stays, nothing is logged.
            if (!c.isCurrentSession(session.id)) {
                task.finish();
                return;
            }
            const double createdAt = session.createdAt.toMSecsSinceEpoch() / 1000.0;
            QMap<QString, QString> meta { { QStringLiteral("clickIndex"), QString::number(index) },
                { QStringLiteral("relativeTimeSeconds"), relativeTimeText(ts - createdAt) } };
            if (!screenshot) {
                meta.insert(QStringLiteral("screenshotError"), QStringLiteral("capture_failed"));
                c.setLastEventDescription(QStringLiteral("click screenshot %1 failed").arg(index));
            } else {
                meta.insert(QStringLiteral("clickScreenshot"),
                    QStringLiteral("clicks/") + QFileInfo(screenshot->path).fileName());
                meta.insert(QStringLiteral("screenWidth"), QString::number(screenshot->width));
                meta.insert(QStringLiteral("screenHeight"), QString::number(screenshot->height));
                c.setLastEventDescription(QStringLiteral("captured click screenshot %1").arg(index));
            }
            Event event;
            event.ts = ts;
            event.kind = Event::Kind::annotation;
            event.app = app;
            event.window = window;
            event.url = url;
            event.x = point.x();
            event.y = point.y();
            event.note = QStringLiteral("Click screenshot %1").arg(index);
            event.meta = meta;
            c.appendEvent(event);
            task.finish();
        });
}
