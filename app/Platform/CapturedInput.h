#pragma once

#include "Platform/ClickTarget.h"
#include "Platform/FocusSnapshot.h"

#include <QMetaType>
#include <QString>

#include <optional>

// One observed press, as the input source reports it. Modifier presses alone
// are never reported; they only prefix the next key's name ("Cmd+Shift+S").
struct CapturedInput
{
    enum class Kind { click, key, hotkey };
    enum class Hotkey { toggleVoiceNote };

    Kind kind = Kind::click;
    // click: global display coordinates, origin top-left of the primary screen.
    double x = 0;
    double y = 0;
    // click: 0 left, 1 right, 2 and up other buttons.
    int button = 0;
    // key: the readable key name.
    QString name;
    // hotkey
    Hotkey hotkey = Hotkey::toggleVoiceNote;
    // The focus at the moment the event was read, when the source took it.
    // Redaction must be decided for the focus the key was typed into, not the
    // focus at the (later) moment the coordinator handles it.
    std::optional<FocusSnapshot> focusAtEvent;
    // The press went to one of this process's own windows (the window under
    // the pointer for a click, the window with the keyboard focus for a key):
    // it is not part of the work being recorded.
    bool onOwnWindow = false;
    // The process owning the window the press went to; 0 when unknown.
    qint64 targetProcess = 0;
    // click: the window under the pointer at the press, when the source read it.
    std::optional<ClickTarget> clickTarget;
    // key: another program held a keyboard grab when the press was read, so
    // the key went to it whatever the focus says.
    bool keyboardGrabbed = false;
    // click: the press went to a panel (a dock window), where a tray that draws
    // the icons itself may show Tandrel's; only the tray's own report tells.
    bool onPanel = false;
    // When the source read the press (ms since the epoch; 0: not told).
    qint64 readAtMs = 0;
    // key: no application window had the keyboard (the focus on no window, on
    // the root over the bare desktop, or on the window manager's own), so the
    // key went to the desktop.
    bool toDesktop = false;

    static CapturedInput click(double x, double y, int button)
    {
        CapturedInput input;
        input.kind = Kind::click;
        input.x = x;
        input.y = y;
        input.button = button;
        return input;
    }
    static CapturedInput key(QString name)
    {
        CapturedInput input;
        input.kind = Kind::key;
        input.name = std::move(name);
        return input;
    }
    static CapturedInput hotkeyPress(Hotkey hotkey)
    {
        CapturedInput input;
        input.kind = Kind::hotkey;
        input.hotkey = hotkey;
        return input;
    }
};

Q_DECLARE_METATYPE(CapturedInput)
