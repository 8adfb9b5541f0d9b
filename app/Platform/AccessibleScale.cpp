#include "Platform/AccessibleScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond these no desktop scales, and a ratio there means another window.
constexpr double smallestFactor = 0.25;
constexpr double largestFactor = 8;
// GTK's decorations drawn by the application itself keep a border for
// resizing and, under a compositor, a shadow: tens of pixels at most.
constexpr double widestDrawnMargin = 64;

// The application rounds its units: one of them, and a pixel more, either way.
bool near(int application, int screen, double factor)
{
    return std::abs(application * factor - screen) <= std::ceil(factor) + 1;
}

bool sizeMaps(const QRect &accessible, const QRect &screen, double factor)
{
    return near(accessible.width(), screen.width(), factor)
        && near(accessible.height(), screen.height(), factor);
}

// Desktops scale by whole numbers and quarters (1, 1.25, 1.5, 2).
double usualFactorNear(double measured)
{
    return std::round(measured * 4) / 4;
}

bool isWhole(double factor)
{
    return factor == std::round(factor);
}

std::optional<double> factorBetween(const QRect &accessible, const QRect &screen)
{
    if (accessible.width() <= 0 || accessible.height() <= 0 || screen.width() <= 0 || screen.height() <= 0)
        return std::nullopt;
    const double measured
        = double(screen.width() + screen.height()) / double(accessible.width() + accessible.height());
    if (measured < smallestFactor || measured > largestFactor)
        return std::nullopt;
    // Such a factor, when it fits, converts without the measurement's rounding.
    for (const double factor : { usualFactorNear(measured), measured }) {
        if (factor > 0 && sizeMaps(accessible, screen, factor))
            return factor;
    }
    return std::nullopt;
}

// The part of an X window that a window drawing its own decorations shows as
// itself, told from sizes alone: GTK 4 reports that part's size, and where no
// window manager asks for its margins they are the same on every side. Only
// one factor can leave equal margins across and down (unless the window is
// square, when nothing can be told).
std::optional<QRect> evenlyInset(const QRect &accessible, const QRect &screen)
{
    const int across = screen.width() - screen.height();
    const int down = accessible.width() - accessible.height();
    if (down == 0 || accessible.width() <= 0 || accessible.height() <= 0)
        return std::nullopt;
    const double measured = double(across) / double(down);
    if (measured < smallestFactor || measured > largestFactor)
        return std::nullopt;
    const double factor = usualFactorNear(measured);
    const double marginX = (screen.width() - accessible.width() * factor) / 2;
    const double marginY = (screen.height() - accessible.height() * factor) / 2;
    if (marginX < 1 || marginY < 1 || marginX > widestDrawnMargin * factor || std::abs(marginX - marginY) > 1)
        return std::nullopt;
    const int margin = int(std::lround(std::min(marginX, marginY)));
    return screen.marginsRemoved(QMargins(margin, margin, margin, margin));
}

// Whether the accessible place is the X place counted from this corner of
// the screen, which keeps its place in the application's units.
bool cornerFits(const QRect &accessible, const QRect &screen, double factor, QPoint corner)
{
    return near(accessible.x() - corner.x(), screen.x() - corner.x(), factor)
        && near(accessible.y() - corner.y(), screen.y() - corner.y(), factor);
}

// The corners (the screen's, and each monitor's) the application may count
// its place from. At factor 1 every corner gives the same place: the screen's.
std::vector<QPoint> cornersCountedFrom(
    const QRect &accessible, const QRect &screen, double factor, const std::vector<QPoint> &monitorCorners)
{
    std::vector<QPoint> candidates { QPoint(0, 0) };
    if (factor != 1)
        candidates.insert(candidates.end(), monitorCorners.begin(), monitorCorners.end());
    std::vector<QPoint> fitting;
    for (const QPoint &corner : candidates) {
        if (cornerFits(accessible, screen, factor, corner)
            && std::find(fitting.begin(), fitting.end(), corner) == fitting.end())
            fitting.push_back(corner);
    }
    return fitting;
}

} // namespace

std::optional<AccessibleScale> AccessibleScale::between(
    const QRect &accessible, const std::vector<OnScreen> &onScreen)
{
    const bool atOwnCorner = accessible.topLeft() == QPoint(0, 0);
    for (const OnScreen &screen : onScreen) {
        // What the application draws as its window first, when it says where.
        struct Variant
        {
            QRect rect;
            bool guessed;
        };
        std::vector<Variant> variants;
        if (screen.drawnMargins && !screen.drawnMargins->isNull())
            variants.push_back({ screen.rect.marginsRemoved(*screen.drawnMargins), false });
        variants.push_back({ screen.rect, false });
        for (const Variant &variant : variants) {
            const auto factor = factorBetween(accessible, variant.rect);
            if (!factor)
                continue;
            const std::vector<QPoint> corners
                = cornersCountedFrom(accessible, variant.rect, *factor, screen.monitorCorners);
            if (corners.size() == 1)
                return AccessibleScale(
                    *factor, corners.front(), corners.front(), false, *factor == 1 ? 0 : 1);
            // Two corners that count differently: which one the application means cannot be told.
            if (corners.size() > 1)
                continue;
            // Counted from the window's own corner (a window truly there is the
            // case above). Only at a factor desktops use: an odd one measured
            // here is margins the sizes leave out, and would misplace every point.
            if (atOwnCorner && usualFactorNear(*factor) == *factor)
                return AccessibleScale(
                    *factor, variant.rect.topLeft(), QPoint(0, 0), true, isWhole(*factor) ? 0 : 1);
        }
        if (!atOwnCorner || screen.drawnMargins)
            continue;
        if (const auto inset = evenlyInset(accessible, screen.rect)) {
            if (const auto factor = factorBetween(accessible, *inset))
                return AccessibleScale(*factor, inset->topLeft(), QPoint(0, 0), true, 1);
        }
    }
    return std::nullopt;
}

std::optional<AccessibleScale> AccessibleScale::between(
    const QRect &accessible, const std::vector<QRect> &onScreen)
{
    std::vector<OnScreen> windows;
    for (const QRect &rect : onScreen)
        windows.push_back({ rect, std::nullopt });
    return between(accessible, windows);
}

QPoint AccessibleScale::toApplication(QPoint root) const
{
    const QPoint offset = root - m_origin;
    if (m_factor == 1)
        return m_applicationOrigin + offset;
    return m_applicationOrigin
        + QPoint(int(std::floor(offset.x() / m_factor)), int(std::floor(offset.y() / m_factor)));
}

bool AccessibleScale::holdsCertainly(const QRect &element, QPoint root) const
{
    if (element.width() <= 0 || element.height() <= 0)
        return false;
    // The pixel before and the pixel after, edge to edge, in the application's
    // units, widened by how far its own rounding may lie either way.
    const auto holds = [this](int pixel, int origin, int applicationOrigin, int start, int length) {
        const double first = applicationOrigin + (pixel - 1 - origin) / m_factor - m_uncertainty;
        const double last = applicationOrigin + (pixel + 2 - origin) / m_factor + m_uncertainty;
        return start <= first && last <= double(start) + length;
    };
    return holds(root.x(), m_origin.x(), m_applicationOrigin.x(), element.x(), element.width())
        && holds(root.y(), m_origin.y(), m_applicationOrigin.y(), element.y(), element.height());
}
