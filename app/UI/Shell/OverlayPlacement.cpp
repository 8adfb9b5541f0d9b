#include "UI/Shell/OverlayPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace OverlayPlacement {

QRect activeScreenArea()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centerOnActiveScreen(QWidget *widget)
{
    const QRect area = activeScreenArea();
    if (area.isEmpty())
        return;
    widget->move(area.center().x() - widget->width() / 2, area.center().y() - widget->height() / 2);
}

namespace {

constexpr int screenMargin = 12;
constexpr int windowGap = 8;

qint64 coveredArea(const QRect &place, const QList<QRect> &avoid)
{
    qint64 covered = 0;
    for (const QRect &window : avoid) {
        const QRect overlap = place.intersected(window);
        covered += qint64(overlap.width()) * overlap.height();
    }
    return covered;
}

} // namespace

QPoint clearOf(QSize size, const QRect &area, const QList<QRect> &avoid)
{
    const int left = area.left() + screenMargin;
    const int right = area.right() + 1 - screenMargin - size.width();
    const int top = area.top() + screenMargin;
    const int bottom = area.bottom() + 1 - screenMargin - size.height();
    const auto inside = [&](int x) { return std::clamp(x, left, std::max(left, right)); };
    const int centre = inside(area.center().x() - size.width() / 2);

    QList<QPoint> places { { centre, top } };
    for (const QRect &window : avoid)
        places.append(
            { inside(window.center().x() - size.width() / 2), window.top() - windowGap - size.height() });
    places.append({ centre, bottom });
    for (const QRect &window : avoid)
        places.append({ inside(window.center().x() - size.width() / 2), window.bottom() + 1 + windowGap });
    places << QPoint(left, top) << QPoint(inside(right), top) << QPoint(left, bottom)
           << QPoint(inside(right), bottom);

    QPoint best = places.first();
    qint64 least = std::numeric_limits<qint64>::max();
    for (const QPoint &place : places) {
        const QRect rect(place, size);
        if (rect.top() < area.top() || rect.bottom() > area.bottom())
            continue;
        const qint64 covered = coveredArea(rect, avoid);
        if (covered == 0)
            return place;
        // Covering some window anyway: lower is better, the menus and toolbars are at the top.
        if (covered < least || (covered == least && place.y() > best.y())) {
            least = covered;
            best = place;
        }
    }
    return best;
}

QList<QRect> applicationWindowFrames(const QWidget *except)
{
    QList<QRect> frames;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window == except || !window->isVisible() || window->isMinimized())
            continue;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop
            || window->testAttribute(Qt::WA_TransparentForMouseEvents)
            || window->windowFlags().testFlag(Qt::WindowTransparentForInput))
            continue;
        frames.append(window->frameGeometry());
    }
    return frames;
}

} // namespace OverlayPlacement
