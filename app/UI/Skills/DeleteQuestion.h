#pragma once

#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QString>

class QWidget;

// The one question before a skill or a prompt is deleted, whichever way the
// person went (the editor's button or menu, the list row's menu): "Delete
// Refund helper?", what goes with it, the deed's button and Cancel, which
// Escape and Ctrl+W answer. Tests answer through the editors' runner.
namespace DeleteQuestion {

struct Thing
{
    // "Skill", "Prompt": the button says "Delete Skill".
    QString kind;
    QString name;
    // What goes with it, in a sentence.
    QString consequence;
};

// True when the person chose to delete.
bool confirm(QWidget *parent, const Thing &thing, const UnsavedChangesQuestion::Runner &runner);

// The words and buttons asked, as a runner gets them: the deed first, Cancel last.
UnsavedChangesQuestion::Question question(const Thing &thing);

} // namespace DeleteQuestion
