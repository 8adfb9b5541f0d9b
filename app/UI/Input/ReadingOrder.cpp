#include "UI/Input/ReadingOrder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

bool isTabStop(const QWidget *widget)
{
    // A widget that hands its focus on is passed by; the one it hands to counts.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

// Children in rows (a row is the band of the first child not yet placed: the
// children whose middle lies in it), rows from the top, each from the left.
QList<QWidget *> inReadingOrder(QList<QWidget *> children)
{
    std::stable_sort(children.begin(), children.end(),
        [](const QWidget *a, const QWidget *b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget *> ordered;
    qsizetype start = 0;
    while (start < children.size()) {
        const QRect band = children[start]->geometry();
        qsizetype end = start + 1;
        while (end < children.size() && children[end]->geometry().center().y() <= band.bottom())
            ++end;
        QList<QWidget *> row = children.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [](const QWidget *a, const QWidget *b) {
            return a->geometry().left() != b->geometry().left() ? a->geometry().left() < b->geometry().left()
                                                                : a->geometry().top() < b->geometry().top();
        });
        ordered += row;
        start = end;
    }
    return ordered;
}

const char *const areaPolicyProperty = "tandrelScrollAreaFocusPolicy";
const char *const ownOrderProperty = "tandrelKeepsOwnTabOrder";

bool holdsTabStop(const QWidget *container)
{
    for (const QWidget *widget : container->findChildren<QWidget *>()) {
        if (isTabStop(widget) && widget->isVisibleTo(container))
            return true;
    }
    return false;
}

// A scroll area whose contents take Tab is no stop of its own: the focus
// moving through them scrolls it, and a stop there would be a nameless pane.
// It is one again once nothing inside takes the focus (a read-only page).
void settleScrollArea(QWidget *widget)
{
    auto *area = qobject_cast<QScrollArea *>(widget);
    if (!area || !area->widget())
        return;
    const QVariant kept = area->property(areaPolicyProperty);
    if (holdsTabStop(area->widget())) {
        if (!kept.isValid() && area->focusPolicy() != Qt::NoFocus) {
            area->setProperty(areaPolicyProperty, int(area->focusPolicy()));
            area->setFocusPolicy(Qt::NoFocus);
        }
    } else if (kept.isValid()) {
        area->setFocusPolicy(static_cast<Qt::FocusPolicy>(kept.toInt()));
        area->setProperty(areaPolicyProperty, QVariant());
    }
}

void collect(QWidget *container, QList<QWidget *> &stops)
{
    QList<QWidget *> children;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            children.append(widget);
    }
    for (QWidget *widget : inReadingOrder(children)) {
        settleScrollArea(widget);
        if (isTabStop(widget))
            stops.append(widget);
        collect(widget, stops);
    }
}

} // namespace

ReadingOrder::ReadingOrder(QObject *parent)
    : QObject(parent)
{
}

void ReadingOrder::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ReadingOrder *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ReadingOrder(app));
}

void ReadingOrder::keepOwnOrder(QWidget *window)
{
    window->setProperty(ownOrderProperty, true);
}

void ReadingOrder::arrange(QWidget *window)
{
    if (window->property(ownOrderProperty).toBool())
        return;
    QList<QWidget *> stops;
    collect(window, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool ReadingOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return false;
    // Once per key: the focus widget receives it first, its window last.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && widget == QApplication::focusWidget())
        arrange(widget->window());
    return false;
}
