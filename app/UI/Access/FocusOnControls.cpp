#include "UI/Access/FocusOnControls.h"

#include "UI/Access/ScreenFocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

namespace {

bool takesFocus(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

bool holdsMenuKeys(const QWidget *widget, Qt::FocusReason reason)
{
    return reason == Qt::MenuBarFocusReason || qobject_cast<const QMenuBar *>(widget)
        || qobject_cast<const QMenu *>(widget);
}

} // namespace

FocusOnControls::FocusOnControls(QObject *parent)
    : QObject(parent)
{
}

void FocusOnControls::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<FocusOnControls *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new FocusOnControls(app));
}

bool FocusOnControls::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Qt drops the focus altogether when the pane around its control is
        // disabled; the window's next activation would then hand it to its
        // first control, far from where the person was.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason && !m_settling) {
            m_settling = true;
            QTimer::singleShot(0, this, &FocusOnControls::settle);
        }
        return false;
    }
    if (event->type() != QEvent::FocusIn)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // The menu bar takes the focus for its keys (Alt and a letter) without
    // taking Tab: it is no pane, and moving the focus off it closes its menu.
    const bool onPane = widget->focusPolicy() == Qt::NoFocus && !widget->isWindow() && !holdsMenuKeys(widget, reason);
    // Qt hands the focus on along the chain (a Tab reason without a Tab
    // pressed) when the control that had it went away.
    QWidget *left = m_left;
    const bool handedOn = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && left
        && left != widget && !takesFocus(left);
    if ((onPane || handedOn) && !m_settling) {
        m_settling = true;
        QTimer::singleShot(0, this, &FocusOnControls::settle);
    }
    if (!onPane && !handedOn && takesFocus(widget)) {
        m_left = widget;
        m_leftSurroundings.clear();
        for (QWidget *around = widget->parentWidget(); around && !around->isWindow();
             around = around->parentWidget())
            m_leftSurroundings.append(around);
    }
    return false;
}

void FocusOnControls::settle()
{
    m_settling = false;
    QWidget *focus = QApplication::focusWidget();
    QWidget *left = m_left;
    if (!focus) {
        if (takesFocus(left) || !QApplication::activeWindow())
            return;
        for (const QPointer<QWidget> &around : std::as_const(m_leftSurroundings)) {
            if (!around || !around->isVisible())
                continue;
            QWidget *control = ScreenFocus::nearestControl(around);
            if (control && control->window() == QApplication::activeWindow())
                control->setFocus(Qt::OtherFocusReason);
            return;
        }
        return;
    }
    if (focus->focusPolicy() == Qt::NoFocus && !focus->isWindow() && !holdsMenuKeys(focus, Qt::OtherFocusReason)) {
        // A page got it: its own first control, or the nearest in its screen.
        if (QWidget *control = ScreenFocus::nearestControl(focus))
            control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (takesFocus(left))
        return;
    // The control went away; where Qt put the focus is fine only inside the same screen.
    for (const QPointer<QWidget> &around : std::as_const(m_leftSurroundings)) {
        if (!around || !around->isVisible())
            continue;
        QWidget *screen = ScreenFocus::screenOf(around);
        if (!screen || screen->isAncestorOf(focus))
            return;
        if (QWidget *control = ScreenFocus::nearestControl(around))
            control->setFocus(Qt::OtherFocusReason);
        return;
    }
}
