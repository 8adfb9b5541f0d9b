#include "Library/ProjectStore.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ProjectStep makeStep(const char *id, const char *name, ProjectStepStatus status, QStringList dependsOn = {})
{
    return ProjectStep { id, name, std::nullopt, status, dependsOn };
}

QByteArray projectJson(const char *id, const char *updatedAt, const char *steps = "[]")
{
    return QStringLiteral(
        R"({"createdAt":"2025-01-01T00:00:00Z","id":"%1","name":"P","steps":%2,"updatedAt":"%3"})")
        .arg(id, steps, updatedAt)
        .toUtf8();
}

} // namespace

TEST(ProjectStore, SlugRules)
{
    const struct
    {
        const char *text;
        const char *slug;
    } cases[] = { { "Hello, World!", "hello-world" }, { "Über Café", "ber-caf" }, { "a - b", "a--b" },
        { "a- b", "a-b" }, { "--a--", "a" }, { "snake_case", "snake-case" }, { "   ", "fb" }, { "!!!", "fb" },
        { "日本 x", "x" } };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectStore::slug(QString::fromUtf8(c.text), "fb"), QString::fromUtf8(c.slug)) << c.text;
}

TEST(ProjectStore, IdsAndUniqueness)
{
    const QDateTime at(QDate(2025, 3, 2), QTime(14, 3, 9), Qt::LocalTime);
    EXPECT_EQ(ProjectStore::generateProjectID("Onboarding flow", at), "20250302-140309-onboarding-flow");
    EXPECT_EQ(ProjectStore::uniqueID("a", { "a", "a-2" }), "a-3");
    EXPECT_EQ(ProjectStore::uniqueID("a", {}), "a");
}

TEST(ProjectStore, CreateTrimsNamesAndNeverReusesAFolder)
{
    tandrel::test::TempLibrary library;
    const Project blank = ProjectStore::createProject("   ");
    EXPECT_EQ(blank.name, "Untitled Project");
    EXPECT_TRUE(blank.id.endsWith("-untitled-project"));
    const Project bangs = ProjectStore::createProject(" !!! ");
    EXPECT_EQ(bangs.name, "!!!");
    EXPECT_TRUE(bangs.id.endsWith("-project"));
    EXPECT_TRUE(bangs.steps.isEmpty());
    EXPECT_EQ(ProjectStore::loadProject(bangs.id)->name, "!!!");

    // Same name in the same second gets its own folder.
    const Project first = ProjectStore::createProject("Same");
    const Project second = ProjectStore::createProject("Same");
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(ProjectStore::listProjects().size(), 4);
}

TEST(ProjectStore, MakeStepNamesIdsAndDependencies)
{
    Project project;
    project.steps = { makeStep("process-1", "Process 1", ProjectStepStatus::complete),
        makeStep("process-2", "Process 2", ProjectStepStatus::draft) };
    const ProjectStep third = ProjectStore::makeStep(std::nullopt, project);
    EXPECT_EQ(third.name, "Process 3");
    EXPECT_EQ(third.id, "process-3");
    EXPECT_FALSE(third.sessionId);
    EXPECT_EQ(third.status, ProjectStepStatus::notStarted);
    EXPECT_EQ(third.dependsOn, QStringList { "process-2" });

    Project one;
    one.steps = { makeStep("process-1", "x", ProjectStepStatus::draft) };
    EXPECT_EQ(ProjectStore::makeStep(QString("Process 1"), one).id, "process-1-2");

    const ProjectStep stars = ProjectStore::makeStep(QString("***"), Project {});
    EXPECT_EQ(stars.name, "***");
    EXPECT_EQ(stars.id, "process-1");
    EXPECT_TRUE(stars.dependsOn.isEmpty());
}

TEST(ProjectStore, Queries)
{
    Project project;
    project.steps
        = { makeStep("a", "A", ProjectStepStatus::complete), makeStep("b", "B", ProjectStepStatus::draft),
              makeStep("c", "C", ProjectStepStatus::notStarted, { "b", "zzz", "a" }),
              makeStep("d", "D", ProjectStepStatus::notStarted, { "a" }),
              makeStep("e", "E", ProjectStepStatus::notStarted, { "ghost" }) };
    EXPECT_FALSE(project.isBlocked("nope"));
    EXPECT_FALSE(project.isBlocked("a"));
    EXPECT_TRUE(project.isBlocked("c"));
    EXPECT_FALSE(project.isBlocked("d"));
    EXPECT_TRUE(project.isBlocked("e"));
    EXPECT_EQ(project.dependencyNames(*project.step("c")), (QStringList { "B", "A" }));
    EXPECT_TRUE(project.earlierSteps("a").isEmpty());
    EXPECT_TRUE(project.earlierSteps("nope").isEmpty());
    EXPECT_EQ(project.earlierSteps("c").size(), 2);
}

