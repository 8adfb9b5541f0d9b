#pragma once

#include <QString>

class QObject;
class QProcess;

#include <optional>
#include <utility>

namespace tandrel::test {

// The screen centre of an element of another application, found on the
// accessibility bus: the first showing element of that process with the
// AT-SPI role name ("text", "password text", "push button") and, when given,
// that accessible name. Asked from a child process, so this process's own
// AT-SPI state stays untouched. As xdotool arguments; nothing when the
// element did not appear within a few seconds.
std::optional<std::pair<QString, QString>> locateAccessible(
    qint64 pid, const QString &roleName, const QString &name = {});

// Lists every showing element of that process on the accessibility bus, one
// "role name<TAB>accessible name<TAB>parent's name" line each, on the
// process's standard output; exit code 0 once listed, 1 when the process is
// not on the bus. As with the action below, the caller keeps its event loop
// running until the process finished.
QProcess *startAccessibleListing(qint64 pid, QObject *parent);

// Runs the named action ("Toggle", "Press") of such an element from a child
// process, as a screen reader would; the element's name must match, its role
// only when one is given. The caller keeps its event loop running (the
// action is answered by its own main thread) until the process finished:
// exit code 0 when the action ran, 1 when the element never appeared, 3
// when it has no such action.
QProcess *startAccessibleAction(
    qint64 pid, const QString &roleName, const QString &name, const QString &action, QObject *parent);

} // namespace tandrel::test
