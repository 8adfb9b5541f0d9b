#pragma once

#include <QFlags>
#include <QString>

// Readable names of key presses. Names follow key positions (the evdev code of
// the key, that is the X keycode minus 8), not the characters the active
// layout would type, so a log reads the same on every keyboard layout.
namespace KeyMap {

enum class Modifier : unsigned {
    Shift = 0x1,
    Control = 0x2,
    Alt = 0x4, // named "Opt"
    Super = 0x8, // named "Cmd"
};
Q_DECLARE_FLAGS(Modifiers, Modifier)

// X keycodes are evdev codes offset by 8 on every evdev-based server.
constexpr int xKeycodeOffset = 8;

// The name of an X keycode without modifiers: "A", "Return", "Key(96)".
QString baseName(int xKeycode);

// The full name: modifier words "Cmd", "Opt", "Ctrl", "Shift" in that order,
// joined with "+" in front of the base name ("Cmd+Shift+S").
QString name(int xKeycode, Modifiers modifiers);

// Control+Alt+V (the V position) toggles a voice note; Shift and locks do not
// matter, Super makes it an ordinary key.
bool isVoiceNoteHotkey(int xKeycode, Modifiers modifiers);

} // namespace KeyMap

Q_DECLARE_OPERATORS_FOR_FLAGS(KeyMap::Modifiers)
