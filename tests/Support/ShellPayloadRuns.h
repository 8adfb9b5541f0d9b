#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>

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

} // namespace ShellPayloadRuns
