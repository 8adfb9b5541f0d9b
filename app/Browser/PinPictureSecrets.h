#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>

// Where a pin's picture may show a secret, as the page script told with the
// pin: the boxes of its secret fields (and of frames it cannot read), in the
// view's coordinates, or the whole picture when it could not tell. The
// picture is blanked there itself, whatever the page had painted when it was
// grabbed. A pin that tells nothing of the kind is blanked whole.
class PinPictureSecrets
{
public:
    static constexpr const char *payloadKey = "pictureSecrets";
    static PinPictureSecrets fromPayload(const QJsonObject &payload);

    // `picture` shows the part of `pinned` inside a view whose top left is
    // (0, 0), as a snapshot source grabs it.
    QImage blanked(const QImage &picture, const QRectF &pinned) const;

    bool whole() const { return m_whole; }
    const QList<QRectF> &regions() const { return m_regions; }

    // What a blanked part of the picture is filled with.
    static QColor blankColor();

private:
    bool m_whole = true;
    QList<QRectF> m_regions;
};
