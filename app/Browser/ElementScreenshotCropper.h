#pragma once

#include "Browser/BrowserBounds.h"

#include <QString>

#include <optional>

// Cuts a pinned element, with an 8 CSS-pixel margin, out of its page screenshot
// and writes it beside it as "<name>-focus.png".
namespace ElementScreenshotCropper {

std::optional<QString> cropToFocus(const QString &screenshotPath, const BrowserBounds &bounds, double dpr);

// The pixel rectangle (x, y, width, height) that would be cut, or nothing.
struct CropRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CropRect &) const = default;
};
std::optional<CropRect> cropRect(int imageWidth, int imageHeight, const BrowserBounds &bounds, double dpr);

} // namespace ElementScreenshotCropper
