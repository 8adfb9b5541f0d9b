// GLib (through libatspi) first: its headers must not see Qt's keyword macros.
#include <glib-unix.h>
#include <glib.h>

#include "Platform/X11FocusTracker.h"

#include "Core/TandrelLog.h"
#include "Platform/AtSpiFocusReader.h"
#include "Platform/Redactor.h"
#include "Platform/X11DisplayLayout.h"
#include "Platform/X11WindowReader.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <vector>
#include <xcb/xcb.h>

namespace {
constexpr auto startTimeout = std::chrono::seconds(5);
}

// Everything that lives on the tracker thread.
class X11FocusTracker::Worker
{
public:
    explicit Worker(X11FocusTracker *tracker)
        : m_tracker(tracker)
    {
    }

    ~Worker()
    {
        if (m_source) {
            g_source_destroy(m_source);
            g_source_unref(m_source);
        }
        m_reader.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    QString openDisplay(GMainContext *context)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return QStringLiteral("Focus snapshots could not connect to the X11 display %1.")
                .arg(qEnvironmentVariable("DISPLAY"));
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return QStringLiteral("Focus snapshots found no X11 screen.");
        m_root = screens.data->root;
        m_screen = screens.data;
        m_reader = std::make_unique<X11WindowReader>(m_connection, m_root);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_source = g_unix_fd_source_new(xcb_get_file_descriptor(m_connection), G_IO_IN);
        g_source_set_callback(m_source, G_SOURCE_FUNC(&Worker::onReadable), this, nullptr);
        g_source_attach(m_source, context);
        return {};
    }

    QString openAccessibility(GMainContext *context)
    {
        m_accessibility = std::make_unique<AtSpiFocusReader>();
        const QString reason = m_accessibility->open(context, [this] { focusMoved(); });
        if (!reason.isEmpty())
            m_accessibility.reset();
        return reason;
    }

    // The active application and title, the focused element when it belongs
    // to that application, and the page address found after the last change.
    FocusReading cachedReading()
    {
        FocusReading reading = activeReading();
        if (reading.application && m_accessibility) {
            const auto last = m_accessibility->lastFocus();
            if (last && last->pid == reading.application->pid && last->pid > 0)
                reading.element = last->element;
            if (m_pageAddressPid == reading.application->pid)
                reading.url = m_pageAddress;
            reading.onAccessibilityBus = reading.element || knownOnBus(reading.application->pid);
        }
        return reading;
    }

    // For a click: the application and window X found at the press, and the
    // element under the point in that window's application. The element
    // counts only when the same window is still there once the application
    // has answered: had it closed meanwhile, the answer may come from another
    // of its windows, or from what the application still knows of the one gone.
    FocusReading readingAt(const ClickTarget &target, int x, int y)
    {
        FocusReading reading = X11FocusTracker::clickReadingFromX(target);
        if (!reading.application || target.onDesktop)
            return reading;
        const qint64 pid = reading.application->pid;
        if (pid > 0 && m_pageAddressPid == pid)
            reading.url = m_pageAddress;
        if (!m_accessibility || !target.stillThere || pid <= 0 || pid == QCoreApplication::applicationPid())
            return reading;
        auto hit = m_accessibility->elementAt(pid, QPoint(x, y), rectsOf(target.window), target.title);
        if (hit && windowAt(x, y) == target.window)
            reading.element = std::move(hit);
        reading.onAccessibilityBus = reading.element || knownOnBus(pid);
        return reading;
    }

    // After a focus or window change: the page address is looked up once here,
    // off the input path, so stamps taken at a press carry it.
    void focusMoved()
    {
        m_pageAddressPid = 0;
        m_pageAddress.reset();
        FocusReading reading = activeReading();
        if (reading.application && m_accessibility) {
            const qint64 pid = reading.application->pid;
            // This process's own windows answer on the main thread, which may be
            // waiting for this thread: never ask them synchronously.
            if (pid > 0 && pid != QCoreApplication::applicationPid()) {
                // An application that has kept its focus since before we
                // listened reports no focus event: ask it once.
                const auto last = m_accessibility->lastFocus();
                if (!last || last->pid != pid)
                    m_accessibility->focusedElementOf(pid);
                // Asked again at every change: an application may join the bus late.
                const auto focused = m_accessibility->lastFocus();
                m_onBus[pid] = (focused && focused->pid == pid) || m_accessibility->isOnBus(pid);
                m_pageAddress = m_accessibility->pageAddressOf(pid);
                m_pageAddressPid = pid;
            }
        }
        m_tracker->publish(cachedReading());
    }

