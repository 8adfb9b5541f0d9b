#include "Platform/AccessibleScale.h"

#include <cmath>

namespace {

// Beyond these no desktop scales, and a ratio there means another window.
constexpr double smallestFactor = 0.25;
constexpr double largestFactor = 8;

// The application rounds its units: one of them, and a pixel more, either way.
bool near(int application, int screen, double factor)
{
    return std::abs(application * factor - screen) <= std::ceil(factor) + 1;
}

bool sizeMaps(const QRect &accessible, const QRect &screen, double factor)
{
    return near(accessible.width(), screen.width(), factor) && near(accessible.height(), screen.height(), factor);
}

std::optional<double> factorBetween(const QRect &accessible, const QRect &screen)
{
    if (accessible.width() <= 0 || accessible.height() <= 0 || screen.width() <= 0 || screen.height() <= 0)
        return std::nullopt;
    const double measured
        = double(screen.width() + screen.height()) / double(accessible.width() + accessible.height());
    if (measured < smallestFactor || measured > largestFactor)
        return std::nullopt;
    // Desktops scale by whole numbers and quarters (1, 1.25, 1.5, 2): such a
    // factor, when it fits, converts without the measurement's rounding.
    const double usual = std::round(measured * 4) / 4;
    for (const double factor : { usual, measured }) {
        if (factor > 0 && sizeMaps(accessible, screen, factor))
            return factor;
    }
    return std::nullopt;
}

} // namespace

std::optional<AccessibleScale> AccessibleScale::between(
    const QRect &accessible, const std::vector<QRect> &onScreen)
{
    for (const QRect &screen : onScreen) {
        const auto factor = factorBetween(accessible, screen);
        if (!factor)
            continue;
        if (near(accessible.x(), screen.x(), *factor) && near(accessible.y(), screen.y(), *factor))
            return AccessibleScale(*factor, QPoint(0, 0));
        // Counted from the window's own corner (a window truly there is the case above).
        if (accessible.topLeft() == QPoint(0, 0))
            return AccessibleScale(*factor, screen.topLeft());
    }
    return std::nullopt;
}

QPoint AccessibleScale::toApplication(QPoint root) const
{
    const QPoint offset = root - m_origin;
    if (m_factor == 1)
        return offset;
    return QPoint(int(std::floor(offset.x() / m_factor)), int(std::floor(offset.y() / m_factor)));
}
