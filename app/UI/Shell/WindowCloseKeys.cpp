#include "UI/Shell/WindowCloseKeys.h"

#include "UI/Shell/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace {

const char *const escapeStaysProperty = "tandrelEscapeStaysInWindow";

bool closesByKeys(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
        return false; // menus, tooltips, the recording bar and the countdown
    if (qobject_cast<const MainWindow *>(window))
        return false; // closing it quits Tandrel
    const Qt::WindowFlags flags = window->windowFlags();
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
}

} // namespace

WindowCloseKeys::WindowCloseKeys(QObject *parent)
    : QObject(parent)
{
}

void WindowCloseKeys::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<WindowCloseKeys *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WindowCloseKeys(app));
}

void WindowCloseKeys::leaveEscapeTo(QWidget *window)
{
    window->setProperty(escapeStaysProperty, true);
}

bool WindowCloseKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Some controls take every key they are given without using it (the
    // file dialog's name field): in a dialog, Ctrl+W is the dialog's before
    // it is theirs, unless the control is a terminal, where it erases a word.
    if (!widget->isWindow() && widget->hasFocus() && key->matches(QKeySequence::Close)
        && qobject_cast<QDialog *>(widget->window()) && !widget->inherits("TerminalEmulatorWidget")) {
        QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(widget->window(), &cancel);
        return true;
    }
    // A key reaches the window itself only when no control inside it took it.
    QWidget *window = widget;
    if (!window->isWindow())
        return false;
    if (qobject_cast<QDialog *>(window) && key->matches(QKeySequence::Close)) {
        // Ctrl+W answers a dialog as Escape does (a message box with its
        // Escape button, a sheet with its Cancel, an alert without a close
        // button too), and leaves one that Escape does not close.
        QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &cancel);
        return true;
    }
    if (!closesByKeys(window))
        return false;
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    // A dialog answers Escape itself, with its Cancel.
    const bool escapeCloses
        = escape && !qobject_cast<QDialog *>(window) && !window->property(escapeStaysProperty).toBool();
    if (!escapeCloses && !key->matches(QKeySequence::Close))
        return false;
    window->close();
    return true;
}
