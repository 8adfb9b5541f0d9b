#include "Bridge/GeminiCLIBridge.h"

#include "Bridge/BridgeLaunch.h"
#include "Bridge/GeminiBridgeScript.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/ProjectDocBuilder.h"
#include "Library/ProjectStore.h"
#include "Terminal/ShellQuoting.h"

#include <QDir>

namespace GeminiCLIBridge {

QString bridgePath()
{
    return GeminiBridgeScript::installedPath().value_or(QStringLiteral("gemini_bridge.py (not installed)"));
}

QString bridgePathLines(const QString &path)
{
    return QStringLiteral("BRIDGE_PATH=%1\n"
                          "if [ ! -f \"$BRIDGE_PATH\" ]; then\n"
                          "    echo \"Tandrel's Gemini bridge script is missing: $BRIDGE_PATH\"\n"
                          "    exit 1\n"
                          "fi\n")
        .arg(ShellQuoting::singleQuoted(path));
}

QString makeScript(const Session &session, const QString &preambleFile, const QString &path)
{
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(session.folder)
        + QStringLiteral("\n\nclear\n"
                         "echo \"Tandrel Gemini Interview\"\n"
                         "echo \"--------------------------\"\n"
                         "echo \"Working folder: $(pwd)\"\n"
                         "echo\n\n")
        + bridgePathLines(path) + QStringLiteral("\n")
        + BridgeLaunch::firstTurnAssignment(preambleFile, QStringLiteral("process.md"))
        + QStringLiteral("\n\npython3 \"$BRIDGE_PATH\" \"$FIRST_TURN\"\n\necho\necho \"Interview window closed.\"");
}

QString makeProjectScript(const Project &project, const QString &preambleFile, const QString &path)
{
    const QString label = BridgeLaunch::oneLine(BridgeLaunch::label(project.name, project.id));
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(ProjectStore::folderFor(project.id))
        + QStringLiteral("\nmkdir -p out\n\nclear\necho \"Tandrel Gemini Project Interview\"\nprintf '%s\\n' ")
        + ShellQuoting::singleQuoted(QStringLiteral("Project: ") + label) + QStringLiteral("\n\n")
        + bridgePathLines(path) + QStringLiteral("\n")
        + BridgeLaunch::firstTurnAssignment(preambleFile, QStringLiteral("project.md"))
        + QStringLiteral("\n\npython3 \"$BRIDGE_PATH\" \"$FIRST_TURN\"");
}

QString makeFeedbackScript(const Session &session, const QString &preambleFile, const QString &path)
{
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(session.folder) + QStringLiteral("\n\n")
        + bridgePathLines(path) + QStringLiteral("\n")
        + BridgeLaunch::firstTurnAssignment(preambleFile, QStringLiteral("request.md"))
        + QStringLiteral("\n\npython3 \"$BRIDGE_PATH\" \"$FIRST_TURN\"");
}

void openInterview(const Session &session)
{
    const QString path = bridgePath();
    BridgeLaunch::run({ session.folder, QStringLiteral("interview-gemini-prompt.md"),
                        BridgeLaunch::promptText(QStringLiteral("interview-gemini-prompt.md")),
                        QStringLiteral("start-interview-gemini.command"), QStringLiteral("Gemini Interview"),
                        BridgeLaunch::label(session.name, session.id) },
                      [&](const QString &prompt) { return makeScript(session, prompt, path); });
}

void openProjectInterview(const Project &project, const QList<Session> &sessions)
{
    try {
        ProjectDocBuilder::build(project, sessions);
    } catch (const TandrelError &) {
        // The script reports the missing project.md in the terminal.
    }
    const QString folder = ProjectStore::folderFor(project.id);
    try {
        RecordFile::makeFolder(QDir(folder).filePath(QStringLiteral("out")));
    } catch (const TandrelError &) {
        // The launch below refuses the same folder and says why.
    }
    const QString path = bridgePath();
    BridgeLaunch::run({ folder, QStringLiteral("project-interview-gemini-prompt.md"),
                        BridgeLaunch::promptText(QStringLiteral("project-interview-gemini-prompt.md")),
                        QStringLiteral("start-project-interview-gemini.command"),
                        QStringLiteral("Gemini Project Interview"), BridgeLaunch::label(project.name, project.id) },
                      [&](const QString &prompt) { return makeProjectScript(project, prompt, path); });
}

void openFeedbackRequest(const Session &session)
{
    FeedbackDocBuilder::build(session, std::nullopt);
    const QString path = bridgePath();
    BridgeLaunch::run({ session.folder, QStringLiteral("feedback-gemini-prompt.md"),
                          BridgeLaunch::promptText(QStringLiteral("feedback-gemini-prompt.md")),
                          QStringLiteral("start-feedback-gemini.command"), QStringLiteral("Gemini Review Brief Session"),
                          BridgeLaunch::label(session.name, session.id) },
        [&](const QString &prompt) { return makeFeedbackScript(session, prompt, path); });
}

} // namespace GeminiCLIBridge