    // Asks the application itself (never this process: the reading names none of its windows).
    FocusReading freshReading()
    {
        FocusReading reading = activeReading();
        if (reading.application && m_accessibility) {
            const qint64 pid = reading.application->pid;
            if (pid > 0 && pid != QCoreApplication::applicationPid()) {
                reading.element = m_accessibility->focusedElementOf(pid);
                m_onBus[pid] = reading.element || m_accessibility->isOnBus(pid);
                reading.url = m_accessibility->pageAddressOf(pid);
                m_pageAddress = reading.url;
                m_pageAddressPid = pid;
            }
            reading.onAccessibilityBus = knownOnBus(pid);
        }
        return reading;
    }

private:
    // Whether the application was last found on the bus; this process counts
    // as on it (its presses are never recorded, and it is never asked).
    bool knownOnBus(qint64 pid)
    {
        if (pid <= 0)
            return false;
        if (pid == QCoreApplication::applicationPid())
            return true;
        const auto last = m_accessibility->lastFocus();
        if (last && last->pid == pid)
            return true;
        const auto known = m_onBus.find(pid);
        if (known != m_onBus.end())
            return known->second;
        return m_onBus[pid] = m_accessibility->isOnBus(pid);
    }

    static gboolean onReadable(gint, GIOCondition, gpointer self)
    {
        auto *worker = static_cast<Worker *>(self);
        bool windowChanged = false;
        bool titleChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(worker->m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            // The active window going away (or back) may leave _NET_ACTIVE_WINDOW as it was.
            if (type == XCB_UNMAP_NOTIFY)
                windowChanged
                    |= worker->m_watchedWindow == reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
            else if (type == XCB_MAP_NOTIFY)
                windowChanged
                    |= worker->m_watchedWindow == reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            else if (type == XCB_DESTROY_NOTIFY)
                windowChanged |= worker->m_watchedWindow
                    == reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (notify->window == worker->m_root)
                    windowChanged |= notify->atom == worker->m_reader->activeWindowAtom();
                else if (notify->atom == worker->m_reader->netWmNameAtom()
                    || notify->atom == XCB_ATOM_WM_NAME)
                    titleChanged |= worker->m_activeWindow == notify->window;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(worker->m_connection)) {
            TandrelLog::line(QStringLiteral("focus snapshots lost the X11 connection"));
            return G_SOURCE_REMOVE;
        }
        if (windowChanged) {
            worker->m_activeWindow.reset();
            worker->focusMoved();
        } else if (titleChanged) {
            worker->m_tracker->publish(worker->cachedReading());
        }
        return G_SOURCE_CONTINUE;
    }

    // Where X shows a top-level window now: its client's rectangle (with the
    // margins a client drawing its own decorations keeps), then the frame's
    // (an application may report either as its window).
    std::vector<AccessibleScale::OnScreen> rectsOf(xcb_window_t topLevel)
    {
        std::vector<AccessibleScale::OnScreen> rects;
        const auto client = m_reader->clientOf(topLevel);
        if (client) {
            if (const auto rect = m_reader->rectOnRoot(*client))
                rects.push_back({ *rect, m_reader->drawnMargins(*client) });
        }
        if (!client || *client != topLevel) {
            if (const auto rect = m_reader->rectOnRoot(topLevel))
                rects.push_back({ *rect, std::nullopt });
        }
        const std::vector<QRect> monitors = X11DisplayLayout::monitorsOf(m_connection, m_screen);
        for (AccessibleScale::OnScreen &onScreen : rects) {
            for (const QRect &monitor : monitors) {
                if (monitor.intersects(onScreen.rect))
                    onScreen.monitorCorners.push_back(monitor.topLeft());
            }
        }
        return rects;
    }

    // The top-level window under a root point now (input regions count).
    xcb_window_t windowAt(int x, int y)
    {
        auto *reply = xcb_translate_coordinates_reply(m_connection,
            xcb_translate_coordinates(m_connection, m_root, m_root, int16_t(x), int16_t(y)), nullptr);
        if (!reply)
            return XCB_WINDOW_NONE;
        const xcb_window_t child = reply->child;
        std::free(reply);
        return child;
    }

