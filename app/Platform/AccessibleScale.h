#pragma once

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// How a window's coordinates on the accessibility bus relate to the X
// server's pixels. An application that scales itself (GTK with GDK_SCALE=2, Qt
// with QT_SCALE_FACTOR) reports positions and sizes in its own units, the
// screen's pixels divided by its factor; GTK 4, which knows no place on the
// screen, counts from its window's corner. The window's accessible extents
// against its X rectangle tell both.
class AccessibleScale
{
public:
    // The mapping for an accessible window with these extents (its "screen"
    // coordinates) that is one of these X rectangles (root coordinates: its
    // client window, the frame around it). Nothing when no one factor maps the
    // extents' size onto one of them and their place onto its place (or the
    // window's own corner): then the accessible window is not that X window,
    // or how it counts cannot be told.
    static std::optional<AccessibleScale> between(const QRect &accessible, const std::vector<QRect> &onScreen);

    double factor() const { return m_factor; }
    // Counted from the window's corner rather than the screen's.
    bool countsFromWindow() const { return m_origin != QPoint(0, 0); }
    // A root point in the application's units (the unit holding it).
    QPoint toApplication(QPoint root) const;

private:
    AccessibleScale(double factor, QPoint origin)
        : m_factor(factor)
        , m_origin(origin)
    {
    }

    double m_factor = 1;
    // The root point the application counts from: the screen's corner or its window's.
    QPoint m_origin;
};
