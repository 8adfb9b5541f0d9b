#include "UI/Input/EditorFocusKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Ctrl+Tab: +1; Ctrl+Shift+Tab (Backtab on X11): -1; anything else: 0.
int focusStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers
        = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key.key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        return 1;
    if ((key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab)
        && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return -1;
    return 0;
}

} // namespace

EditorFocusKeys::EditorFocusKeys(QObject *parent)
    : QObject(parent)
{
}

void EditorFocusKeys::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<EditorFocusKeys *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new EditorFocusKeys(app));
}

bool EditorFocusKeys::isTextEditor(const QWidget *widget)
{
    return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || (widget && widget->inherits("QsciScintillaBase"));
}

bool EditorFocusKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // An editor would type (or swallow) the keys: they are taken before it.
    // Anywhere else they move the focus only when nothing took them on the way
    // up to the window (a tab widget switches its tabs with Ctrl+Tab).
    const bool editor = widget->hasFocus() && isTextEditor(widget);
    if (!editor && !widget->isWindow())
        return false;
    const int step = focusStep(*static_cast<QKeyEvent *>(event));
    if (step == 0)
        return false;
    // The window moves the focus along its focus chain, as for Tab on any other control.
    QKeyEvent tab(QEvent::KeyPress, step > 0 ? Qt::Key_Tab : Qt::Key_Backtab,
        step > 0 ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(widget->window(), &tab);
    return true;
}
