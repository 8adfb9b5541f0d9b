#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The child the embedded terminal starts for a launch script: the user's login
// shell, which at once replaces itself with /bin/bash running the script.
struct EmbeddedScriptCommand
{
    QString program;
    QStringList arguments;
    QStringList environment; // NAME=value

    static EmbeddedScriptCommand forScript(const QString &scriptPath, const QProcessEnvironment &inherited);
    // $SHELL when set and not empty, else the passwd entry's shell, else /bin/sh.
    static QString loginShell(const QProcessEnvironment &inherited);
    // The path in single quotes, each inner quote written as '\''.
    static QString shellQuoted(const QString &text);
};
