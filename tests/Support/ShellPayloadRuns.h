#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <initializer_list>

// What the scanner's tests need to run a package's hidden line for real: its
// files written, a program run in its folder, and a loopback address to fetch.
namespace ShellPayloadRuns {

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false);

bool installed(const QString &program);

struct Ran
{
    bool finished = false;
    QByteArray out;
};

// Runs a program in folder with its input closed; its end is the state waited for.
Ran run(const QString &program, const QStringList &arguments, const QString &folder);

// Answers every GET on 127.0.0.1 with a script that prints RAN.
class LoopbackHttp
{
public:
    LoopbackHttp();
    QByteArray address() const;

private:
    QTcpServer m_server;
};

// Stubs on PATH that write "name args" to a marks file when run (a download
// stub prints a line that marks a shell reading it: SH_RAN), and a HOME of
// its own; a script is run by a shell and what the stubs marked read back.
class StubSandbox
{
public:
    explicit StubSandbox(std::initializer_list<const char *> programs);
    QString home() const;
    // The marks left while the shell ran the script (empty if none, an
    // expectation failed if it never ended).
    QByteArray marks(const QString &shell, const QByteArray &script);

private:
    QTemporaryDir m_folder;
};

} // namespace ShellPayloadRuns
