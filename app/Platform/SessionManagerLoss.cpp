#include "Platform/SessionManagerLoss.h"

#include "Core/TandrelLog.h"

#include <X11/ICE/ICElib.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> g_losses { 0 };
int g_silencedSocket = -1;

// Qt watches the connection's socket and hands every wake-up to ICE, which
// would find the same end again and again. A pipe nobody writes to takes the
// socket's number: it never reads as ready, and whatever is still sent there
// (the goodbye at quit) fails quietly into this handler.
void silence(int socket)
{
    if (socket < 0 || socket == g_silencedSocket)
        return;
    int idle[2];
    if (::pipe2(idle, O_CLOEXEC) != 0)
        return;
    if (::dup3(idle[0], socket, O_CLOEXEC) >= 0)
        g_silencedSocket = socket;
    ::close(idle[0]);
    // idle[1] stays open for the rest of the process, so the pipe never ends.
}

void lost(IceConn connection)
{
    if (g_losses.fetch_add(1) == 0)
        TandrelLog::line(QStringLiteral(
            "the session manager's connection was lost; Tandrel runs on without session management"));
    silence(IceConnectionNumber(connection));
}

} // namespace

namespace SessionManagerLoss {

void install()
{
    IceSetIOErrorHandler(lost);
}

int lossCount()
{
    return g_losses.load();
}

} // namespace SessionManagerLoss
