#include "Skills/GitHubSkillPublisher.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Library/SkillPackageWalk.h"
#include "Library/SkillStore.h"
#include "Skills/GitHubPublishError.h"
#include "Skills/ShellCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>

namespace GitHubSkillPublisher {
namespace {

// File names are names, never patterns: a file called "*" or ":!x" must stage itself only.
const QString literalPathspecs = QStringLiteral("--literal-pathspecs");

// What /usr/bin/env exits with when the program is not on the search path.
constexpr int commandNotFound = 127;

// What the stored record will hold, so the result equals it.
QDateTime wholeSecondsNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(-now.time().msec());
}

QString displayName(const Skill &skill)
{
    return skill.metadata.name.isEmpty() ? skill.metadata.slug : skill.metadata.name;
}

// The skill folder lies in the private library: what git makes there (.git)
// is owner-only whatever the umask.
ShellCommandResult runIn(const QString &folder, const QStringList &arguments, bool allowNonZero = false)
{
    return ShellCommand::run(
        arguments, folder, allowNonZero, ShellCommand::defaultTimeout, ChildFileMode::ownerOnly);
}

void probe(const QString &tool, const GitHubPublishError &missing)
{
    try {
        ShellCommand::run({ tool, QStringLiteral("--version") }, std::nullopt, false);
    } catch (const DomainError &error) {
        if (error.domain() == QLatin1String(ShellCommand::errorDomain) && error.code() == commandNotFound)
            throw missing;
        throw;
    }
}

std::optional<QString> trimmedOutput(const QString &folder, const QStringList &arguments)
{
    try {
        return runIn(folder, arguments).standardOutput.trimmed();
    } catch (const TandrelError &) {
        return std::nullopt;
    }
}

void ensureReadme(const Skill &skill, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("README.md"));
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return;
    const QString description = skill.metadata.description.isEmpty()
        ? QStringLiteral("Tandrel skill package.")
        : skill.metadata.description;
    RecordFile::writeText(path,
        QStringLiteral("# ") + displayName(skill) + QStringLiteral("\n\n") + description
            + QStringLiteral("\n\nSee `SKILL.md` for the skill instructions."));
    SkillStore::refreshHashes(skill.metadata.slug);
}

// Adds every publishable file and unstages what is tracked but no longer
// publishable, so a file deleted from the folder (a secret, say) leaves the
// repository with the next push instead of staying there.
void stage(const QString &folder, const QStringList &paths)
{
    if (!paths.isEmpty())
        runIn(folder,
            QStringList {
                QStringLiteral("git"), literalPathspecs, QStringLiteral("add"), QStringLiteral("--") }
                + paths);
    const QString tracked
        = runIn(folder, { QStringLiteral("git"), QStringLiteral("ls-files"), QStringLiteral("-z") })
              .standardOutput;
    const QSet<QString> keep(paths.cbegin(), paths.cend());
    QStringList stale;
    for (const QString &path : tracked.split(QChar(0), Qt::SkipEmptyParts)) {
        if (!keep.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        runIn(folder,
            QStringList { QStringLiteral("git"), literalPathspecs, QStringLiteral("rm"),
                QStringLiteral("--cached"), QStringLiteral("-q"), QStringLiteral("--") }
                + stale);
}

std::optional<QString> originAddress(const QString &folder)
{
    const ShellCommandResult result = runIn(folder,
        { QStringLiteral("git"), QStringLiteral("remote"), QStringLiteral("get-url"),
            QStringLiteral("origin") },
        true);
    if (result.exitStatus != 0 || result.standardOutput.trimmed().isEmpty())
        return std::nullopt;
    return result.standardOutput.trimmed();
}

// "OWNER/NAME" (or "NAME") of a remote address: https, ssh ("git@host:owner/name.git") or a path.
QString repositoryNameOf(const QString &address)
{
    QString path = address.trimmed();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1String(".git")))
        path.chop(4);
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[/:]")), Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return parts.at(parts.size() - 2) + QLatin1Char('/') + parts.last();
    return parts.value(0);
}

// GitHub names ignore case; a chosen name without an owner matches any owner.
bool sameRepository(const QString &linked, const QString &chosen)
{
    const QString linkedName = linked.section(QLatin1Char('/'), -1);
    if (!chosen.contains(QLatin1Char('/')))
        return linkedName.compare(chosen, Qt::CaseInsensitive) == 0;
    return linked.compare(chosen, Qt::CaseInsensitive) == 0;
}

