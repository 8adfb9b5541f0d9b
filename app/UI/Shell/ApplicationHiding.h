#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// Hiding Tandrel while it records, and bringing it back: hide() puts away every
// visible normal window (the floating overlays and the tray icon stay), unhide() shows those
// again, and bringForward() raises and activates the first of them that can be
// a main window.
class ApplicationHiding
{
public:
    void hide();
    void unhide();
    // True when a window came forward.
    bool bringForward();
    // Raises the window and gives it the keyboard, in Qt's eyes too.
    static void activate(QWidget *window);

    bool isHidden() const { return m_hidden; }

    // A window the user works in while recording (the web companion) stays up.
    static void keepShownWhileRecording(QWidget *window);

    // A normal titled window (not a tool window, not an overlay that never
    // takes focus or bypasses the window manager, not the tray icon).
    static bool canBecomeMain(const QWidget *widget);
    // The window of an XEmbed tray's icon, which stays through every capture.
    static bool isTrayIcon(const QWidget *widget);

private:
    static void keepPosition(QWidget *window);

    struct HiddenWindow
    {
        QPointer<QWidget> window;
        // Window managers place a re-shown window anew; it goes back where the user had it.
        QByteArray geometry;
    };

    bool m_hidden = false;
    QList<HiddenWindow> m_hiddenWindows;
};
