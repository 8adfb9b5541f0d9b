#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace tandrel::test {

// One showing element of an application as a screen reader reads it from the
// accessibility bus.
struct AccessibleNode
{
    QString role;
    QString name;
    QString description;
    QStringList states;
    QRect extents;
    int depth = 0;
    // The names and roles from the application down to this element ("frame:Tandrel/panel:/push
    // button:Save").
    QString path;

    bool has(const QString &state) const { return states.contains(state); }
};

// Every showing element of that process, read from a child process while this
// process's event loop runs (the application answers from its main thread);
// nothing when the process is not on the bus.
std::optional<QList<AccessibleNode>> readAccessibleTree(qint64 pid, int timeoutMs = 60000);

// Whether the element under that screen point holds the keyboard focus, as the
// process tells the accessibility bus: a click into a field has been handled.
bool focusedAt(qint64 pid, QPoint onScreen);

// Whether an object of this role acts or takes input, and so needs a name.
bool isNamedControlRole(const QString &role);

// Marks a person does not read in a name or description: tags, Markdown's
// emphasis and link marks, invisible break and joining characters. (Code
// marks are left out: a file's text shown as it is, a finding's, has them.)
// Empty when there are none; else the first found.
QString markupIn(const QString &text);

// The elements a person cannot know by ear: a control (button, toggle, menu
// item, check box, radio button, combo box, text field, list item, tab,
// spin box, slider) without a name, a picture that is neither named,
// described nor hidden, and a description that carries markup. One line each.
QStringList unnamedElements(const QList<AccessibleNode> &nodes);

} // namespace tandrel::test
