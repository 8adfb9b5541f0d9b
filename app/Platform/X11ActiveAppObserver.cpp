#include "Platform/X11ActiveAppObserver.h"

#include "Core/TandrelLog.h"
#include "Platform/X11WindowReader.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Window managers clear _NET_ACTIVE_WINDOW for a moment while switching (0,
// then the new window about 1 ms later); only a "none" that lasts is reported.
constexpr int noneSettleMs = 60;

ActivatedApplication activated(const DesktopApplication &application)
{
    ActivatedApplication result;
    result.name = application.name;
    // The desktop-file id; without a desktop file the WM_CLASS instance is the
    // most stable name the application gives itself.
    result.desktopId = application.desktopId ? application.desktopId : application.wmClassInstance;
    result.isThisProcess = application.pid > 0 && application.pid == QCoreApplication::applicationPid();
    return result;
}

} // namespace

X11ActiveAppObserver::X11ActiveAppObserver(QObject *parent)
    : ActiveAppObserver(parent)
{
    m_noneSettle.setSingleShot(true);
    m_noneSettle.setInterval(noneSettleMs);
    connect(&m_noneSettle, &QTimer::timeout, this, &X11ActiveAppObserver::activeWindowChanged);
}

X11ActiveAppObserver::~X11ActiveAppObserver()
{
    stop();
    disconnectDisplay();
}

bool X11ActiveAppObserver::connectDisplay()
{
    if (m_connection)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_unavailableReason
            = QStringLiteral("Application switches need an X11 display (DISPLAY is not set; a "
                             "pure Wayland session is not supported).");
        return false;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_unavailableReason = QStringLiteral("Application switches could not connect to the X11 display %1.")
                                  .arg(qEnvironmentVariable("DISPLAY"));
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        m_unavailableReason = QStringLiteral("Application switches found no X11 screen.");
        return false;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_reader = std::make_unique<X11WindowReader>(m_connection, m_root);
    m_unavailableReason.clear();
    return true;
}

void X11ActiveAppObserver::disconnectDisplay()
{
    m_reader.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void X11ActiveAppObserver::start()
{
    if (m_notifier)
        return;
    if (!connectDisplay()) {
        TandrelLog::line(QStringLiteral("application switches unavailable: ") + m_unavailableReason);
        return;
    }
    // Only this connection's interest in the root window changes.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ActiveAppObserver::drain);
}

void X11ActiveAppObserver::stop()
{
    m_noneSettle.stop();
    if (!m_notifier)
        return;
    m_notifier.reset();
    const uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    // Drop what arrived meanwhile so a later start() reports only new switches.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        std::free(event);
}

void X11ActiveAppObserver::drain()
{
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == m_reader->activeWindowAtom())
                changed = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        TandrelLog::line(QStringLiteral("application switches lost the X11 connection"));
        m_notifier.reset();
        disconnectDisplay();
        return;
    }
    if (!changed)
        return;
    if (!m_reader->activeWindow()) {
        m_noneSettle.start();
        return;
    }
    m_noneSettle.stop();
    activeWindowChanged();
}

void X11ActiveAppObserver::activeWindowChanged()
{
    if (!m_notifier)
        return;
    emit applicationActivated(readActive());
}

ActivatedApplication X11ActiveAppObserver::readActive()
{
    const auto window = m_reader->activeWindow();
    if (!window)
        return {};
    const ActivatedApplication result = activated(m_reader->application(*window));
    // Reading replies may have queued events that the notifier will not signal again.
    if (m_notifier)
        QMetaObject::invokeMethod(this, &X11ActiveAppObserver::drain, Qt::QueuedConnection);
    return result;
}

ActivatedApplication X11ActiveAppObserver::frontmostApplication()
{
    if (!connectDisplay())
        return {};
    return readActive();
}
