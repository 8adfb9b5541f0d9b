#pragma once

#include "Support/Capture/WaitUntil.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tandrel::test {

// Keys pressed on the X server as a user presses them, each chord in xdotool's
// spelling ("ctrl+s", "ctrl+shift+Tab", "Escape"), then a few turns of the
// event loop so the focused window has them before the next step.
inline bool pressKeys(const QStringList &chords)
{
    for (const QString &chord : chords) {
        if (QProcess::execute(QStringLiteral("xdotool"),
                { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord })
            != 0)
            return false;
        spinEventLoop(10);
    }
    return true;
}

// Text typed on the X server into whatever holds the keyboard focus.
inline bool typeText(const QString &text)
{
    const bool typed = QProcess::execute(QStringLiteral("xdotool"),
                           { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text })
        == 0;
    spinEventLoop(10);
    return typed;
}

} // namespace tandrel::test
