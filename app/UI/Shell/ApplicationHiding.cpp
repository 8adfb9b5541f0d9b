#include "UI/Shell/ApplicationHiding.h"

#include <QApplication>
#include <QWindow>

bool ApplicationHiding::canBecomeMain(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return (type == Qt::Window || type == Qt::Dialog)
        && !(widget->windowFlags() & (Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint))
        && !isTrayIcon(widget);
}

bool ApplicationHiding::isTrayIcon(const QWidget *widget)
{
    // An XEmbed tray's icon is a top-level widget of Qt's own, docked into the
    // tray; unmapped, it is not docked again when shown.
    return widget->inherits("QSystemTrayIconSys")
        || widget->objectName() == QLatin1String("QSystemTrayIconSys");
}

namespace {
constexpr const char *keepShownProperty = "tandrelKeepShownWhileRecording";
}

void ApplicationHiding::keepShownWhileRecording(QWidget *window)
{
    window->setProperty(keepShownProperty, true);
}

void ApplicationHiding::hide()
{
    if (m_hidden)
        return;
    m_hidden = true;
    m_hiddenWindows.clear();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && canBecomeMain(widget) && !widget->property(keepShownProperty).toBool()) {
            m_hiddenWindows.append({ widget, widget->saveGeometry() });
            widget->hide();
        }
    }
}

void ApplicationHiding::unhide()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    for (const HiddenWindow &hidden : std::as_const(m_hiddenWindows)) {
        if (!hidden.window)
            continue;
        hidden.window->restoreGeometry(hidden.geometry);
        keepPosition(hidden.window);
        hidden.window->show();
    }
    m_hiddenWindows.clear();
}

void ApplicationHiding::keepPosition(QWidget *window)
{
    // Qt leaves a position it never set itself (where the window manager first
    // put the window, or where the user dragged it) to the window manager at
    // every mapping, and it places the window anew. A position given through
    // the native window is one the window manager keeps: the inside of the
    // window where it was, so the frame is not counted twice.
    QWindow *handle = window->windowHandle();
    if (handle && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        handle->setPosition(window->geometry().topLeft());
}

bool ApplicationHiding::bringForward()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && canBecomeMain(widget)) {
            activate(widget);
            return true;
        }
    }
    return false;
}

void ApplicationHiding::activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
    // Qt forgets its active window when that window hides, but not the
    // keyboard focus of its native window. Shown again with a focus it never
    // lost in Qt's eyes, the window gets no new activation, and its shortcuts
    // (Ctrl+S, the menus) stay dead until the focus moves elsewhere and back.
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == window->windowHandle()
        && QApplication::activeWindow() != window) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(window);
        QT_WARNING_POP
    }
}
