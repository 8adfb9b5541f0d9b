#include "Skills/ShellCommand.h"

#include "Core/CancelToken.h"
#include "Core/TandrelError.h"
#include "Core/WorkCancelled.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace ShellCommand {
namespace {

constexpr int timedOutStatus = 124;
constexpr int pollIntervalMs = 50;

// Keeps the first streamLimitBytes of a stream and drops the rest.
void appendCapped(QByteArray &kept, const QByteArray &chunk)
{
    const qsizetype room = streamLimitBytes - kept.size();
    if (room > 0)
        kept.append(chunk.first(std::min(room, chunk.size())));
}

// A stream cut at the cap may end inside a character: drop that partial tail.
QByteArrayView withoutPartialTail(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    qsizetype start = end;
    while (start > 0 && start > end - 4 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(bytes[start - 1]);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && end - (start - 1) < length)
            end = start - 1;
    }
    return QByteArrayView(bytes).first(end);
}

QString decodeUtf8(const QByteArray &bytes, bool truncated)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(truncated ? withoutPartialTail(bytes) : QByteArrayView(bytes));
    return decoder.hasError() ? QString() : text;
}

QString programName(const QStringList &arguments)
{
    return arguments.isEmpty() ? QStringLiteral("command") : arguments.first();
}

} // namespace

ShellCommandResult run(const QStringList &arguments, const std::optional<QString> &currentDirectory,
    bool allowNonZero, std::chrono::milliseconds timeout, ChildFileMode fileMode)
{
    Limits limits;
    limits.timeout = timeout;
    limits.fileMode = fileMode;
    return run(arguments, currentDirectory, allowNonZero, limits);
}

ShellCommandResult run(const QStringList &arguments, const std::optional<QString> &currentDirectory,
    bool allowNonZero, const Limits &limits)
{
    const CancelToken cancel = CancelToken::current();
    cancel.throwIfCancelled();
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GH_PROMPT_DISABLED"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    if (currentDirectory)
        process.setWorkingDirectory(*currentDirectory);
    // A session of its own: no controlling terminal for ssh to ask on, and one
    // process group, so a time-out also stops what git started (ssh, helpers).
    const bool ownerOnly = limits.fileMode == ChildFileMode::ownerOnly;
    process.setChildProcessModifier([ownerOnly] {
        ::setsid();
        if (ownerOnly)
            ::umask(S_IRWXG | S_IRWXO);
    });

    process.start();
    if (!process.waitForStarted(-1))
        throw TandrelError(
            QStringLiteral("Couldn't start %1: %2").arg(programName(arguments), process.errorString()));
    const qint64 groupId = process.processId();

    QByteArray output;
    QByteArray error;
    qint64 outputSeen = 0;
    qint64 errorSeen = 0;
    const auto drain = [&] {
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        outputSeen += out.size();
        errorSeen += err.size();
        appendCapped(output, out);
        appendCapped(error, err);
    };
    enum class Ending { finished, timedOut, stalled, cancelled };
    Ending ending = Ending::finished;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer quiet;
    quiet.start();
    while (!process.waitForFinished(pollIntervalMs)) {
        const qint64 seen = outputSeen + errorSeen;
        drain();
        if (outputSeen + errorSeen != seen)
            quiet.restart();
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancel.isCancelled())
            ending = Ending::cancelled;
        else if (clock.elapsed() >= limits.timeout.count())
            ending = Ending::timedOut;
        else if (limits.silenceLimit.count() > 0 && quiet.elapsed() >= limits.silenceLimit.count())
            ending = Ending::stalled;
        if (ending != Ending::finished) {
            ::kill(static_cast<pid_t>(-groupId), SIGKILL);
            process.waitForFinished(-1);
            break;
        }
    }
    drain();
    switch (ending) {
    case Ending::finished:
        break;
    case Ending::cancelled:
        throw WorkCancelled();
    case Ending::stalled:
        throw DomainError(
            QString::fromLatin1(errorDomain), timedOutStatus, QString::fromLatin1(stalledMessage));
    case Ending::timedOut:
        throw DomainError(QString::fromLatin1(errorDomain), timedOutStatus,
            QStringLiteral("%1 did not finish in time (%2 s) and was stopped.")
                .arg(programName(arguments))
                .arg(QString::number(static_cast<double>(limits.timeout.count()) / 1000.0)));
    }

    ShellCommandResult result;
    result.exitStatus = process.exitCode();
    if (process.exitStatus() == QProcess::CrashExit && result.exitStatus == 0)
        result.exitStatus = 128 + SIGKILL;
    result.standardOutput = decodeUtf8(output, outputSeen > output.size());
    result.standardError = decodeUtf8(error, errorSeen > error.size());
    if (result.exitStatus == 0 || allowNonZero)
        return result;
    throw DomainError(QString::fromLatin1(errorDomain), result.exitStatus,
        result.standardError.isEmpty() ? result.standardOutput : result.standardError);
}

} // namespace ShellCommand
