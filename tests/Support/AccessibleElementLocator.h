#pragma once

#include <QString>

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

} // namespace tandrel::test
