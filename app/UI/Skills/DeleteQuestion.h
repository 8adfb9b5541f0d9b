#pragma once

#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QString>

#include <functional>

class QWidget;

// The one question before a skill, a prompt or an SOP's step is deleted,
// whichever way the person went (an editor's button or menu, a list row's
// menu, a strip's button): "Delete Refund helper?", what goes with it, the
// deed's button and Cancel, which Return, Escape and Ctrl+W answer. It is
// window-modal and does not hold up the event loop; tests answer through a
// runner instead.
namespace DeleteQuestion {

struct Thing
{
    // "Skill", "Prompt", "Step": the button says "Delete Skill".
    QString kind;
    QString name;
    // What goes with it, in a sentence.
    QString consequence;
};

// Asks over `parent`; `deed` runs once the person chose to delete, unless
// `parent` is gone by then. With a runner, at once when it answers 0.
void ask(QWidget *parent, const Thing &thing, const UnsavedChangesQuestion::Runner &runner,
    std::function<void()> deed);

// The words and buttons asked, as a runner gets them: the deed first, Cancel last.
UnsavedChangesQuestion::Question question(const Thing &thing);

} // namespace DeleteQuestion
