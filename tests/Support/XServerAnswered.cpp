#include "Support/XServerAnswered.h"

#include "Support/Capture/WaitUntil.h"

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace tandrel::test {

namespace {

bool roundTrip()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

} // namespace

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
