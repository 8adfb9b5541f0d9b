#include "Terminal/EmbeddedScriptCommand.h"

#include "Terminal/ShellQuoting.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

QString EmbeddedScriptCommand::shellQuoted(const QString &text)
{
    return ShellQuoting::singleQuoted(text);
}

QString EmbeddedScriptCommand::loginShell(const QProcessEnvironment &inherited)
{
    const QString shell = inherited.value(QStringLiteral("SHELL"));
    if (!shell.isEmpty())
        return shell;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QFile::decodeName(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

EmbeddedScriptCommand EmbeddedScriptCommand::forScript(const QString &scriptPath, const QProcessEnvironment &inherited)
{
    QProcessEnvironment environment = inherited;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("TANDREL_EMBEDDED"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));

    // The path reaches the login shell as a variable, never as text of its line:
    // every shell (sh, bash, zsh, fish, csh) reads "$NAME" as one word.
    environment.insert(QStringLiteral("TANDREL_EMBEDDED_SCRIPT"), scriptPath);

    EmbeddedScriptCommand command;
    command.program = loginShell(inherited);
    command.arguments = { QStringLiteral("-l"), QStringLiteral("-c"),
                          QStringLiteral("exec /bin/bash \"$TANDREL_EMBEDDED_SCRIPT\"") };
    command.environment = environment.toStringList();
    return command;
}
