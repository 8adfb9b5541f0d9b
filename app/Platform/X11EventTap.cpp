#include "Platform/X11EventTap.h"

#include "Core/TandrelLog.h"
#include "Platform/KeyMap.h"
#include "Platform/TrayHostActivity.h"
#include "Platform/X11ClickTargetFinder.h"
#include "Platform/X11OwnMenus.h"
#include "Platform/X11WindowReader.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

constexpr int evdevLeftCtrl = 29, evdevLeftShift = 42, evdevRightShift = 54, evdevLeftAlt = 56,
              evdevCapsLock = 58, evdevRightCtrl = 97, evdevRightAlt = 100, evdevLeftMeta = 125,
              evdevRightMeta = 126;

bool isModifierKeysym(xkb_keysym_t sym)
{
    // Shift_L … Hyper_R, the ISO level and group shifts and locks, Mode_switch, Num_Lock.
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= 0xfe01 && sym <= 0xfe13)
        || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}

// Without XKB the modifier keys are known only by position.
KeyMap::Modifiers modifierAtPosition(int evdev)
{
    switch (evdev) {
    case evdevLeftShift:
    case evdevRightShift:
        return KeyMap::Modifier::Shift;
    case evdevLeftCtrl:
    case evdevRightCtrl:
        return KeyMap::Modifier::Control;
    case evdevLeftAlt:
    case evdevRightAlt:
        return KeyMap::Modifier::Alt;
    case evdevLeftMeta:
    case evdevRightMeta:
        return KeyMap::Modifier::Super;
    default:
        return {};
    }
}

// X button numbers: 1 left, 2 middle, 3 right, 4–7 wheel, 8 back, 9 forward.
std::optional<int> reportedButton(uint32_t xButton)
{
    switch (xButton) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    case 4:
    case 5:
    case 6:
    case 7:
        return std::nullopt; // scrolling is not a press
    default:
        return xButton >= 8 ? std::optional<int>(int(xButton) - 5) : std::nullopt;
    }
}

} // namespace

// Owns the dedicated connection and the keyboard state; used only on the
// reading thread once started.
class X11EventTap::Reader
{
public:
    explicit Reader(X11EventTap *tap)
        : m_tap(tap)
    {
    }

    ~Reader()
    {
        if (m_state)
            xkb_state_unref(m_state);
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        if (m_xkb)
            xkb_context_unref(m_xkb);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Connects and selects the raw events; the reason when that is impossible.
    QString open()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("Input capture needs an X11 display (DISPLAY is not set; a pure Wayland "
                                  "session is not supported).");
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return QStringLiteral("Input capture could not connect to the X11 display %1.")
                .arg(qEnvironmentVariable("DISPLAY"));
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        auto screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return QStringLiteral("Input capture found no X11 screen.");
        m_root = screens.data->root;

        const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (!xinput || !xinput->present)
            return QStringLiteral("Input capture needs the XInput extension of the X server.");
        m_xinputOpcode = xinput->major_opcode;
        auto *version = xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
        const bool hasXi2 = version && version->major_version >= 2;
        std::free(version);
        if (!hasXi2)
            return QStringLiteral("Input capture needs XInput 2 on the X server.");

        struct
        {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection { { XCB_INPUT_DEVICE_ALL_MASTER, 1 },
            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head));
        if (error) {
            std::free(error);
            return QStringLiteral("The X server refused to report raw input events.");
        }
        openKeyboardState();
        m_windows = std::make_unique<X11WindowReader>(m_connection, m_root);
        m_clickTargets = std::make_unique<X11ClickTargetFinder>(m_connection, m_root, *m_windows);
        m_clickTargets->open();
        m_ownMenus = std::make_unique<X11OwnMenus>(m_connection, m_root, qint64(::getpid()));
        m_ownMenus->open();
        xcb_flush(m_connection);
        return {};
    }

    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

    // Reads everything that arrived, including what replies queued meanwhile.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection) && !m_lostReported) {
            m_lostReported = true;
            TandrelLog::line(QStringLiteral("input capture lost its X11 connection"));
        }
    }

    bool isLost() const { return xcb_connection_has_error(m_connection); }

