#pragma once

#include "Platform/ClickScreenshotSource.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

// Click screenshots on X11: the monitor under the click read with GetImage,
// the pointer added from XFixes, the ring drawn with QPainter and the PNG
// written on the global thread pool. Holds no state, so calls may overlap.
class X11ClickScreenshotCapturer final : public ClickScreenshotSource
{
public:
    explicit X11ClickScreenshotCapturer(QByteArray displayName = {});

    QFuture<std::optional<ClickScreenshot>> captureClick(
        const QString &sessionFolder, int index, QPointF point) override;
    QFuture<std::optional<ClickScreenshot>> captureClickThen(const QString &sessionFolder, int index,
        QPointF point, const QList<QRect> &ringsGone, std::function<void()> screenRead) override;

    // The same work on the calling thread; screenRead (when given) is called on
    // it once the screen has been read or could not be. While an area of
    // ringsGone still shows a ring, the screen is read again, for up to
    // ringLingerMs: what lay beneath a ring draws itself again when it is told.
    static std::optional<ClickScreenshot> captureClickNow(const QByteArray &displayName,
        const QString &sessionFolder, int index, QPointF point, const std::function<void()> &screenRead = {},
        const QList<QRect> &ringsGone = {});
    static constexpr int ringLingerMs = 500;
    // Whether the on-screen click ring shows around centre (image pixels): most
    // of its red band, between 36 and 41 pixels out, is red.
    static bool showsRing(const QImage &image, QPoint centre);
    // The ring marker centred on a point of the image, in image pixels.
    static void drawRing(QImage &image, QPointF centre);

private:
    QByteArray m_displayName;
};
