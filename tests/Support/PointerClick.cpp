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
    while (!deadline.hasExpired()) {
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        if (!scrollIntoView(widget, left))
            return false;
        deliverPostedEvents(left);
        const QPoint centre = centreOf(widget);
        if (!xdotool(
                { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) }))
            return false;
        // The pointer has arrived and the widget is still there once what was queued has run.
        if (waitUntil([&] { return QCursor::pos() == centre; }, left) && deliverPostedEvents(left)
            && liesUnder(widget, centre))
            return xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    }
    return false;
}

} // namespace tandrel::test
