#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The editors' questions before unsaved edits would go ("You have unsaved
// changes", "You have unsaved file changes"): three buttons, the last one
// keeps the edits. Tests answer through a runner instead of a dialog.
namespace UnsavedChangesQuestion {

struct Question
{
    QString title;
    QString message;
    // Confirm (save), destructive (discard), cancel (stay), in that order.
    QStringList buttons;
    // Asked as the person leaves the editor's screen: saved or discarded,
    // they go on elsewhere, and the control in the editor the question would
    // give the keys back to is only being left (not told to a reader). An
    // editor that keeps the person after all calls QuietFocus::letGo.
    bool onTheWayOut = false;
};

// The index of the chosen button; -1 (closed without one) counts as the last.
using Runner = std::function<int(const Question &)>;

// Asks modally over parent, or through runner when one is given.
int ask(QWidget *parent, const Question &question, const Runner &runner);

} // namespace UnsavedChangesQuestion
