#include "Library/ProjectStore.h"

#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace ProjectStore {
namespace {

QString projectFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("project.json"));
}

std::optional<Project> readProject(const QString &path)
{
    const auto bytes = RecordFile::read(path);
    if (!bytes)
        return std::nullopt;
    const auto object = TandrelJson::decodeObject(*bytes);
    if (!object)
        return std::nullopt;
    auto project = Project::fromJson(*object);
    // Every edit and the delete go through the stored id as a folder name: a
    // record whose id cannot be one is as unreadable as a damaged one.
    if (project && !PathComponent::isSafe(project->id))
        return std::nullopt;
    return project;
}

} // namespace

QString projectsRoot()
{
    return TandrelStorage::subRoot(QStringLiteral("projects"));
}

QString folderFor(const QString &projectID)
{
    PathComponent::require(projectID, QStringLiteral("project id"));
    return QDir(projectsRoot()).filePath(projectID);
}

QList<Project> listProjects()
{
    QList<Project> projects;
    QDirIterator it(projectsRoot(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isDir() || info.isSymLink() || info.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (auto project = readProject(projectFile(info.filePath())))
            projects.append(std::move(*project));
    }
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project &a, const Project &b) { return a.updatedAt > b.updatedAt; });
    return projects;
}

std::optional<Project> loadProject(const QString &id)
{
    if (!PathComponent::isSafe(id))
        return std::nullopt;
    return readProject(projectFile(QDir(projectsRoot()).filePath(id)));
}

Project createProject(const QString &name)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("Untitled Project");
    // Two projects of the same name in the same second would share a folder.
    const QStringList taken = QDir(projectsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QSet<QString> existing(taken.cbegin(), taken.cend());
    Project project;
    project.id = uniqueID(generateProjectID(trimmed, now), existing);
    project.name = trimmed;
    project.createdAt = now;
    project.updatedAt = now;
    save(project);
    return project;
}

void save(const Project &project)
{
    const QString folder = folderFor(project.id);
    RecordFile::makeFolder(folder);
    RecordFile::writeJson(projectFile(folder), project.toJson());
}

void deleteProject(const QString &id)
{
    const QString root = projectsRoot();
    const QString folder = folderFor(id);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return;
    PathComponent::removeFolderInside(folder, root);
}

ProjectStep makeStep(const std::optional<QString> &name, const Project &project)
{
    const qsizetype n = project.steps.size() + 1;
    QString stepName = name ? name->trimmed() : QString();
    if (stepName.isEmpty())
        stepName = QStringLiteral("Process %1").arg(n);
    QSet<QString> existing;
    for (const ProjectStep &step : project.steps)
        existing.insert(step.id);
    ProjectStep step;
    step.id = uniqueID(slug(stepName, QStringLiteral("process-%1").arg(n)), existing);
    step.name = stepName;
    step.status = ProjectStepStatus::notStarted;
    if (!project.steps.isEmpty())
        step.dependsOn = QStringList{project.steps.last().id};
    return step;
}

QString slug(const QString &text, const QString &fallback)
{
    const QString lower = text.toLower();
    QString result;
    result.reserve(lower.size());
    bool lastWasHyphen = false;
    for (const char32_t scalar : lower.toUcs4()) {
        const bool allowed = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9') || scalar == U'-';
        if (allowed) {
            result += QChar(static_cast<char16_t>(scalar));
            lastWasHyphen = scalar == U'-';
        } else {
            if (!lastWasHyphen)
                result += QLatin1Char('-');
            lastWasHyphen = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && result.at(end - 1) == QLatin1Char('-'))
        --end;
    result = result.mid(start, end - start);
    return result.isEmpty() ? fallback : result;
}

QString generateProjectID(const QString &name, const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
        + slug(name, QStringLiteral("project"));
}

QString uniqueID(const QString &base, const QSet<QString> &existing)
{
    if (!existing.contains(base))
        return base;
    for (qint64 n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!existing.contains(candidate))
            return candidate;
    }
}

} // namespace ProjectStore