struct RepositoryFacts
{
    QString url;
    GitHubRepositoryVisibility visibility = GitHubRepositoryVisibility::privateRepo;
};

// The repository as gh sees it; none when gh cannot find it or says something unusable.
std::optional<RepositoryFacts> viewRepository(const QString &folder, const QString &name, QString *failure)
{
    ShellCommandResult result;
    try {
        result = runIn(folder,
            { QStringLiteral("gh"), QStringLiteral("repo"), QStringLiteral("view"), name,
                QStringLiteral("--json"), QStringLiteral("url,visibility") });
    } catch (const TandrelError &error) {
        if (failure)
            *failure = error.description();
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(result.standardOutput.toUtf8()).object();
    const QString url = object.value(QStringLiteral("url")).toString().trimmed();
    const QString visibility = object.value(QStringLiteral("visibility")).toString().toUpper();
    RepositoryFacts facts;
    facts.url = url;
    if (visibility == QLatin1String("PUBLIC"))
        facts.visibility = GitHubRepositoryVisibility::publicRepo;
    else if (visibility == QLatin1String("PRIVATE") || visibility == QLatin1String("INTERNAL"))
        facts.visibility = GitHubRepositoryVisibility::privateRepo;
    else
        facts.url.clear();
    if (facts.url.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("gh printed no repository address and visibility");
        return std::nullopt;
    }
    return facts;
}

RepositoryFacts confirmRepository(const QString &folder, const QString &name)
{
    QString failure;
    if (auto facts = viewRepository(folder, name, &failure))
        return *facts;
    throw GitHubPublishError::unconfirmedRepository(name, failure);
}

// gh can make the repository and fail before it adds the remote; every later
// create then fails with "Name already exists". When gh finds the repository,
// it is linked and pushed to; when that push fails too, the link is taken back
// and the create failure is what the user reads.
void createRepository(const QString &folder, const GitHubPublishOptions &options)
{
    QStringList create { QStringLiteral("gh"), QStringLiteral("repo"), QStringLiteral("create"),
        options.repoName,
        options.visibility == GitHubRepositoryVisibility::publicRepo ? QStringLiteral("--public")
                                                                     : QStringLiteral("--private") };
    if (!options.description.trimmed().isEmpty())
        create << QStringLiteral("--description") << options.description;
    create << QStringLiteral("--source") << QStringLiteral(".") << QStringLiteral("--remote")
           << QStringLiteral("origin") << QStringLiteral("--push");
    std::exception_ptr createFailure;
    try {
        runIn(folder, create);
        return;
    } catch (const TandrelError &) {
        createFailure = std::current_exception();
    }
    // gh linked the folder before it failed: the push is what went wrong, and a retry finishes it.
    if (originAddress(folder))
        std::rethrow_exception(createFailure);
    const std::optional<RepositoryFacts> existing = viewRepository(folder, options.repoName, nullptr);
    if (!existing)
        std::rethrow_exception(createFailure);
    runIn(folder,
        { QStringLiteral("git"), QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
            existing->url });
    try {
        runIn(folder,
            { QStringLiteral("git"), QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"),
                QStringLiteral("main") });
    } catch (const TandrelError &) {
        runIn(folder,
            { QStringLiteral("git"), QStringLiteral("remote"), QStringLiteral("remove"),
                QStringLiteral("origin") },
            true);
        std::rethrow_exception(createFailure);
    }
}

bool somethingStaged(const QString &folder)
{
    return runIn(folder,
               { QStringLiteral("git"), QStringLiteral("diff"), QStringLiteral("--cached"),
                   QStringLiteral("--quiet") },
               true)
               .exitStatus
        != 0;
}

} // namespace

bool isValidRepoName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9_][A-Za-z0-9._-]*/)?[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return pattern.match(name).hasMatch();
}

