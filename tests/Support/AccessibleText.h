#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tandrel::test {

// A terminal of an application as a screen reader reads it through its text
// interface: where it is, its name, its text (lines apart by line feeds) and
// its caret's offset.
struct AccessibleText
{
    QString path;
    QString name;
    QString text;
    int caret = -1;
};

// Every showing terminal of that process, read from the accessibility bus as
// readAccessibleTree does; nothing when the process is not on the bus.
std::optional<QList<AccessibleText>> readAccessibleTerminals(qint64 pid, int timeoutMs = 60000);

} // namespace tandrel::test
