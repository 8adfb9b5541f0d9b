#include "Bridge/CodexCLIBridge.h"

#include "Bridge/BridgeLaunch.h"
#include "Bridge/FeedbackScriptText.h"
#include "Documents/FeedbackDocBuilder.h"

namespace CodexCLIBridge {

QString makeScript(const Session &session, const QString &preambleFile)
{
    return FeedbackScriptText::opening(session.folder, session.id, QStringLiteral("Codex"),
               QStringLiteral(
                   "if ! command -v codex >/dev/null 2>&1; then\n"
                   "  echo \"codex CLI not found on PATH. Install or configure Codex CLI, then retry.\"\n"
                   "  read -r _\n"
                   "  exit 1\n"
                   "fi\n"))
        + FeedbackScriptText::closing(preambleFile, QStringLiteral("codex"));
}

void openFeedbackRequest(const Session &session)
{
    FeedbackDocBuilder::build(session, std::nullopt);
    BridgeLaunch::run(
        { session.folder, QStringLiteral("feedback-codex-prompt.md"),
            BridgeLaunch::promptText(QStringLiteral("feedback-codex-prompt.md")),
            QStringLiteral("start-feedback-codex.command"), QStringLiteral("Codex Review Brief Session"),
            BridgeLaunch::label(session.name, session.id) },
        [&](const QString &prompt) { return makeScript(session, prompt); });
}

} // namespace CodexCLIBridge
