#include "Browser/PinPictureSecrets.h"

#include <QColor>
#include <QJsonArray>
#include <QPainter>

#include <cmath>

namespace {

// Past this many boxes the page's word is not read box by box.
constexpr qsizetype kRegionLimit = 1000;

bool readNumber(const QJsonObject &box, const char *key, double &value)
{
    const QJsonValue field = box.value(QLatin1String(key));
    if (!field.isDouble() || !std::isfinite(field.toDouble()))
        return false;
    value = field.toDouble();
    return true;
}

} // namespace

PinPictureSecrets PinPictureSecrets::fromPayload(const QJsonObject &payload)
{
    PinPictureSecrets secrets;
    const QJsonValue told = payload.value(QLatin1String(payloadKey));
    if (!told.isObject())
        return secrets;
    const QJsonObject object = told.toObject();
    const QJsonValue whole = object.value(QStringLiteral("whole"));
    const QJsonValue regions = object.value(QStringLiteral("regions"));
    if (!whole.isBool() || whole.toBool() || !regions.isArray() || regions.toArray().size() > kRegionLimit)
        return secrets;
    for (const QJsonValue &region : regions.toArray()) {
        double left = 0, top = 0, width = 0, height = 0;
        const QJsonObject box = region.toObject();
        // A box that cannot be read may be anywhere.
        if (!region.isObject() || !readNumber(box, "left", left) || !readNumber(box, "top", top)
            || !readNumber(box, "width", width) || !readNumber(box, "height", height) || width < 0 || height < 0)
            return secrets;
        if (width > 0 && height > 0)
            secrets.m_regions << QRectF(left, top, width, height);
    }
    secrets.m_whole = false;
    return secrets;
}

QColor PinPictureSecrets::blankColor()
{
    return QColor(0x9e, 0x9e, 0x9e);
}

QImage PinPictureSecrets::blanked(const QImage &picture, const QRectF &pinned) const
{
    if (picture.isNull())
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    if (m_whole) {
        result.fill(blankColor());
        return result;
    }
    // The picture's top left in the view: the pinned box's, cut at the view's edge.
    const QRect area = pinned.toAlignedRect();
    const QPointF origin(std::max(0, area.left()), std::max(0, area.top()));
    QPainter painter(&result);
    for (const QRectF &region : m_regions) {
        // Whole pixels, rounded outwards: a field's edge pixel may hold a glyph's.
        const QRect inPicture = region.translated(-origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        painter.fillRect(inPicture, blankColor());
    }
    return result;
}
