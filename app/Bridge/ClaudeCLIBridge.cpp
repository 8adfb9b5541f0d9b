#include "Bridge/ClaudeCLIBridge.h"

#include "Bridge/BridgeLaunch.h"
#include "Bridge/FeedbackScriptText.h"
#include "Bridge/ScriptBanner.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/ProjectDocBuilder.h"
#include "Library/ProjectStore.h"

#include <QDir>

namespace ClaudeCLIBridge {
namespace {

const QString kPause = QStringLiteral("echo \"Working folder: $(pwd)\"\n"
                                      "if [ -z \"${TANDREL_EMBEDDED:-}\" ]; then\n"
                                      "  echo \"Press return to start (Ctrl-C to cancel)\u2026\"\n"
                                      "  read -r _\n"
                                      "fi\n");

QString toolCheck()
{
    return QStringLiteral("if ! command -v claude >/dev/null 2>&1; then\n"
                          "  echo \"claude CLI not found on PATH. Install it from %1, then retry.\"\n"
                          "  read -r _\n"
                          "  exit 1\n"
                          "fi\n")
        .arg(QLatin1String(installPage));
}

QString interviewBanner(const QString &heading, const QString &valueLine, const QString &document)
{
    return ScriptBanner::box({
        { QStringLiteral("  ") + heading },
        { QStringLiteral("  ") + valueLine, true },
        { QString() },
        { QStringLiteral("  Claude will read %1, interview you, then").arg(document) },
        { QStringLiteral("  write SKILL.md to ./out/SKILL.md.") },
        { QString() },
        { QStringLiteral("  When done, switch back to Tandrel to install.") },
    });
}

} // namespace

QString makeScript(const Session &session, const QString &preambleFile)
{
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(session.folder)
        + QStringLiteral("\n\nclear\n")
        + BridgeLaunch::hereDocument(interviewBanner(QStringLiteral("Tandrel interview"),
                                                     QStringLiteral("Session: ") + BridgeLaunch::oneLine(session.id),
                                                     QStringLiteral("process.md")),
                                     QStringLiteral("BANNER"))
        + QStringLiteral("\necho\n") + kPause
        + QStringLiteral("\n# Pre-load: pipe preamble + process.md into claude as the first user turn,\n"
                         "# then drop into interactive mode.\n")
        + toolCheck() + QStringLiteral("\n")
        + BridgeLaunch::firstTurnAssignment(preambleFile, QStringLiteral("process.md"))
        + QStringLiteral("\n\nclaude \"$FIRST_TURN\"\n\necho\n"
                         "echo \"Interview window closed. You can close this Terminal tab.\"");
}

QString makeProjectScript(const Project &project, const QString &preambleFile)
{
    const QString folder = ProjectStore::folderFor(project.id);
    const QString label = BridgeLaunch::oneLine(BridgeLaunch::label(project.name, project.id));
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(folder)
        + QStringLiteral("\nmkdir -p out\n\nclear\n")
        + BridgeLaunch::hereDocument(interviewBanner(QStringLiteral("Tandrel project interview"),
                                                     QStringLiteral("Project: ") + label, QStringLiteral("project.md")),
                                     QStringLiteral("BANNER"))
        + QStringLiteral("\necho\n") + kPause + QStringLiteral("\n") + toolCheck() + QStringLiteral("\n")
        + BridgeLaunch::firstTurnAssignment(preambleFile, QStringLiteral("project.md"))
        + QStringLiteral("\n\nclaude \"$FIRST_TURN\"\n\necho\n"
                         "echo \"Project interview window closed. You can close this Terminal tab.\"");
}

QString makeFeedbackScript(const Session &session, const QString &preambleFile)
{
    return FeedbackScriptText::opening(session.folder, session.id, QStringLiteral("Claude"), toolCheck())
        + FeedbackScriptText::closing(preambleFile, QStringLiteral("claude"));
}

void openInterview(const Session &session)
{
    BridgeLaunch::run({ session.folder, QStringLiteral("interview-prompt.md"),
                        BridgeLaunch::promptText(QStringLiteral("interview-prompt.md")),
                        QStringLiteral("start-interview.command"), QStringLiteral("Claude Interview"),
                        BridgeLaunch::label(session.name, session.id) },
                      [&](const QString &prompt) { return makeScript(session, prompt); });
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
    BridgeLaunch::run({ folder, QStringLiteral("project-interview-prompt.md"),
                        BridgeLaunch::promptText(QStringLiteral("project-interview-prompt.md")),
                        QStringLiteral("start-project-interview.command"), QStringLiteral("Claude Project Interview"),
                        BridgeLaunch::label(project.name, project.id) },
                      [&](const QString &prompt) { return makeProjectScript(project, prompt); });
}

void openFeedbackRequest(const Session &session)
{
    FeedbackDocBuilder::build(session, std::nullopt);
    BridgeLaunch::run({ session.folder, QStringLiteral("feedback-claude-prompt.md"),
                          BridgeLaunch::promptText(QStringLiteral("feedback-claude-prompt.md")),
                          QStringLiteral("start-feedback-claude.command"), QStringLiteral("Claude Review Brief Session"),
                          BridgeLaunch::label(session.name, session.id) },
        [&](const QString &prompt) { return makeFeedbackScript(session, prompt); });
}

} // namespace ClaudeCLIBridge
