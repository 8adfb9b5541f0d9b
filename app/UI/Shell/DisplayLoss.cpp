#include "UI/Shell/DisplayLoss.h"

#include "Core/TandrelLog.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace DisplayLoss {

namespace {

QtMessageHandler g_previous = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
std::function<void()> g_finish;
std::atomic<bool> g_finished { false };
// Whether the person's logging rules let the default category's warnings through.
std::atomic<bool> g_defaultWarningsWanted { true };

bool isDefaultCategory(const char *name)
{
    return name && qstrcmp(name, "default") == 0;
}

// Logging rules ("*.warning=false" in qtlogging.ini or QT_LOGGING_RULES)
// would drop Qt's warning before any handler saw it, and the X server's loss
// with it: the default category's warnings always reach the handler, which
// shows only those the rules wanted.
void keepDefaultWarnings(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (isDefaultCategory(category->categoryName())) {
        g_defaultWarningsWanted = category->isWarningEnabled();
        category->setEnabled(QtWarningMsg, true);
    }
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool wanted
        = type != QtWarningMsg || !isDefaultCategory(context.category) || g_defaultWarningsWanted;
    if (!wanted) {
        // Passed over unshown.
    } else if (g_previous) {
        g_previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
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
    g_previousFilter = QLoggingCategory::installFilter(keepDefaultWarnings);
}

void forget()
{
    g_finish = nullptr;
}

} // namespace DisplayLoss
