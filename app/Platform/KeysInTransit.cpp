#include "Platform/KeysInTransit.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace {

bool isKey(const QEvent *event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

// A key that never came out (an input method or a screen reader took it, or it
// went to no window) is forgotten after this long; a reader almost always
// answers for a key far sooner.
constexpr qint64 forgetAfterMs = 2000;

KeysInTransit *watch = nullptr;

} // namespace

// On the connection: sees each key event as Qt reads it, before it becomes a
// Qt event that any filter could take.
class KeysInTransit::Entry final : public QAbstractNativeEventFilter
{
public:
    explicit Entry(KeysInTransit &watch)
        : m_watch(watch)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        m_watch.read(type == XCB_KEY_PRESS ? QEvent::KeyPress : QEvent::KeyRelease, key->detail);
        return false;
    }

private:
    KeysInTransit &m_watch;
};

// On each window: object filters run after the application's, so what
// arrives here got past all of them, the original or a copy let go later.
class KeysInTransit::Exit final : public QObject
{
public:
    explicit Exit(KeysInTransit &watch)
        : m_watch(watch)
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (isKey(event))
            m_watch.passed(*static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    KeysInTransit &m_watch;
};

void KeysInTransit::startWatching()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (watch || !application || !application->nativeInterface<QNativeInterface::QX11Application>())
        return;
    watch = new KeysInTransit;
    application->installNativeEventFilter(watch->m_entry.get());
    // Lives as long as the application: a quit still settles after aboutToQuit.
    QObject::connect(application, &QObject::destroyed, [] {
        delete watch;
        watch = nullptr;
    });
}

bool KeysInTransit::noneHeld()
{
    return !watch || watch->isEmpty();
}

KeysInTransit::KeysInTransit()
    : m_entry(std::make_unique<Entry>(*this))
    , m_exit(std::make_unique<Exit>(*this))
{
    m_clock.start();
}

KeysInTransit::~KeysInTransit()
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        application->removeNativeEventFilter(m_entry.get());
    for (const QPointer<QWindow> &window : m_windows) {
        if (window)
            window->removeEventFilter(m_exit.get());
    }
}

void KeysInTransit::read(QEvent::Type type, quint32 scanCode)
{
    // The window the key goes to must be watched before Qt delivers it.
    watchWindows();
    // Keys an input method took never come out: without this they would pile up.
    forgetStale();
    m_held.push_back(Key { type, scanCode, m_clock.elapsed() });
}

void KeysInTransit::passed(const QKeyEvent &event)
{
    // Held keys come out in order: the first held key like this one is this
    // one, and any held before it never came out.
    const auto match = std::find_if(m_held.begin(), m_held.end(), [&event](const Key &held) {
        return held.type == event.type() && held.scanCode == event.nativeScanCode();
    });
    if (match != m_held.end())
        m_held.erase(m_held.begin(), match + 1);
}

void KeysInTransit::watchWindows()
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                        [](const QPointer<QWindow> &window) { return window.isNull(); }),
        m_windows.end());
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end())
            continue;
        window->installEventFilter(m_exit.get());
        m_windows.emplace_back(window);
    }
}

void KeysInTransit::forgetStale()
{
    const qint64 now = m_clock.elapsed();
    while (!m_held.empty() && now - m_held.front().readAtMs > forgetAfterMs)
        m_held.pop_front();
}

bool KeysInTransit::isEmpty()
{
    forgetStale();
    return m_held.empty();
}
