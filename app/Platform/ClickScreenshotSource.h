#pragma once

#include "Platform/ClickScreenshot.h"

#include <QFuture>
#include <QPointF>
#include <QString>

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
};
