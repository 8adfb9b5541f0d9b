#include "UI/Shell/OverlayPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void anchorTopCenter(QWidget *widget)
{
    const QRect area = activeScreenArea();
    if (area.isEmpty())
        return;
    widget->move(area.center().x() - widget->width() / 2, area.top() + 12);
}

} // namespace OverlayPlacement