    FocusReading activeReading()
    {
        FocusReading reading;
        const auto window = m_reader->activeWindow();
        if (!window) {
            m_activeWindow.reset();
            return reading;
        }
        if (m_activeWindow != window) {
            // Follow the title of the active window only, and whether it goes away.
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT,
                           watched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            if (m_watchedWindow != XCB_WINDOW_NONE && m_watchedWindow != *window)
                xcb_change_window_attributes(m_connection, m_watchedWindow, XCB_CW_EVENT_MASK, &none);
            xcb_change_window_attributes(m_connection, *window, XCB_CW_EVENT_MASK, &watched);
            xcb_flush(m_connection);
            m_watchedWindow = *window;
            m_activeWindow = window;
            m_activeApplication = m_reader->application(*window);
        }
        // Tandrel's own windows are not part of the recorded work: no reading names them.
        if (m_activeApplication.pid > 0 && m_activeApplication.pid == QCoreApplication::applicationPid())
            return reading;
        reading.application = m_activeApplication;
        reading.window = m_reader->title(*window);
        return reading;
    }

    X11FocusTracker *m_tracker;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    const xcb_screen_t *m_screen = nullptr;
    std::unique_ptr<X11WindowReader> m_reader;
    std::unique_ptr<AtSpiFocusReader> m_accessibility;
    GSource *m_source = nullptr;
    std::optional<xcb_window_t> m_activeWindow;
    xcb_window_t m_watchedWindow = XCB_WINDOW_NONE;
    DesktopApplication m_activeApplication;
    qint64 m_pageAddressPid = 0;
    std::optional<QString> m_pageAddress;
    std::map<qint64, bool> m_onBus;
};

X11FocusTracker &X11FocusTracker::shared()
{
    static X11FocusTracker tracker;
    return tracker;
}

X11FocusTracker::~X11FocusTracker()
{
    if (m_thread.joinable()) {
        if (m_loop)
            g_main_loop_quit(m_loop);
        m_thread.join();
    }
}

bool X11FocusTracker::ensureStarted()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable() && !m_startFinished) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_startFinished = true;
            m_unavailableReason = QStringLiteral("Focus snapshots need an X11 display (DISPLAY is not set; a "
                                                 "pure Wayland session is not supported).");
            return false;
        }
        m_thread = std::thread([this] { run(); });
    }
    if (!m_started.wait_for(lock, startTimeout, [this] { return m_startFinished; }))
        return false;
    return m_displayAvailable;
}

void X11FocusTracker::run()
{
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    auto worker = std::make_unique<Worker>(this);
    QString reason = worker->openDisplay(m_context);
    const bool display = reason.isEmpty();
    bool accessibility = false;
    if (display) {
        reason = worker->openAccessibility(m_context);
        accessibility = reason.isEmpty();
    }
    if (!reason.isEmpty())
        TandrelLog::line(QStringLiteral("focus snapshots limited: ") + reason);
    {
        std::lock_guard lock(m_mutex);
        m_displayAvailable = display;
        m_accessibilityAvailable = accessibility;
        m_unavailableReason = reason;
        m_worker = display ? worker.get() : nullptr;
        m_startFinished = true;
    }
    m_started.notify_all();
    if (display) {
        worker->focusMoved();
        g_main_loop_run(m_loop);
    }
    {
        std::lock_guard lock(m_mutex);
        m_worker = nullptr;
    }
    worker.reset();
    g_main_context_pop_thread_default(m_context);
}

QString X11FocusTracker::unavailableReason() const
{
    std::lock_guard lock(m_mutex);
    return m_unavailableReason;
}

bool X11FocusTracker::accessibilityAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_accessibilityAvailable;
}

void X11FocusTracker::publish(const FocusReading &reading)
{
    std::lock_guard lock(m_mutex);
    m_cached = reading;
}

FocusSnapshot X11FocusTracker::cachedSnapshot() const
{
    std::lock_guard lock(m_mutex);
    return Redactor::snapshot(m_cached);
}

FocusSnapshot X11FocusTracker::freshSnapshot(int timeoutMs)
{
    return Redactor::snapshot(freshReading(timeoutMs));
}

std::optional<FocusReading> X11FocusTracker::askWorker(
    const std::function<FocusReading(Worker &)> &question, int timeoutMs, bool remember)
{
    if (!ensureStarted())
        return FocusReading {};
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker)
            return FocusReading {};
    }
    struct Job
    {
        X11FocusTracker *tracker;
        std::function<FocusReading(Worker &)> question;
        bool remember;
        std::promise<FocusReading> done;
    };
    auto *job = new Job { this, question, remember, {} };
    auto answer = job->done.get_future();
    g_main_context_invoke_full(
        m_context, G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto *job = static_cast<Job *>(data);
            Worker *worker = job->tracker->m_worker;
            FocusReading reading = worker ? job->question(*worker) : FocusReading {};
            if (job->remember)
                job->tracker->publish(reading);
            job->done.set_value(reading);
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job *>(data); });
    if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return answer.get();
    return std::nullopt;
}

