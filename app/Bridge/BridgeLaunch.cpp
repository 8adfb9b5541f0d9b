#include "Bridge/BridgeLaunch.h"

#include "Core/LibraryPrivacy.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Documents/CutShortNotice.h"
#include "Terminal/ShellQuoting.h"
#include "Terminal/TerminalLauncher.h"

#include <QDir>
#include <QFile>

namespace BridgeLaunch {

QString promptText(const QString &fileName)
{
    QFile file(QStringLiteral(":/prompts/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString label(const std::optional<QString> &name, const QString &id)
{
    return name && !name->isEmpty() ? *name : id;
}

QString cdLine(const QString &folder)
{
    return QStringLiteral("cd ") + ShellQuoting::singleQuoted(folder);
}

QString firstTurnAssignment(const QString &promptPath, const QString &documentName)
{
    return QStringLiteral("FIRST_TURN=\"$(cat %1)\n--- begin %2 ---\n$(cat %2)\n--- end %2 ---\"")
        .arg(ShellQuoting::singleQuoted(promptPath), documentName);
}

QString hereDocument(const QString &text, const QString &baseDelimiter)
{
    const QString delimiter = ShellQuoting::hereDocDelimiter(text, baseDelimiter);
    return QStringLiteral("cat <<'%1'\n%2\n%1").arg(delimiter, text);
}

QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString run(const Files &files, const std::function<QString(const QString &promptPath)> &makeScript)
{
    const QDir folder(files.folder);
    const QString promptPath = folder.filePath(files.promptFileName);
    const QString scriptPath = folder.filePath(files.scriptFileName);
    try {
        // The prompt is the first thing the agent reads: a recording the disk
        // cut short says so there too.
        RecordFile::writeText(promptPath, CutShortNotice::markdown(files.folder, files.promptText));
    } catch (const TandrelError &) {
    }
    try {
        RecordFile::writeText(scriptPath, makeScript(promptPath));
    } catch (const TandrelError &error) {
        // Whatever lies at that path now is not the script just made (it may
        // sit behind a link out of the library): it is never run.
        TandrelLog::line(QStringLiteral("interview not launched: ") + error.description());
        return scriptPath;
    }
    QFile::setPermissions(scriptPath, LibraryPrivacy::privateScript);
    TerminalLauncher::launch(scriptPath, files.windowTitle, files.subtitle);
    return scriptPath;
}

} // namespace BridgeLaunch
