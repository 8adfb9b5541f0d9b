#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// How a window's coordinates on the accessibility bus relate to the X
// server's pixels. An application that scales itself (GTK with GDK_SCALE=2, Qt
// with QT_SCALE_FACTOR) reports positions and sizes in its own units, the
// screen's pixels divided by its factor; GTK 4, which knows no place on the
// screen, counts from its window's corner, inside the margins its own
// decorations and shadow take. The window's accessible extents against its X
// rectangle tell both.
class AccessibleScale
{
public:
    // One X rectangle (root coordinates) a window may be reported as: its
    // client window or the frame around it, and the margins around what the
    // application draws as its window (_GTK_FRAME_EXTENTS), when it says.
    struct OnScreen
    {
        QRect rect;
        std::optional<QMargins> drawnMargins;
        // The top-left corners of the monitors the rectangle lies on: Qt
        // scaling itself counts from the corner of the monitor it puts its
        // window on (the corner keeps its place, the rest is divided).
        std::vector<QPoint> monitorCorners = {};
    };

    // The mapping for an accessible window with these extents (its "screen"
    // coordinates) that is one of these X rectangles. Nothing when no one
    // factor maps the extents' size onto one of them and their place onto its
    // place (or the window's own corner): then the accessible window is not
    // that X window, or how it counts cannot be told.
    static std::optional<AccessibleScale> between(
        const QRect &accessible, const std::vector<OnScreen> &onScreen);
    static std::optional<AccessibleScale> between(
        const QRect &accessible, const std::vector<QRect> &onScreen);

    double factor() const { return m_factor; }
    // Counted from the window's corner rather than the screen's.
    bool countsFromWindow() const { return m_fromWindow; }
    // Counted from a monitor's corner rather than the screen's.
    bool countsFromMonitor() const { return !m_fromWindow && m_origin != QPoint(0, 0); }
    // A root point in the application's units (the unit holding it).
    QPoint toApplication(QPoint root) const;
    // Whether an element with these extents holds the root pixel for certain:
    // the pixel and its neighbours on every side lie inside it however the
    // application rounded its own place on the screen. An application that
    // scales itself rounds where its window starts in its units (an odd pixel
    // at factor 2 is half a unit), and its controls' extents carry that
    // rounding: a pixel at the seam of two controls may lie in either.
    bool holdsCertainly(const QRect &element, QPoint root) const;

private:
    AccessibleScale(
        double factor, QPoint origin, QPoint applicationOrigin, bool fromWindow, double uncertainty)
        : m_factor(factor)
        , m_origin(origin)
        , m_applicationOrigin(applicationOrigin)
        , m_fromWindow(fromWindow)
        , m_uncertainty(uncertainty)
    {
    }

    double m_factor = 1;
    // The root point the application counts from: the screen's corner, its
    // monitor's or its window's; and what it calls that point.
    QPoint m_origin;
    QPoint m_applicationOrigin;
    bool m_fromWindow = false;
    // How far, in the application's units, its own reckoning of a point may
    // lie from the conversion's, either way.
    double m_uncertainty = 0;
};
