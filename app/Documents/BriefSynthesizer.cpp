#include "Documents/BriefSynthesizer.h"

#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Terminal/EmbeddedScriptCommand.h"
#include "Terminal/ShellQuoting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cmath>
#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace BriefSynthesizer {
namespace {

// How long a tool gets to end after SIGTERM before its whole group is killed.
constexpr int terminationGraceMs = 5000;

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void signalGroup(qint64 leader, int signal)
{
    if (leader > 0)
        ::kill(-static_cast<pid_t>(leader), signal);
}

} // namespace

QString instructionText()
{
    QFile file(QStringLiteral(":/prompts/brief-synthesis-instruction.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString commandLine(const QString &promptFile, const Config &config)
{
    return QStringLiteral("claude -p --model ") + ShellQuoting::singleQuoted(config.model)
        + QStringLiteral(" --strict-mcp-config --mcp-config '{\"mcpServers\":{}}' --setting-sources '' "
                         "--allowedTools '' < ")
        + ShellQuoting::singleQuoted(promptFile);
}

std::optional<QString> runClaude(const QString &promptFile, const QString &workingDirectory,
    const Config &config, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(EmbeddedScriptCommand::loginShell(environment));
    process.setArguments({ QStringLiteral("-l"), QStringLiteral("-c"), commandLine(promptFile, config) });
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a time-out ends the tool and whatever it
    // started, not only the shell in front of it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(30000))
        return std::nullopt;
    const qint64 leader = process.processId();

    // waitForFinished keeps reading both pipes, so a tool that writes much to
    // standard error can't stall on a full pipe.
    const double timeoutMs = std::isfinite(config.timeout) ? std::max(0.0, config.timeout * 1000.0) : 0.0;
    QDeadlineTimer deadline(static_cast<qint64>(std::min(timeoutMs, 1e12)));
    bool timedOut = false;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        process.waitForFinished(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    if (timedOut) {
        signalGroup(leader, SIGTERM);
        if (!process.waitForFinished(terminationGraceMs)) {
            signalGroup(leader, SIGKILL);
            process.waitForFinished(terminationGraceMs);
        }
        // Members that outlived the shell go too.
        signalGroup(leader, SIGKILL);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return strictUtf8(process.readAllStandardOutput());
}

std::optional<FeedbackBrief> decodeBrief(const QString &answer)
{
    const qsizetype open = answer.indexOf(QLatin1Char('{'));
    const qsizetype close = answer.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close <= open)
        return std::nullopt;
    const auto brief = FeedbackBrief::fromJsonBytes(answer.mid(open, close - open + 1).toUtf8());
    if (!brief || brief->items.isEmpty())
        return std::nullopt;
    return brief;
}

std::optional<FeedbackBrief> synthesize(const Session &session, const Config &config)
{
    const auto bytes = RecordFile::read(session.filePath(QStringLiteral("context.json")));
    if (!bytes)
        return std::nullopt;
    const auto context = strictUtf8(*bytes);
    if (!context || context->isEmpty())
        return std::nullopt;

    // QTemporaryFile creates the file 0600 with a fresh unique part and removes
    // it when the pass returns, whatever the outcome: it holds session context.
    const QString id = PathComponent::isSafe(session.id) ? session.id : QStringLiteral("session");
    QTemporaryFile prompt(
        QDir::tempPath() + QStringLiteral("/tandrel-brief-") + id + QStringLiteral("-XXXXXX.txt"));
    if (!prompt.open())
        return std::nullopt;
    const QByteArray text = (instructionText() + *context).toUtf8();
    if (prompt.write(text) != text.size() || !prompt.flush())
        return std::nullopt;
    prompt.close();

    const auto answer = runClaude(prompt.fileName(), session.folder, config);
    if (!answer)
        return std::nullopt;
    return decodeBrief(*answer);
}

} // namespace BriefSynthesizer
