#include "Platform/KeyMap.h"

#include <array>

namespace KeyMap {
namespace {

// evdev code → name for the positions that have one; everything else is "Key(N)".
struct PositionName
{
    int evdevCode;
    const char *name;
};

constexpr std::array<PositionName, 52> positionNames { {
    { 1, "Escape" },
    { 2, "1" },
    { 3, "2" },
    { 4, "3" },
    { 5, "4" },
    { 6, "5" },
    { 7, "6" },
    { 8, "7" },
    { 9, "8" },
    { 10, "9" },
    { 11, "0" },
    { 12, "-" },
    { 13, "=" },
    { 14, "Delete" },
    { 15, "Tab" },
    { 16, "Q" },
    { 17, "W" },
    { 18, "E" },
    { 19, "R" },
    { 20, "T" },
    { 21, "Y" },
    { 22, "U" },
    { 23, "I" },
    { 24, "O" },
    { 25, "P" },
    { 26, "[" },
    { 27, "]" },
    { 28, "Return" },
    { 30, "A" },
    { 31, "S" },
    { 32, "D" },
    { 33, "F" },
    { 34, "G" },
    { 35, "H" },
    { 36, "J" },
    { 37, "K" },
    { 38, "L" },
    { 39, ";" },
    { 40, "'" },
    { 41, "`" },
    { 43, "\\" },
    { 44, "Z" },
    { 45, "X" },
    { 46, "C" },
    { 47, "V" },
    { 48, "B" },
    { 49, "N" },
    { 50, "M" },
    { 51, "," },
    { 52, "." },
    { 53, "/" },
    { 57, "Space" },
} };

struct ExtraName
{
    int evdevCode;
    const char *name;
};

constexpr std::array<ExtraName, 5> extraNames { {
    { 96, "Enter" }, // keypad Enter
    { 103, "Up" },
    { 105, "Left" },
    { 106, "Right" },
    { 108, "Down" },
} };

constexpr int evdevKeyV = 47;

} // namespace

QString baseName(int xKeycode)
{
    const int evdev = xKeycode - xKeycodeOffset;
    for (const auto &entry : positionNames) {
        if (entry.evdevCode == evdev)
            return QString::fromLatin1(entry.name);
    }
    for (const auto &entry : extraNames) {
        if (entry.evdevCode == evdev)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Key(%1)").arg(xKeycode);
}

QString name(int xKeycode, Modifiers modifiers)
{
    QString prefix;
    const auto add = [&prefix](const char *word) {
        prefix += QLatin1String(word);
        prefix += QLatin1Char('+');
    };
    if (modifiers.testFlag(Modifier::Super))
        add("Cmd");
    if (modifiers.testFlag(Modifier::Alt))
        add("Opt");
    if (modifiers.testFlag(Modifier::Control))
        add("Ctrl");
    if (modifiers.testFlag(Modifier::Shift))
        add("Shift");
    return prefix + baseName(xKeycode);
}

bool isVoiceNoteHotkey(int xKeycode, Modifiers modifiers)
{
    const Modifiers relevant = modifiers & (Modifier::Control | Modifier::Alt | Modifier::Super);
    return xKeycode - xKeycodeOffset == evdevKeyV && relevant == (Modifier::Control | Modifier::Alt);
}

} // namespace KeyMap
