#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Opens a top-level window inside the work area of the screen it opens on
// (panels left out), frame included, at any scale: cut to fit, its minimum
// size too where that would not fit, and centred. The window manager's frame
// is only known once the window is up: until then a title bar's height is
// assumed, and once it is known the window is moved and cut again if its
// frame still sticks out. Shown again, it stays where the user left it while
// that is inside its screen.
class WorkAreaPlacement : public QObject
{
    Q_OBJECT

public:
    // Lives as long as `window`.
    static void install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WorkAreaPlacement(QWidget *window);
    void place();
    void fitFramed();

    QWidget *m_window;
    // The minimum the window was designed with, before any screen cut it.
    QSize m_designedMinimum;
    bool m_placed = false;
    bool m_frameUnchecked = false;
};