QStringList publishableRelativePaths(const Skill &skill)
{
    QString folder;
    try {
        folder = SkillStore::skillFolder(skill.metadata.slug);
    } catch (const TandrelError &) {
        return {};
    }
    QStringList paths;
    for (const SkillPackageWalk::Item &item : SkillPackageWalk::walk(folder)) {
        if (item.kind == SkillPackageWalk::ItemKind::regularFile)
            paths.append(item.relativePath);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

GitHubPublication publish(const Skill &skill, const GitHubPublishOptions &options)
{
    // Checked before anything runs: gh takes "--help" as an option and succeeds.
    if (!isValidRepoName(options.repoName))
        throw GitHubPublishError::invalidRepoName();
    const QString folder = SkillStore::skillFolder(skill.metadata.slug);
    probe(QStringLiteral("git"), GitHubPublishError::missingGitCLI());
    probe(QStringLiteral("gh"), GitHubPublishError::missingGitHubCLI());
    // The publication is recorded in the index afterwards: refuse while it cannot be.
    SkillStore::requireWritableIndex();
    if (options.includeReadme)
        ensureReadme(skill, folder);
    const QStringList paths = publishableRelativePaths(skill);
    if (paths.isEmpty())
        throw GitHubPublishError::missingPackageFiles();

    // A folder linked by an earlier attempt is refused before anything in it changes.
    const bool hadRepository = QFileInfo(QDir(folder).filePath(QStringLiteral(".git"))).isDir();
    std::optional<QString> origin = hadRepository ? originAddress(folder) : std::nullopt;
    if (origin && !sameRepository(repositoryNameOf(*origin), options.repoName))
        throw GitHubPublishError::alreadyLinked(repositoryNameOf(*origin), options.repoName);

    runIn(folder, { QStringLiteral("git"), QStringLiteral("init") });
    runIn(folder,
        { QStringLiteral("git"), QStringLiteral("checkout"), QStringLiteral("-B"), QStringLiteral("main") });
    stage(folder, paths);
    // A retry after a half-made publication finds its commit already there.
    if (somethingStaged(folder))
        runIn(folder,
            { QStringLiteral("git"), QStringLiteral("commit"), QStringLiteral("-m"),
                QStringLiteral("Publish ") + displayName(skill) + QStringLiteral(" via Tandrel") });

    if (origin) {
        // gh made the repository and linked it before a later step failed: finish that push.
        runIn(folder,
            { QStringLiteral("git"), QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"),
                QStringLiteral("main") });
    } else {
        createRepository(folder, options);
    }

    // What GitHub reports is recorded, never what was typed.
    const RepositoryFacts facts = confirmRepository(folder, options.repoName);
    GitHubPublication publication;
    publication.repoURL = facts.url;
    publication.visibility = facts.visibility;
    publication.lastPublishedCommit = trimmedOutput(
        folder, { QStringLiteral("git"), QStringLiteral("rev-parse"), QStringLiteral("HEAD") });
    publication.lastPublishedPackageHash = SkillStore::packageHash(folder);
    publication.lastPublishedAt = wholeSecondsNow();
    publication.branch = QStringLiteral("main");
    SkillStore::updateGitHubPublication(skill.metadata.slug, publication);
    return publication;
}

GitHubPublication publishUpdate(const Skill &skill)
{
    if (!skill.metadata.githubPublication)
        throw GitHubPublishError::notPublished();
    GitHubPublication publication = *skill.metadata.githubPublication;
    // A recorded branch is handed to git push; "-..." would be read as an option.
    if (publication.branch.isEmpty() || publication.branch.startsWith(QLatin1Char('-')))
        throw GitHubPublishError::invalidBranch(publication.branch);
    const QString folder = SkillStore::skillFolder(skill.metadata.slug);
    probe(QStringLiteral("git"), GitHubPublishError::missingGitCLI());
    SkillStore::requireWritableIndex();
    const QStringList paths = publishableRelativePaths(skill);
    stage(folder, paths);
    if (somethingStaged(folder))
        runIn(folder,
            { QStringLiteral("git"), QStringLiteral("commit"), QStringLiteral("-m"),
                QStringLiteral("Update ") + displayName(skill) + QStringLiteral(" via Tandrel") });
    runIn(folder,
        { QStringLiteral("git"), QStringLiteral("push"), QStringLiteral("origin"), publication.branch });

    if (auto commit = trimmedOutput(
            folder, { QStringLiteral("git"), QStringLiteral("rev-parse"), QStringLiteral("HEAD") }))
        publication.lastPublishedCommit = commit;
    publication.lastPublishedPackageHash = SkillStore::packageHash(folder);
    publication.lastPublishedAt = wholeSecondsNow();
    SkillStore::updateGitHubPublication(skill.metadata.slug, publication);
    return publication;
}

} // namespace GitHubSkillPublisher
