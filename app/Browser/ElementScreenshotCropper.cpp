#include "Browser/ElementScreenshotCropper.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace ElementScreenshotCropper {

std::optional<CropRect> cropRect(int imageWidth, int imageHeight, const BrowserBounds &bounds, double dpr)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    const double W = imageWidth;
    const double H = imageHeight;
    const double s = dpr > 0 ? dpr : 1.0; // NaN fails the comparison and counts as 1
    const double m = 8.0 * s;
    const double ox = bounds.x * s - m;
    const double oy = bounds.y * s - m;
    const double cx = std::max(0.0, ox);
    const double cy = std::max(0.0, oy);
    if (std::isnan(ox) || std::isnan(oy) || !(cx < W) || !(cy < H))
        return std::nullopt;
    double pw = bounds.width * s + 2 * m;
    double ph = bounds.height * s + 2 * m;
    if (ox < 0)
        pw = ox + pw;
    if (oy < 0)
        ph = oy + ph;
    const double cw = std::min(W - cx, pw);
    const double ch = std::min(H - cy, ph);
    if (!(cw >= 1) || !(ch >= 1))
        return std::nullopt;
    // Every pixel the rectangle touches, clipped to the image.
    const int left = static_cast<int>(std::floor(cx));
    const int top = static_cast<int>(std::floor(cy));
    const int right = static_cast<int>(std::min(W, std::ceil(cx + cw)));
    const int bottom = static_cast<int>(std::min(H, std::ceil(cy + ch)));
    if (right <= left || bottom <= top)
        return std::nullopt;
    return CropRect { left, top, right - left, bottom - top };
}

std::optional<QString> cropToFocus(const QString &screenshotPath, const BrowserBounds &bounds, double dpr)
{
    QImageReader reader(screenshotPath);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const auto rect = cropRect(image.width(), image.height(), bounds, dpr);
    if (!rect)
        return std::nullopt;
    const QImage cut = image.copy(rect->x, rect->y, rect->width, rect->height);
    if (cut.isNull())
        return std::nullopt;
    const QFileInfo info(screenshotPath);
    const QString output
        = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-focus.png");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!cut.save(&buffer, "PNG"))
        return std::nullopt;
    try {
        RecordFile::writeAtomically(output, png);
    } catch (const TandrelError &) {
        return std::nullopt;
    }
    return output;
}

} // namespace ElementScreenshotCropper
