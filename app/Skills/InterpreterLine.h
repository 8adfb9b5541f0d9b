#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>

// The words of a file's "#!" line, split at blanks as the kernel and env's -S
// split them: the program it runs, with env's own options and settings passed
// over, and what follows. Views into the line given.
struct InterpreterLine
{
    // env's words before the program: options and VAR=value settings.
    QList<QByteArrayView> envWords;
    // The program's base name as written ("python3.11"); empty when none is named.
    QByteArrayView program;
    QList<QByteArrayView> arguments;

    // nullopt when firstLine does not open with "#!". The line ends at LF or CR.
    static std::optional<InterpreterLine> read(QByteArrayView firstLine);
    // Every word's base name, env's and the arguments' too, for a reading that
    // must not miss a program however env is told to find it.
    QList<QByteArrayView> allBaseNames() const;
};
