#include "UI/Shell/DisplayLoss.h"

#include "Core/TandrelLog.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace DisplayLoss {

namespace {

QtMessageHandler g_previous = nullptr;
std::function<void()> g_finish;
std::atomic<bool> g_finished { false };

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtWarningMsg && isLossMessage(message) && g_finish && !g_finished.exchange(true)) {
        TandrelLog::line(QStringLiteral("the X server is gone: finishing what needs no display"));
        g_finish();
    }
}

} // namespace

bool isLossMessage(const QString &message)
{
    return message.startsWith(QStringLiteral("The X11 connection broke"));
}

void install(std::function<void()> finishWithoutDisplay)
{
    g_finish = std::move(finishWithoutDisplay);
    g_previous = qInstallMessageHandler(handle);
}

void forget()
{
    g_finish = nullptr;
}

} // namespace DisplayLoss
