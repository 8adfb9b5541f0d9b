#pragma once

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// How a window's coordinates on the accessibility bus relate to the X
// server's pixels. An application that scales itself (GTK with GDK_SCALE=2, Qt
// with QT_SCALE_FACTOR) reports screen positions and sizes in its own units,
// the screen's pixels divided by its factor: the window's accessible extents
// against its X rectangle tell that factor.
class AccessibleScale
{
public:
    // The mapping for an accessible window with these extents (screen
    // coordinates in the application's units) that is one of these X
    // rectangles (root coordinates: its client window, the frame around it).
    // Nothing when no one factor maps both the extents' size and position onto
    // one of them: then that window is not the X window, or its factor cannot be told.
    static std::optional<AccessibleScale> between(const QRect &accessible, const std::vector<QRect> &onScreen);

    double factor() const { return m_factor; }
    // A root point in the application's units (the pixel holding it).
    QPoint toApplication(QPoint root) const;

private:
    explicit AccessibleScale(double factor)
        : m_factor(factor)
    {
    }

    double m_factor = 1;
};
