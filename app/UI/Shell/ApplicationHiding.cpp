#include "UI/Shell/ApplicationHiding.h"

#include <QApplication>

bool ApplicationHiding::canBecomeMain(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return (type == Qt::Window || type == Qt::Dialog)
        && !(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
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
        hidden.window->show();
    }
    m_hiddenWindows.clear();
}

bool ApplicationHiding::bringForward()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && canBecomeMain(widget)) {
            widget->raise();
            widget->activateWindow();
            return true;
        }
    }
    return false;
}
