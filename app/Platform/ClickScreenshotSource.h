#pragma once

#include "Platform/ClickScreenshot.h"

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

#include <optional>

// Saves a picture of the primary screen with the click marked by a ring to
// <sessionFolder>/clicks/click-NNN.png. Several calls may run at once; the
// work runs off the main thread and the future resolves there.
class ClickScreenshotSource
{
public:
    virtual ~ClickScreenshotSource() = default;
    // point: global display coordinates of the press. No result on any failure
    // (already logged).
    virtual QFuture<std::optional<ClickScreenshot>> captureClick(
        const QString &sessionFolder, int index, QPointF point)
        = 0;
    // The same; screenRead runs on the main thread once the screen has been
    // read (or could not be), so that what shows after it (the on-screen click
    // ring) stays out of the picture. Where nothing reads the screen, at once.
    // ringsGone: screen areas where an earlier click's ring showed lately (see
    // ClickRingPresenter::clear); the screen is read again while one still shows there.
    virtual QFuture<std::optional<ClickScreenshot>> captureClickThen(const QString &sessionFolder, int index,
        QPointF point, const QList<QRect> &ringsGone, std::function<void()> screenRead)
    {
        Q_UNUSED(ringsGone);
        QFuture<std::optional<ClickScreenshot>> future = captureClick(sessionFolder, index, point);
        screenRead();
        return future;
    }
};
