#include "Platform/QueuedInputDelivery.h"

#include "Platform/KeysInTransit.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr char markerName[] = "_TANDREL_INPUT_MARKER";

// Notices the marker among the events Qt reads and keeps it from going further.
class MarkerFilter final : public QAbstractNativeEventFilter
{
public:
    MarkerFilter(xcb_window_t window, xcb_atom_t type)
        : m_window(window)
        , m_type(type)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->window != m_window || client->type != m_type)
            return false;
        m_seen = true;
        return true;
    }

    bool seen() const { return m_seen; }

private:
    xcb_window_t m_window;
    xcb_atom_t m_type;
    bool m_seen = false;
};

xcb_atom_t internAtom(xcb_connection_t *connection)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(markerName)), markerName), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

namespace QueuedInputDelivery {

namespace {

// Turns the event loop until what arrived has reached the widgets: every key
// that came in is past the filters that may hold keys (the accessibility
// bridge's answer from the bus), and, when `arrived` is given, it says all
// input sent before has been read.
bool settle(const std::function<bool()> &arrived, QDeadlineTimer deadline)
{
    // Wakes the wait below now and then, so the deadline is looked at.
    QTimer tick;
    tick.start(10);
    for (;;) {
        const bool read = !arrived || arrived();
        // The events read so far go to their windows now, and what a filter
        // let go meanwhile to its widget.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        if (read && KeysInTransit::noneHeld())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

Outcome deliver(QDeadlineTimer deadline)
{
    // Started with the application as a rule; from here on at the latest.
    KeysInTransit::startWatching();
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        // Keys already read may still be held on another platform too.
        settle({}, deadline);
        return Outcome::noX11;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t type = internAtom(connection);
    if (!screen || type == XCB_ATOM_NONE) {
        settle({}, deadline);
        return Outcome::timedOut;
    }

    // An unmapped input-only window of our own: with no event mask, an event sent
    // to it goes to its creator, behind every event the server queued for us before.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    MarkerFilter filter(window, type);
    application->installNativeEventFilter(&filter);
    xcb_client_message_event_t marker {};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = window;
    marker.type = type;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&marker));
    xcb_flush(connection);

    const bool delivered = settle([&filter] { return filter.seen(); }, deadline);

    application->removeNativeEventFilter(&filter);
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return delivered ? Outcome::delivered : Outcome::timedOut;
}

} // namespace QueuedInputDelivery