private:
    void openKeyboardState()
    {
        if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                nullptr, nullptr))
            return;
        m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!m_xkb)
            return;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
        if (device < 0)
            return;
        m_keymap = xkb_x11_keymap_new_from_device(m_xkb, m_connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (m_keymap)
            m_state = xkb_x11_state_new_from_device(m_keymap, m_connection, device);
    }

    void handle(xcb_generic_event_t *event)
    {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            // The windows as they were when the next press was sent.
            m_clickTargets->apply(event);
            m_ownMenus->apply(event);
            return;
        }
        auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
        if (generic->extension != m_xinputOpcode)
            return;
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS: {
            const auto *press = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
            keyPressed(press->detail, press->time);
            break;
        }
        case XCB_INPUT_RAW_KEY_RELEASE:
            keyReleased(reinterpret_cast<xcb_input_raw_key_release_event_t *>(event)->detail);
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            const auto *press = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
            buttonPressed(press->detail);
            break;
        }
        default:
            break;
        }
    }

    bool isModifierKey(uint32_t keycode) const
    {
        if (m_keymap) {
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, 0, &syms);
            return count > 0 && isModifierKeysym(syms[0]);
        }
        const int evdev = int(keycode) - KeyMap::xKeycodeOffset;
        return modifierAtPosition(evdev) != KeyMap::Modifiers() || evdev == evdevCapsLock;
    }

    KeyMap::Modifiers heldModifiers() const
    {
        KeyMap::Modifiers modifiers;
        if (m_state) {
            const auto active = [this](const char *name) {
                return xkb_state_mod_name_is_active(m_state, name,
                           static_cast<xkb_state_component>(
                               XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED))
                    > 0;
            };
            modifiers.setFlag(KeyMap::Modifier::Shift, active(XKB_MOD_NAME_SHIFT));
            modifiers.setFlag(KeyMap::Modifier::Control, active(XKB_MOD_NAME_CTRL));
            modifiers.setFlag(KeyMap::Modifier::Alt, active(XKB_MOD_NAME_ALT));
            modifiers.setFlag(KeyMap::Modifier::Super, active(XKB_MOD_NAME_LOGO));
            return modifiers;
        }
        for (uint32_t keycode : m_held)
            modifiers |= modifierAtPosition(int(keycode) - KeyMap::xKeycodeOffset);
        return modifiers;
    }

    // Which process the press went to, and whether that is this one.
    void stampTarget(CapturedInput &input, std::optional<xcb_window_t> window) const
    {
        const auto pid = window ? m_windows->owningProcess(*window) : std::nullopt;
        input.targetProcess = pid.value_or(0);
        input.onOwnWindow = pid && *pid == qint64(::getpid());
    }

    // Whether another client holds the keyboard. A grab request stamped well
    // after the press is refused either way: AlreadyGrabbed (or Frozen) while
    // another client holds the keyboard, InvalidTime otherwise, so asking never
    // takes the user's keys. The stamp is the press's server time plus about
    // twelve days: the server reads client times within half its 32-bit range
    // of its own clock, so a fixed far value could read as the past.
    bool keyboardGrabbedByAnother(xcb_timestamp_t pressTime)
    {
        const xcb_timestamp_t later = pressTime + (xcb_timestamp_t(1) << 30);
        auto *reply = xcb_grab_keyboard_reply(m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, later, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        // No answer: nothing tells the keys are ours to name.
        if (!reply)
            return true;
        const uint8_t status = reply->status;
        std::free(reply);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            // Never expected; give the keyboard back at once.
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
        }
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
    }

    // The tray's drawing of Tandrel's menu showed when the press was sent: a
    // menu window of the tray's, mapped as the tray said it would show it.
    bool trayShowsOwnMenu() const
    {
        return m_ownMenus->hostDrawnShowing(TrayHostActivity::shared().menuAboutToShowMs());
    }

    void keyPressed(uint32_t keycode, xcb_timestamp_t pressTime)
    {
        const bool repeat = m_held.count(keycode) > 0;
        if (!isModifierKey(keycode)) {
            const KeyMap::Modifiers modifiers = heldModifiers();
            CapturedInput input = KeyMap::isVoiceNoteHotkey(int(keycode), modifiers)
                ? CapturedInput::hotkeyPress(CapturedInput::Hotkey::toggleVoiceNote)
                : CapturedInput::key(KeyMap::name(int(keycode), modifiers));
            const auto target = m_windows->keyboardTarget();
            stampTarget(input, target);
            // While a menu of Tandrel's showed (the tray icon's), the keyboard
            // was its own: the keys that move in it or close it are Tandrel's,
            // though the menu may have gone by now and the focus be elsewhere.
            if (m_ownMenus->anyShowing() || TrayHostActivity::shared().isOwnMenuVisible())
                input.onOwnWindow = true;
            else
                input.keyboardGrabbed = keyboardGrabbedByAnother(pressTime);
            // A tray that draws Tandrel's menu itself holds the keyboard while
            // it shows it: the keys are Tandrel's, though the tray may have
            // closed the menu and let go of the keyboard by now.
            if (trayShowsOwnMenu()) {
                input.keyboardGrabbed = false;
                input.onOwnWindow = true;
            }
            // A grabbed key went to the grabbing program, not to the desktop.
            input.toDesktop = !input.keyboardGrabbed && !input.onOwnWindow
                && !(target && m_windows->applicationWindowOf(*target));
            m_tap->deliver(input);
        }
        // A repeat (or a doubled press) must not count the key as held twice.
        if (!repeat) {
            m_held.insert(keycode);
            if (m_state)
                xkb_state_update_key(m_state, keycode, XKB_KEY_DOWN);
        }
    }

    void keyReleased(uint32_t keycode)
    {
        // Doubled releases (XTest clients send them) must not release anything twice.
        if (m_held.erase(keycode) && m_state)
            xkb_state_update_key(m_state, keycode, XKB_KEY_UP);
    }

    void buttonPressed(uint32_t xButton)
    {
        const auto button = reportedButton(xButton);
        if (!button)
            return;
        double x = 0, y = 0;
        xcb_window_t underPointer = XCB_WINDOW_NONE;
        auto *pointer
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        if (pointer) {
            x = pointer->root_x;
            y = pointer->root_y;
            underPointer = pointer->child;
            std::free(pointer);
        }
        CapturedInput input = CapturedInput::click(x, y, *button);
        // Before any slower reading: a tray's report about this press is matched by it.
        input.readAtMs = QDateTime::currentMSecsSinceEpoch();
        // The window of the press's moment, which may have closed since (a
        // button that closes its dialog acts on the release).
        const ClickTarget target = m_clickTargets->at(int(x), int(y), underPointer);
        if (target.onDesktop) {
            input.targetProcess = 0;
            input.onOwnWindow = false;
        } else if (target.application && target.application->pid > 0) {
            input.targetProcess = target.application->pid;
            input.onOwnWindow = target.application->pid == qint64(::getpid());
        } else {
            stampTarget(input, target.stillThere ? std::optional<xcb_window_t>(target.window) : std::nullopt);
        }
        // The window under the pointer may hold one of Tandrel's own (the tray
        // icon, docked in the tray's panel): a press there is on Tandrel's window.
        if (!input.onOwnWindow && underPointer != XCB_WINDOW_NONE
            && m_windows->ownWindowEmbeddedUnderPointer(underPointer))
            input.onOwnWindow = true;
        // A menu of Tandrel's that shows holds the pointer: a press anywhere
        // goes to it (one outside closes it) and reaches no other program.
        if (m_ownMenus->anyShowing() || TrayHostActivity::shared().isOwnMenuVisible())
            input.onOwnWindow = true;
        // Tandrel's menu drawn by the tray holds the keyboard (and the pointer,
        // which every press holds a moment anyway): a press then is on it, or
        // closes it.
        if (trayShowsOwnMenu())
            input.onOwnWindow = true;
        if (!input.onOwnWindow && !target.onDesktop && m_windows->isPanel(target.window))
            input.onPanel = true;
        input.clickTarget = target;
        m_tap->deliver(input);
    }

    X11EventTap *m_tap;
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<X11WindowReader> m_windows;
    std::unique_ptr<X11ClickTargetFinder> m_clickTargets;
    std::unique_ptr<X11OwnMenus> m_ownMenus;
    xcb_window_t m_root = 0;
    uint8_t m_xinputOpcode = 0;
    xkb_context *m_xkb = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    std::set<uint32_t> m_held;
    bool m_lostReported = false;
};

