#include "Skills/InstallInstructionBuilder.h"

#include "Library/SkillNameRule.h"
#include "Library/SkillStore.h"

#include <QDir>

namespace InstallInstructionBuilder {
namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QList<InstallTargetDefinition> knownTargets(const QString &home)
{
    const QString base = withoutTrailingSlash(home);
    const auto folder = [&](const char *relative) {
        return std::optional<QString>(base + QLatin1Char('/') + QLatin1String(relative));
    };
    return {
        { InstallTargetKind::claude, QStringLiteral("Claude / Claude Code"),
            QStringLiteral("Local skill folder used by Claude desktop and Claude Code."),
            folder(".claude/skills"), std::nullopt,
            QStringLiteral("Copy the reviewed package into Claude's skills folder when you are ready.") },
        { InstallTargetKind::codex, QStringLiteral("Codex"), QStringLiteral("Personal Codex skills folder."),
            folder(".codex/skills"), std::nullopt,
            QStringLiteral("Copy the package into Codex's skills folder or install it from Git.") },
        { InstallTargetKind::agentsShared, QStringLiteral("Agents Shared"),
            QStringLiteral("Shared skills folder used by OpenAgents-style CLIs."), folder(".agents/skills"),
            std::nullopt,
            QStringLiteral("Copy here for tools that read from the shared agents convention.") },
        { InstallTargetKind::cursor, QStringLiteral("Cursor"),
            QStringLiteral("Cursor-local skills/prompts folder when configured."), folder(".cursor/skills"),
            std::nullopt,
            QStringLiteral("Use Cursor's local skills/rules workflow with this reviewed package.") },
        { InstallTargetKind::gemini, QStringLiteral("Gemini"),
            QStringLiteral("Gemini-local skills folder for setups that use ~/.gemini."),
            folder(".gemini/skills"), std::nullopt,
            QStringLiteral("Copy the package into Gemini's skills folder or install it from Git.") },
        { InstallTargetKind::chatGPT, QStringLiteral("ChatGPT"),
            QStringLiteral("No local skill folder is assumed."), std::nullopt,
            QUrl(QStringLiteral("https://help.openai.com/")),
            QStringLiteral("Use the package contents manually in ChatGPT project or GPT configuration.") },
    };
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> installCommand(const QString &packageURL, const InstallTargetDefinition &target,
    const std::optional<QString> &installName)
{
    if (!target.folderURL)
        return std::nullopt;
    const QString package = withoutTrailingSlash(packageURL);
    const QString folder = withoutTrailingSlash(*target.folderURL);
    if (!installName) {
        const QString f = shellQuoted(folder);
        return QStringLiteral("mkdir -p ") + f + QStringLiteral(" && cp -R ") + shellQuoted(package)
            + QLatin1Char(' ') + f + QLatin1Char('/');
    }
    // The quarantine copy has lost its execute bits and is its owner's alone:
    // copying its files would install every script unable to run. git writes
    // what it recorded (and the scanner judged) instead, under the user's
    // umask, with the same links-as-files rule as the clone; .git stays behind.
    const QString destination = folder + QLatin1Char('/') + *installName;
    return QStringLiteral("mkdir -p ") + shellQuoted(destination) + QStringLiteral(" && git -C ")
        + shellQuoted(package) + QStringLiteral(" -c core.symlinks=false checkout-index --all --force ")
        + shellQuoted(QStringLiteral("--prefix=") + destination + QLatin1Char('/'));
}

QString reviewInstallName(
    const std::optional<QString> &declaredName, const QString &displayTitle, const QUuid &reviewID)
{
    if (declaredName && SkillNameRule::isValid(*declaredName))
        return *declaredName;
    const QString slug = SkillStore::sanitize(displayTitle);
    if (!slug.isEmpty())
        return slug;
    return QStringLiteral("review-") + reviewID.toString(QUuid::WithoutBraces).left(8).toLower();
}

} // namespace InstallInstructionBuilder
