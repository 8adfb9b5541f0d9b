#pragma once

#include "Support/XServerAnswered.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tandrel::test {

// Keys pressed on the X server as a user presses them, each chord in xdotool's
// spelling ("ctrl+s", "ctrl+shift+Tab", "Escape"); each is handled by this
// program (when its window holds the focus) before the next is pressed.
inline bool pressKeys(const QStringList &chords)
{
    for (const QString &chord : chords) {
        if (QProcess::execute(QStringLiteral("xdotool"),
                { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord })
            != 0)
            return false;
        if (!waitForXServer())
            return false;
    }
    return true;
}

// Text typed on the X server into whatever holds the keyboard focus.
inline bool typeText(const QString &text)
{
    const bool typed = QProcess::execute(QStringLiteral("xdotool"),
                           { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text })
        == 0;
    const bool handled = waitForXServer();
    return typed && handled;
}

} // namespace tandrel::test
