#pragma once

#include <QObject>
#include <QPointer>
#include <QMargins>
#include <QRect>

class QWidget;

// Opens a top-level window over the window it belongs to: the window manager
// is told it is a dialog transient for that window, which keeps it above it,
// and it opens centred over it inside the available area of that window's
// screen. Once up, WindowScreenFit keeps its real frame inside.
class WindowPlacement : public QObject
{
    Q_OBJECT

public:
    // Lives as long as `window`. Without an owner the window belongs to its
    // parent's window, else to the application's active window when it opens.
    static void install(QWidget *window, QWidget *owner = nullptr);

    // Where a frame of `frame` size opens: centred over `over` (the area's
    // middle when empty), then moved into `area` and, when larger, cut to it.
    static QRect placed(QSize frame, const QRect &over, const QRect &area);
    // The window manager's frame around a top-level; zero until it was mapped once.
    static QMargins frameMargins(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowPlacement(QWidget *window, QWidget *owner);
    QWidget *owner() const;
    void place();

    QWidget *m_window;
    QPointer<QWidget> m_owner;
    bool m_placed = false;
};