FocusReading X11FocusTracker::clickReadingFromX(const ClickTarget &target)
{
    FocusReading reading;
    if (target.onDesktop) {
        DesktopApplication desktop;
        desktop.name = ClickTarget::desktopName();
        reading.application = desktop;
        return reading;
    }
    reading.application = target.application;
    reading.window = target.title;
    return reading;
}

FocusReading X11FocusTracker::readingAt(const CapturedInput &click, int timeoutMs)
{
    // Without the window of the press nothing can be told about it: the
    // focused application's control is not what was clicked.
    if (!click.clickTarget)
        return FocusReading {};
    const ClickTarget target = *click.clickTarget;
    const int x = int(click.x), y = int(click.y);
    // Not remembered: the element under a click is not where keys go.
    if (auto answer
        = askWorker([=](Worker &worker) { return worker.readingAt(target, x, y); }, timeoutMs, false))
        return *answer;
    return clickReadingFromX(target);
}

FocusReading X11FocusTracker::freshReading(int timeoutMs)
{
    if (auto answer = askWorker([](Worker &worker) { return worker.freshReading(); }, timeoutMs, true))
        return *answer;
    TandrelLog::line(QStringLiteral("focus snapshot answered late; using the last known focus"));
    std::lock_guard lock(m_mutex);
    FocusReading known = m_cached;
    // A listed application that does not answer may have moved its focus to a
    // password field since it last said where it was: keys typed there stay hidden.
    if (known.application && Redactor::isKnownElectronApp(*known.application))
        known.element.reset();
    return known;
}

namespace {

// Presses read this soon after an answer came were queued while waiting for it.
constexpr std::chrono::milliseconds queuedReadWindow { 5 };

// A key that went to no application's window is the desktop's, as a click
// on the bare desktop is; nothing there is known to receive it by name.
FocusSnapshot desktopKeySnapshot()
{
    FocusSnapshot snapshot;
    snapshot.app = ClickTarget::desktopName();
    snapshot.shouldRedactKeys = true;
    snapshot.redactionReason = KeyRedactionReason::unknownFocus;
    return snapshot;
}

bool movesFocus(const CapturedInput &input)
{
    if (input.kind == CapturedInput::Kind::click)
        return true;
    if (input.kind != CapturedInput::Kind::key)
        return false;
    const QString base = input.name.section(QLatin1Char('+'), -1);
    return base == QLatin1String("Tab") || base == QLatin1String("Return") || base == QLatin1String("Enter")
        || base == QLatin1String("Escape");
}

} // namespace

FocusSnapshot X11FocusTracker::snapshotForInput(const CapturedInput &input)
{
    const auto now = std::chrono::steady_clock::now();
    bool settling;
    {
        std::lock_guard lock(m_mutex);
        settling = m_lastFocusMove != std::chrono::steady_clock::time_point {}
            && now - m_lastFocusMove < focusSettle;
        if (movesFocus(input))
            m_lastFocusMove = now;
    }
    if (input.kind == CapturedInput::Kind::click)
        return Redactor::snapshot(readingAt(input, clickAnswerTimeoutMs));
    if (input.kind != CapturedInput::Kind::key)
        return cachedSnapshot();
    if (input.toDesktop)
        return desktopKeySnapshot();
    FocusReading cached;
    FocusSnapshot queuedBehind;
    {
        std::lock_guard lock(m_mutex);
        cached = m_cached;
        if (m_lastAnswerRedacted && now - m_lastAnswerAt < queuedReadWindow) {
            queuedBehind.shouldRedactKeys = true;
            queuedBehind.redactionReason = m_lastAnswerReason;
        }
    }
    const FocusSnapshot followed = Redactor::stricter(Redactor::snapshotForKey(cached, input), queuedBehind);
    if (!settling)
        return followed;
    const FocusSnapshot asked
        = Redactor::stricter(Redactor::snapshotForKey(freshReading(pressAnswerTimeoutMs), input), followed);
    {
        std::lock_guard lock(m_mutex);
        m_lastAnswerAt = std::chrono::steady_clock::now();
        m_lastAnswerRedacted = asked.shouldRedactKeys;
        m_lastAnswerReason = asked.redactionReason;
    }
    return asked;
}