TEST(ProjectStore, ListingSkipsWhatCannotBeReadAndSortsByUpdate)
{
    tandrel::test::TempLibrary library;
    const QString root = ProjectStore::projectsRoot();
    writeBytes(root + "/old/project.json", projectJson("old", "2024-01-01T00:00:00Z"));
    writeBytes(root + "/new/project.json",
        projectJson("new", "2025-01-01T00:00:00Z",
            R"([{"dependsOn":[],"id":"s","name":"S","sessionId":null,"status":"draft"}])"));
    writeBytes(root + "/done/project.json",
        projectJson(
            "done", "2026-01-01T00:00:00Z", R"([{"dependsOn":[],"id":"s","name":"S","status":"done"}])"));
    writeBytes(root + "/nosteps/project.json",
        R"({"createdAt":"2025-01-01T00:00:00Z","id":"x","name":"P","updatedAt":"2026-01-01T00:00:00Z"})");
    writeBytes(root + "/.hidden/project.json", projectJson("hidden", "2026-01-01T00:00:00Z"));
    QDir().mkpath(root + "/empty");
    writeBytes(root + "/plain", projectJson("plain", "2026-01-01T00:00:00Z"));
    // An id that cannot name its folder could be neither edited nor deleted.
    writeBytes(root + "/dotdot/project.json", projectJson("..", "2026-01-01T00:00:00Z"));
    writeBytes(root + "/nested/project.json", projectJson("a/b", "2026-01-01T00:00:00Z"));
    EXPECT_FALSE(ProjectStore::loadProject("dotdot"));
    const QList<Project> projects = ProjectStore::listProjects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].id, "new");
    EXPECT_FALSE(projects[0].steps[0].sessionId);
    EXPECT_EQ(projects[1].id, "old");
}

TEST(ProjectStore, FileFormatLeavesOutAbsentSessionAndDropsFractions)
{
    tandrel::test::TempLibrary library;
    Project project;
    project.id = "20250101-000000-p";
    project.name = "P/Q";
    project.createdAt = QDateTime::fromString("2025-03-01T14:05:09.750Z", Qt::ISODateWithMs);
    project.updatedAt = project.createdAt;
    project.steps = { makeStep("a", "A", ProjectStepStatus::complete) };
    project.steps.append(ProjectStep { "b", "B", QString("sess"), ProjectStepStatus::draft, { "a" } });
    ProjectStore::save(project);
    const QByteArray bytes
        = *RecordFile::read(ProjectStore::projectsRoot() + "/20250101-000000-p/project.json");
    EXPECT_EQ(bytes, QByteArray(R"({
  "createdAt" : "2025-03-01T14:05:09Z",
  "id" : "20250101-000000-p",
  "name" : "P/Q",
  "steps" : [
    {
      "dependsOn" : [],
      "id" : "a",
      "name" : "A",
      "status" : "complete"
    },
    {
      "dependsOn" : [
        "a"
      ],
      "id" : "b",
      "name" : "B",
      "sessionId" : "sess",
      "status" : "draft"
    }
  ],
  "updatedAt" : "2025-03-01T14:05:09Z"
})"));
    const auto loaded = ProjectStore::loadProject(project.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->createdAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), QTimeZone::utc()));
    EXPECT_EQ(loaded->steps, project.steps);
}

TEST(ProjectStore, DeleteAndPathValidation)
{
    tandrel::test::TempLibrary library;
    const Project project = ProjectStore::createProject("Gone");
    writeBytes(ProjectStore::projectsRoot() + "/" + project.id + "/project.md", "draft");
    ProjectStore::deleteProject(project.id);
    EXPECT_FALSE(QFileInfo::exists(ProjectStore::projectsRoot() + "/" + project.id));
    EXPECT_NO_THROW(ProjectStore::deleteProject(project.id));

    const Project kept = ProjectStore::createProject("Kept");
    Project evil = kept;
    for (const char *bad : { "", ".", "..", "../projects", "a/b" }) {
        EXPECT_THROW(ProjectStore::deleteProject(bad), TandrelError) << bad;
        EXPECT_FALSE(ProjectStore::loadProject(bad)) << bad;
        evil.id = bad;
        EXPECT_THROW(ProjectStore::save(evil), TandrelError) << bad;
    }
    EXPECT_TRUE(ProjectStore::loadProject(kept.id));
}
