#pragma once

#include "Platform/ActiveAppObserver.h"

#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class X11WindowReader;
struct xcb_connection_t;

// Application switches on X11: PropertyNotify of _NET_ACTIVE_WINDOW on the
// root window, read on the main thread from a connection of its own. The
// application is named from the window's WM_CLASS, _NET_WM_PID and desktop file.
class X11ActiveAppObserver : public ActiveAppObserver
{
    Q_OBJECT

public:
    explicit X11ActiveAppObserver(QObject *parent = nullptr);
    ~X11ActiveAppObserver() override;

    void start() override;
    void stop() override;
    ActivatedApplication frontmostApplication() override;

    // Why observing is impossible here ("" when it works).
    QString unavailableReason() const { return m_unavailableReason; }

private:
    bool connectDisplay();
    void disconnectDisplay();
    void drain();
    void activeWindowChanged();
    ActivatedApplication readActive();

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<X11WindowReader> m_reader;
    std::unique_ptr<QSocketNotifier> m_notifier;
    uint32_t m_root = 0;
    QTimer m_noneSettle;
    QString m_unavailableReason;
};
