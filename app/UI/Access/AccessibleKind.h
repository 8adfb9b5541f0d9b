#pragma once

#include <QAccessible>

class QLabel;
class QString;
class QWidget;

// What a widget is to a screen reader where Qt's own guess is wrong: a
// top-level panel Qt exposes as a bare filler, a status line that must be
// heard, a picture that is only decoration. Set before the widget is first
// shown (the accessibility bridge keeps the interface it first made).
namespace AccessibleKind {

// The widget is exposed with this role (its name as Qt gives it: the
// accessible name, else the window title for a window).
void setRole(QWidget *widget, QAccessible::Role role);

// Makes the rules hold for every widget exposed from now on: besides the
// roles set here, a label that shows only a picture and has no name is left
// out, a stack of pages without a name is a filler a reader passes over, and
// a tool tip written as markup is read as its plain text, and an alert's
// description that only repeats its labels' words is dropped. Called
// once the application object exists, before windows are made
// (Qt's own widget interfaces must be installed first).
void installRules();

// Left out of what a screen reader reads: the widget is exposed as invisible.
void hideDecoration(QWidget *widget);

// The words a person reads in `text` as `format` shows them: no tags, no
// Markdown marks, no invisible break or joining characters.
QString plainWords(const QString &text, Qt::TextFormat format);

// The label is named by the words it shows (see plainWords), not by its
// source text: call again after each change of its text.
void nameAsShown(QLabel *label);

} // namespace AccessibleKind
