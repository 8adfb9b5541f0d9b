#pragma once

#include <QObject>

class QWidget;

// Keeps a window's frame, title bar included, inside its screen's available
// area: the window manager's frame is only known once the window is up, so the
// window is shortened and moved then, and again whenever it moves or grows.
class WindowScreenFit : public QObject
{
    Q_OBJECT

public:
    // Lives as long as `window`.
    static void install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowScreenFit(QWidget *window);
    void fit();

    QWidget *m_window;
    bool m_fitting = false;
};
