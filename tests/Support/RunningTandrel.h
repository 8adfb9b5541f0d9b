#pragma once

#include "Library/Event.h"
#include "Library/Session.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/TandrelProcess.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <optional>

namespace tandrel::test {

// Helpers for tests that drive a started Tandrel on the X display.

// Raises and focuses the process's main window; true once xdotool did.
inline bool activateMainWindow(const TandrelProcess &tandrel)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               { "search", "--sync", "--onlyvisible", "--pid", QString::number(tandrel.pid()), "--name",
                   "^Tandrel$", "windowactivate", "--sync" })
        == 0;
}

// Every showing element of the process as "role<TAB>name<TAB>parent" lines.
inline QString accessibleListing(qint64 pid)
{
    QObject owner;
    QProcess *listing = startAccessibleListing(pid, &owner);
    if (!waitUntil([&] { return listing->state() == QProcess::NotRunning; }, 30000)) {
        ADD_FAILURE() << "the accessible listing of " << pid << " did not end in 30 s";
        return {};
    }
    return QString::fromUtf8(listing->readAllStandardOutput());
}

// Chooses Create SOP in a running Tandrel, starts it with Space and waits
// until the library's one session records narration and a first event; the
// session is left in `session`. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void startSOPCapture(TandrelProcess &tandrel, std::optional<Session> &session)
{
    ASSERT_TRUE(tandrel.choose(QStringLiteral("Create SOP")));
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            return session && QFile::exists(session->filePath(QStringLiteral("narration/narration.caf")))
                && !readEvents(session->eventsPath()).isEmpty();
        },
        30000));
}

// A left click at (x, y) on the X display.
inline void clickAt(int x, int y)
{
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
            QStringLiteral("1") });
}

} // namespace tandrel::test
