#include "UI/Access/FocusBeforeCaret.h"

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

QAccessible::UpdateHandler passedTo = nullptr;
// The last control whose focus went out to a reader.
QPointer<QObject> focusTold;
// The field and which of its changes wait for its focus to be told.
QPointer<QObject> waiting;
bool selectionWaits = false;
bool caretWaits = false;

void handOn(QAccessibleEvent *event)
{
    // Handed on as Qt would have: through whoever handled it before.
    if (passedTo) {
        passedTo(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// What waited is told as the field stands now, once.
void tellWhatWaited()
{
    QObject *field = std::exchange(waiting, nullptr);
    const bool selection = std::exchange(selectionWaits, false);
    const bool caret = std::exchange(caretWaits, false);
    if (!field)
        return;
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(field);
    QAccessibleTextInterface *text = interface ? interface->textInterface() : nullptr;
    if (!text)
        return;
    const int cursor = text->cursorPosition();
    if (caret) {
        QAccessibleTextCursorEvent event(field, cursor);
        handOn(&event);
    }
    if (selection) {
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QAccessibleTextSelectionEvent event(field, start, end);
        event.setCursorPosition(cursor);
        handOn(&event);
    }
}

void focusFirst(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    QObject *object = event->object();
    const bool caretOrSelection
        = type == QAccessible::TextSelectionChanged || type == QAccessible::TextCaretMoved;
    // The field taking the keys whose focus is not told yet: Qt tells it
    // right after (a focus that never comes lets them go at the next turn).
    if (caretOrSelection && object && object == QApplication::focusWidget() && object != focusTold.data()) {
        if (waiting != object) {
            waiting = object;
            selectionWaits = caretWaits = false;
            QTimer::singleShot(0, qApp, &tellWhatWaited);
        }
        (type == QAccessible::TextSelectionChanged ? selectionWaits : caretWaits) = true;
        return;
    }
    handOn(event);
    if (type == QAccessible::Focus) {
        focusTold = object;
        if (waiting && waiting != object) {
            // The keys went on elsewhere: what the field did on the way is no news.
            waiting = nullptr;
            selectionWaits = caretWaits = false;
        }
        tellWhatWaited();
    }
}

} // namespace

namespace FocusBeforeCaret {

void installEverywhere()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        passedTo = QAccessible::installUpdateHandler(&focusFirst);
}

} // namespace FocusBeforeCaret
