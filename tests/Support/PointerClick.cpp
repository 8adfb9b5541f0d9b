#include "Support/PointerClick.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/WidgetFit.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QWidget>

namespace tandrel::test {

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool liesUnder(QWidget *widget, const QPoint &pointer)
{
    QWidget *under = QApplication::widgetAt(pointer);
    return under && (under == widget || widget->isAncestorOf(under)) && centreOf(widget) == pointer;
}

} // namespace

bool clickWithPointer(QWidget *widget, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    bool stillUnder = false;
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (!stillUnder && !deadline.hasExpired()) {
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        if (!scrollIntoView(widget, left) || !deliverPostedEvents(left))
            return false;
        const QPoint centre = centreOf(widget);
        if (!xdotool(
                { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) }))
            return false;
        // The pointer has arrived and the widget is still there once what was queued has run.
        stillUnder = waitUntil([&] { return QCursor::pos() == centre; }, left) && deliverPostedEvents(left)
            && liesUnder(widget, centre);
    }
    return stillUnder && xdotool({ QStringLiteral("click"), QStringLiteral("1") });
}

} // namespace tandrel::test