X11EventTap::X11EventTap(FocusAtEvent focusAtEvent, QObject *parent)
    : InputEventSource(parent)
    , m_focusAtEvent(std::move(focusAtEvent))
{
}

X11EventTap::~X11EventTap()
{
    stop();
}

bool X11EventTap::start()
{
    if (m_thread)
        return true;
    auto reader = std::make_unique<Reader>(this);
    const QString reason = reader->open();
    if (!reason.isEmpty()) {
        m_unavailableReason = reason;
        TandrelLog::line(QStringLiteral("input capture unavailable: ") + reason);
        return false;
    }
    m_unavailableReason.clear();
    // Whatever the focus source needs to set up happens now, not at the first press.
    if (m_focusAtEvent)
        m_focusAtEvent(CapturedInput {});
    m_reader = std::move(reader);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("X11EventTap"));
    auto *notifier = new QSocketNotifier(m_reader->fileDescriptor(), QSocketNotifier::Read);
    Reader *readerPointer = m_reader.get();
    connect(notifier, &QSocketNotifier::activated, notifier, [readerPointer, notifier] {
        readerPointer->drain();
        if (readerPointer->isLost())
            notifier->setEnabled(false);
    });
    notifier->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, notifier, &QObject::deleteLater);
    m_thread->start();
    // Events that arrived while setting up are already queued inside xcb.
    QMetaObject::invokeMethod(
        notifier, [readerPointer] { readerPointer->drain(); }, Qt::QueuedConnection);
    return true;
}

void X11EventTap::stop()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_reader.reset();
}

void X11EventTap::deliver(const CapturedInput &input)
{
    CapturedInput stamped = input;
    if (stamped.readAtMs == 0)
        stamped.readAtMs = QDateTime::currentMSecsSinceEpoch();
    // This process's own windows are never asked: their accessibility answers
    // on the main thread, and their presses are not recorded anyway.
    if (m_focusAtEvent && !input.onOwnWindow)
        stamped.focusAtEvent = m_focusAtEvent(input);
    QMetaObject::invokeMethod(
        this, [this, stamped] { emit inputCaptured(stamped); }, Qt::QueuedConnection);
}
