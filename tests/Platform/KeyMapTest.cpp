#include "Platform/KeyMap.h"

#include <gtest/gtest.h>

namespace {

using KeyMap::Modifier;
using KeyMap::Modifiers;

// X keycodes of the positions (evdev code + 8).
constexpr int keyA = 38, keyS = 39, keyV = 55, keyZ = 52, key1 = 10, keyReturn = 36, keyTab = 23,
              keyBackspace = 22, keyEscape = 9, keySpace = 65, keyKpEnter = 104, keyUp = 111, keyLeft = 113,
              keyRight = 114, keyDown = 116, keyBackslash = 51, keyGrave = 49, keyF1 = 67, keyIso102 = 94,
              keyDelete = 119, keyKp1 = 87;

struct NameCase
{
    int keycode;
    Modifiers modifiers;
    const char *expected;
};

class KeyMapNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(KeyMapNameTest, NamesKeyByPositionWithModifierPrefixes)
{
    const auto &c = GetParam();
    EXPECT_EQ(KeyMap::name(c.keycode, c.modifiers).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyMapNameTest,
    ::testing::Values(NameCase { keyA, {}, "A" }, NameCase { keyZ, {}, "Z" },
        NameCase { key1, Modifier::Shift, "Shift+1" }, NameCase { keyReturn, {}, "Return" },
        NameCase { keyTab, {}, "Tab" }, NameCase { keyBackspace, {}, "Delete" },
        NameCase { keyEscape, {}, "Escape" }, NameCase { keySpace, {}, "Space" },
        NameCase { keyKpEnter, {}, "Enter" }, NameCase { keyUp, {}, "Up" }, NameCase { keyLeft, {}, "Left" },
        NameCase { keyRight, {}, "Right" }, NameCase { keyDown, {}, "Down" },
        NameCase { keyBackslash, {}, "\\" }, NameCase { keyGrave, {}, "`" },
        NameCase { keyS, Modifier::Super | Modifier::Shift, "Cmd+Shift+S" },
        NameCase { keyZ, Modifier::Alt | Modifier::Control | Modifier::Shift, "Opt+Ctrl+Shift+Z" },
        NameCase { keyV, Modifier::Super | Modifier::Alt | Modifier::Control, "Cmd+Opt+Ctrl+V" },
        NameCase { keyV, Modifier::Control, "Ctrl+V" },
        // Keys without a name carry their X keycode.
        NameCase { keyF1, {}, "Key(67)" }, NameCase { keyIso102, {}, "Key(94)" },
        NameCase { keyDelete, {}, "Key(119)" }, NameCase { keyKp1, Modifier::Control, "Ctrl+Key(87)" },
        NameCase { 255, {}, "Key(255)" }, NameCase { 8, {}, "Key(8)" }));

TEST(KeyMapTest, EveryPositionOfTheTableHasItsName)
{
    const char *row = "QWERTYUIOP";
    for (int i = 0; row[i]; ++i)
        EXPECT_EQ(KeyMap::baseName(24 + i), QString(QChar(row[i])));
    const char *home = "ASDFGHJKL";
    for (int i = 0; home[i]; ++i)
        EXPECT_EQ(KeyMap::baseName(38 + i), QString(QChar(home[i])));
    const char *bottom = "ZXCVBNM";
    for (int i = 0; bottom[i]; ++i)
        EXPECT_EQ(KeyMap::baseName(52 + i), QString(QChar(bottom[i])));
    const char *digits = "1234567890-=";
    for (int i = 0; digits[i]; ++i)
        EXPECT_EQ(KeyMap::baseName(10 + i), QString(QChar(digits[i])));
    EXPECT_EQ(KeyMap::baseName(34), "[");
    EXPECT_EQ(KeyMap::baseName(35), "]");
    EXPECT_EQ(KeyMap::baseName(47), ";");
    EXPECT_EQ(KeyMap::baseName(48), "'");
    EXPECT_EQ(KeyMap::baseName(59), ",");
    EXPECT_EQ(KeyMap::baseName(60), ".");
    EXPECT_EQ(KeyMap::baseName(61), "/");
}

TEST(KeyMapTest, VoiceNoteHotkeyIsControlAltVWhateverShift)
{
    EXPECT_TRUE(KeyMap::isVoiceNoteHotkey(keyV, Modifier::Control | Modifier::Alt));
    EXPECT_TRUE(KeyMap::isVoiceNoteHotkey(keyV, Modifier::Control | Modifier::Alt | Modifier::Shift));
    EXPECT_FALSE(KeyMap::isVoiceNoteHotkey(keyV, Modifier::Control | Modifier::Alt | Modifier::Super));
    EXPECT_FALSE(KeyMap::isVoiceNoteHotkey(keyV, Modifier::Control));
    EXPECT_FALSE(KeyMap::isVoiceNoteHotkey(keyV, Modifier::Alt));
    EXPECT_FALSE(KeyMap::isVoiceNoteHotkey(keyA, Modifier::Control | Modifier::Alt));
}

} // namespace
