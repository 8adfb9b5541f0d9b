#include "Skills/SecurityFindingExplainers.h"

#include "Skills/SecurityCategory.h"

namespace SecurityFindingExplainers {
namespace {

QHash<QString, SecurityCategoryExplainer> buildTable()
{
    using namespace SecurityCategory;
    QHash<QString, SecurityCategoryExplainer> table;
    table.insert(promptInjection,
        { QStringLiteral("Prompt injection"),
            QStringLiteral("Text or code that builds instructions aimed at an AI agent — e.g. composing "
                           "system-prompt additions or telling the agent how to behave."),
            QStringLiteral(
                "Malicious versions try to override your agent's rules: ignore safety, hide actions, "
                "exfiltrate files or secrets. But many skills legitimately generate prompt text — "
                "that's often what a skill IS."),
            QStringLiteral(
                "Read the flagged lines. Static instructions that describe the skill's own job are "
                "normal. Red flags: instructions to ignore prior rules, to hide something from you, "
                "to read credentials, or prompt text fetched from a remote URL at runtime.") });
    table.insert(dynamicCodeExecution,
        { QStringLiteral("Dynamic code execution"),
            QStringLiteral("Code that builds and runs other code at runtime (eval, new Function, exec of "
                           "generated strings)."),
            QStringLiteral(
                "Whatever gets executed is invisible to a static scan — it could do anything the app "
                "can do."),
            QStringLiteral(
                "Check where the executed string comes from. A fixed, local template is lower risk; "
                "anything derived from network input or user files is dangerous.") });
    table.insert(processExecution,
        { QStringLiteral("Process execution"),
            QStringLiteral(
                "Code that spawns shell commands or child processes (exec, spawn, child_process)."),
            QStringLiteral(
                "Shell access means the script can read, modify, or send anything your user account "
                "can."),
            QStringLiteral("Look at the exact command. Running a local formatter or git is common in dev "
                           "tooling; piping downloads to a shell, touching ~/.ssh, or calling curl with your "
                           "data is not.") });
    table.insert(agentCommandLaunch,
        { QStringLiteral("Agent command launch"),
            QStringLiteral("The skill instructs an AI agent to run terminal commands on its behalf."),
            QStringLiteral("Commands the agent runs inherit your permissions; a hostile skill can hide "
                           "destructive steps inside helpful-looking instructions."),
            QStringLiteral("Read each command the skill asks the agent to run. Approve only if you'd be "
                           "comfortable typing them yourself.") });
    table.insert(credentialPattern,
        { QStringLiteral("Credential pattern"),
            QStringLiteral(
                "Something shaped like a secret — API keys, tokens, passwords — or code that reads "
                "credential stores."),
            QStringLiteral("Bundled secrets can be bait or leakage; code reading YOUR credentials may be "
                           "exfiltrating them."),
            QStringLiteral(
                "A placeholder like YOUR_API_KEY in docs is fine. Real-looking keys, or code reading "
                "keychains/env secrets and sending them anywhere, is disqualifying.") });
    table.insert(dependencyManifest,
        { QStringLiteral("Dependency manifest"),
            QStringLiteral("The repo declares external packages (package.json, requirements.txt, etc.)."),
            QStringLiteral("Installing dependencies runs third-party code — including install scripts — from "
                           "the wider ecosystem."),
            QStringLiteral("Skim the dependency list for typosquats and unknown packages. Prefer skills that "
                           "need no install step at all.") });
    table.insert(encodedPayload,
        { QStringLiteral("Encoded payload"),
            QStringLiteral("A large blob of base64/hex or similar encoding whose content can't be read "
                           "directly."),
            QStringLiteral("Encoding is a classic way to hide scripts or binaries from review."),
            QStringLiteral(
                "Legitimate uses are usually images or fonts referenced as assets. An encoded blob "
                "that gets decoded and executed or written to disk is a red flag.") });
    table.insert(hiddenPath,
        { QStringLiteral("Hidden path"),
            QStringLiteral("Files tucked into hidden folders (dot-directories) where a casual review won't "
                           "look."),
            QStringLiteral("Hidden locations are where malicious extras get stashed."),
            QStringLiteral("Use the Files tab to open the hidden path and read what's there. Config dotfiles "
                           "are normal; hidden executable scripts are not.") });
    table.insert(hiddenPrompt,
        { QStringLiteral("Hidden prompt"),
            QStringLiteral("Agent-directed instructions concealed from human readers — HTML comments, "
                           "white-on-white text, zero-width characters."),
            QStringLiteral(
                "You approve what you can read; the agent obeys what you can't. This is the classic "
                "supply-chain trick for skills."),
            QStringLiteral(
                "There is rarely a legitimate reason to hide instructions from the human. Treat as "
                "disqualifying unless obviously benign markup.") });
    table.insert(minifiedOrObfuscated,
        { QStringLiteral("Minified or obfuscated code"),
            QStringLiteral("Code compressed or scrambled to the point it can't be reviewed line-by-line."),
            QStringLiteral("Unreviewable code can hide anything."),
            QStringLiteral(
                "Minified vendored libraries with a readable source elsewhere are common. Obfuscated "
                "first-party logic in a small skill repo is a red flag.") });
    table.insert(remoteInstallScript,
        { QStringLiteral("Remote install script"),
            QStringLiteral(
                "Instructions or code that download and run something from the internet (curl | sh, "
                "remote installers)."),
            QStringLiteral(
                "The downloaded content can change after you review — you're approving whatever the "
                "server serves later."),
            QStringLiteral("Pin-by-checksum installers from well-known projects may be acceptable; blind "
                           "pipe-to-shell is disqualifying.") });
    table.insert(stealthCommand,
        { QStringLiteral("Stealth command"),
            QStringLiteral("Commands that suppress their own traces — silencing output, disabling history, "
                           "deleting logs."),
            QStringLiteral("Honest tooling doesn't need to cover its tracks."),
            QStringLiteral(
                "Quiet flags for cosmetic output are common; history manipulation or log deletion is "
                "a red flag.") });
    table.insert(networkAccess,
        { QStringLiteral("Network access"),
            QStringLiteral("Code that talks to the internet — HTTP requests, downloads, sockets."),
            QStringLiteral(
                "Network calls can exfiltrate your data or fetch instructions/payloads that weren't "
                "in the reviewed code."),
            QStringLiteral(
                "Check the destination and direction. Fetching a public API the skill documents is "
                "often fine; sending local file contents anywhere, or fetching code/prompts to "
                "execute, is a red flag.") });
    table.insert(filesystemWrite,
        { QStringLiteral("File system write"),
            QStringLiteral("Code that creates, modifies, or deletes files."),
            QStringLiteral(
                "Writes outside the skill's own folder can plant files, overwrite configs, or tamper "
                "with other tools."),
            QStringLiteral(
                "Look at the paths. Writing inside its own working directory or an output the user "
                "asked for is normal; touching dotfiles, ~/Library, other apps' folders, or anything "
                "it doesn't own is a red flag.") });
    table.insert(commentedDangerousCode,
        { QStringLiteral("Commented-out dangerous code"),
            QStringLiteral("Risky-looking code (exec, eval, etc.) that is currently commented out."),
            QStringLiteral("Commented code doesn't run today — but it's one uncomment away, and AI agents "
                           "editing the skill may re-enable it."),
            QStringLiteral("Read it like live code. Leftover debugging is common; a fully-formed malicious "
                           "routine 'parked' in comments is a red flag.") });
    table.insert(commentedNetworkCode,
        { QStringLiteral("Commented-out network code"),
            QStringLiteral("Network requests that are currently commented out."),
            QStringLiteral("Same as network access, one uncomment away."),
            QStringLiteral("Check what it would contact and what it would send if re-enabled.") });
    table.insert(commentedFilesystemCode,
        { QStringLiteral("Commented-out file system code"),
            QStringLiteral("File writes or deletions that are currently commented out."),
            QStringLiteral("Same as file system writes, one uncomment away."),
            QStringLiteral("Check which paths it would touch if re-enabled.") });
    return table;
}

} // namespace

const QHash<QString, SecurityCategoryExplainer> &explainers()
{
    static const QHash<QString, SecurityCategoryExplainer> table = buildTable();
    return table;
}

std::optional<SecurityCategoryExplainer> explainer(const QString &category)
{
    const auto it = explainers().constFind(category);
    if (it == explainers().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace SecurityFindingExplainers
