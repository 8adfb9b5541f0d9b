#include "Support/XServerAnswered.h"

#include "Support/Capture/WaitUntil.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace tandrel::test {

namespace {

xcb_connection_t *ownConnection()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool roundTrip()
{
    xcb_connection_t *connection = ownConnection();
    if (!connection)
        return false;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

} // namespace

bool qtFocusAgreesWithXServer()
{
    xcb_connection_t *connection = ownConnection();
    if (!connection)
        return false;
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return false;
    const xcb_window_t focused = reply->focus;
    std::free(reply);
    // Only windows Qt has made on the server: winId() would make one.
    const auto onServer = [](const QWindow *window) { return window && window->handle() != nullptr; };
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    const bool ours = std::any_of(windows.begin(), windows.end(), [&](const QWindow *window) {
        return onServer(window) && static_cast<xcb_window_t>(window->winId()) == focused;
    });
    const QWindow *qtFocus = QGuiApplication::focusWindow();
    if (!qtFocus)
        return !ours;
    return onServer(qtFocus) && static_cast<xcb_window_t>(qtFocus->winId()) == focused;
}

bool waitForXServer()
{
    bool settled = true;
    for (int pass = 0; pass < 2; ++pass) {
        roundTrip();
        settled = deliverPostedEvents() && settled;
    }
    return settled;
}

} // namespace tandrel::test
