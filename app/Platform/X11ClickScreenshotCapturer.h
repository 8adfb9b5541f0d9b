#pragma once

#include "Platform/ClickScreenshotSource.h"

#include <QByteArray>
#include <QImage>

// Click screenshots on X11: the monitor under the click read with GetImage,
// the pointer added from XFixes, the ring drawn with QPainter and the PNG
// written on the global thread pool. Holds no state, so calls may overlap.
class X11ClickScreenshotCapturer final : public ClickScreenshotSource
{
public:
    explicit X11ClickScreenshotCapturer(QByteArray displayName = {});

    QFuture<std::optional<ClickScreenshot>> captureClick(
        const QString &sessionFolder, int index, QPointF point) override;

    // The same work on the calling thread.
    static std::optional<ClickScreenshot> captureClickNow(
        const QByteArray &displayName, const QString &sessionFolder, int index, QPointF point);
    // The ring marker centred on a point of the image, in image pixels.
    static void drawRing(QImage &image, QPointF centre);

private:
    QByteArray m_displayName;
};
