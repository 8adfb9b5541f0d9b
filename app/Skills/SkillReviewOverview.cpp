// SkillReviewBrowser::buildOverview: the readable summary of a reviewed package.

#include "Skills/SkillReviewBrowser.h"

#include "Core/PackageFileReader.h"
#include "Documents/DocumentText.h"
#include "Library/SkillFrontMatter.h"
#include "Skills/SkillReviewBrowserError.h"
#include "Skills/SkillSecurityScanner.h"

#include <algorithm>
#include <functional>

namespace SkillReviewBrowser {
namespace {

constexpr qsizetype previewLength = 8000;
constexpr qsizetype hintLength = 260;
constexpr qsizetype hintLimit = 12;

const QStringList installKeywords { "install", "installation", "setup", ".claude/skills", ".codex/skills",
    ".agents/skills", ".cursor", ".gemini", "copy this folder" };
const QStringList usageKeywords { "usage", "how to use", "prompt command", "command:", "use when", "/" };
const QStringList triggerMarkers { "trigger:", "triggers:", "prompt:" };

QString leadingCharacters(const QString &text, qsizetype count)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text.left(count) : DocumentText::leadingCharacters(text, count);
}

// Package files are read only through a path proven inside the package.
std::optional<QString> packageText(const QString &package, const QString &relativePath)
{
    try {
        return PackageFileReader::readText(fileURL(package, relativePath));
    } catch (const SkillReviewBrowserError &) {
        return std::nullopt;
    }
}

std::optional<QString> choosePrimaryDoc(const QStringList &readmePaths, const QStringList &skillFilePaths)
{
    for (const QString &path : readmePaths) {
        if (!path.contains(QLatin1Char('/')))
            return path;
    }
    if (skillFilePaths.contains(QLatin1String("SKILL.md")))
        return QStringLiteral("SKILL.md");
    if (!skillFilePaths.isEmpty())
        return skillFilePaths.first();
    if (!readmePaths.isEmpty())
        return readmePaths.first();
    return std::nullopt;
}

// The declared name and description, and why the front matter is not YAML when it is not.
void readSkillFrontmatter(const QString &text, ReviewRepoOverview &overview)
{
    const SkillFrontMatter frontMatter = SkillFrontMatter::read(text);
    overview.skillName = frontMatter.value(QStringLiteral("name"));
    overview.skillDescription = frontMatter.value(QStringLiteral("description"));
    if (frontMatter.form == SkillFrontMatter::Form::notYaml)
        overview.frontmatterProblem = frontMatter.problem;
}

std::pair<std::optional<QString>, std::optional<QString>> parseMarkdownSummary(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<QString> title;
    for (const QString &line : lines) {
        // Spaces and tabs only, as a heading written after other blanks is no heading.
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && (line[start] == QLatin1Char(' ') || line[start] == QLatin1Char('\t')))
            ++start;
        while (end > start && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t')))
            --end;
        const QStringView trimmed = QStringView(line).mid(start, end - start);
        if (trimmed.startsWith(QLatin1String("# "))) {
            const QString rest = trimmed.mid(2).toString().trimmed();
            if (!rest.isEmpty())
                title = rest;
            break;
        }
    }
    std::optional<QString> description;
    bool headingSeen = false;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("# "))) {
            headingSeen = true;
            continue;
        }
        if (!headingSeen || trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        description = trimmed;
        break;
    }
    return { title, description };
}

QStringList uniqueLimitedHints(const QString &corpus, const std::function<bool(const QString &)> &include)
{
    QStringList hints;
    for (const QString &line : corpus.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || !include(trimmed.toLower()))
            continue;
        const QString hint = leadingCharacters(trimmed, hintLength);
        if (!hints.contains(hint))
            hints.append(hint);
        if (hints.size() == hintLimit)
            break;
    }
    return hints;
}

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(
        needles.cbegin(), needles.cend(), [&](const QString &needle) { return text.contains(needle); });
}

QStringList extractHints(const QString &corpus, const QStringList &keywords)
{
    return uniqueLimitedHints(corpus, [&](const QString &lower) { return containsAny(lower, keywords); });
}

QStringList extractTriggerHints(const QString &corpus)
{
    return extractHints(corpus, triggerMarkers);
}

QStringList targetNeedles(InstallTargetKind kind)
{
    switch (kind) {
    case InstallTargetKind::claude:
        return { ".claude/skills", "claude" };
    case InstallTargetKind::codex:
        return { ".codex/skills", "codex" };
    case InstallTargetKind::agentsShared:
        return { ".agents/skills", "agents" };
    case InstallTargetKind::cursor:
        return { ".cursor", "cursor" };
    case InstallTargetKind::gemini:
        return { ".gemini", "gemini" };
    case InstallTargetKind::chatGPT:
        return { "chatgpt", "gpt", "project instructions" };
    }
    return {};
}

QList<InstallTargetKind> detectTargets(const QString &text)
{
    const QString lower = text.toLower();
    QList<InstallTargetKind> kinds;
    for (const auto kind : allInstallTargetKinds()) {
        if (containsAny(lower, targetNeedles(kind)))
            kinds.append(kind);
    }
    return kinds;
}

QString lastComponent(const QString &relativePath)
{
    return relativePath.section(QLatin1Char('/'), -1);
}

} // namespace

ReviewRepoOverview buildOverview(const QString &package)
{
    ReviewRepoOverview overview;
    const QStringList &manifestNames = SkillSecurityScanner::dependencyManifestNames();
    for (const ReviewFileEntry &entry : listFiles(package)) {
        if (entry.isDirectory)
            continue;
        ++overview.fileCount;
        const QString name = lastComponent(entry.relativePath);
        const QString lowerName = name.toLower();
        if (lowerName.startsWith(QLatin1String("readme")))
            overview.readmePaths.append(entry.relativePath);
        if (name == QLatin1String("SKILL.md"))
            overview.skillFilePaths.append(entry.relativePath);
        if (manifestNames.contains(lowerName))
            overview.dependencyManifests.append(entry.relativePath);
    }
    // Plain code-point order (QString's operator< compares UTF-16 units, which
    // agrees for every path without astral characters, and stays deterministic).
    overview.readmePaths.sort(Qt::CaseSensitive);
    overview.skillFilePaths.sort(Qt::CaseSensitive);
    overview.dependencyManifests.sort(Qt::CaseSensitive);

    overview.primaryDocPath = choosePrimaryDoc(overview.readmePaths, overview.skillFilePaths);
    const QString primaryText = overview.primaryDocPath
        ? packageText(package, *overview.primaryDocPath).value_or(QString())
        : QString();
    std::optional<QString> rootSkillText;
    if (overview.skillFilePaths.contains(QLatin1String("SKILL.md")))
        rootSkillText = packageText(package, QStringLiteral("SKILL.md"));

    readSkillFrontmatter(rootSkillText ? *rootSkillText : primaryText, overview);
    std::tie(overview.title, overview.description) = parseMarkdownSummary(primaryText);

    const QString corpus = rootSkillText ? primaryText + QLatin1Char('\n') + *rootSkillText : primaryText;
    overview.primaryDocPreview = leadingCharacters(primaryText, previewLength);
    overview.installHints = extractHints(corpus, installKeywords);
    overview.usageHints = extractHints(corpus, usageKeywords);
    overview.triggerHints = extractTriggerHints(corpus);
    overview.detectedTargets
        = detectTargets(corpus + QLatin1Char('\n') + overview.skillFilePaths.join(QLatin1Char('\n')));
    return overview;
}

} // namespace SkillReviewBrowser
