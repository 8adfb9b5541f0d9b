#include "Documents/ProjectDocBuilder.h"
#include "Library/ProjectStore.h"

#include "DocumentTestSupport.h"
#include "Support/TempLibrary.h"

#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

class ProjectDocBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { useUtcAndCLocale(); }

    static ProjectStep step(const QString &id, const QString &name, ProjectStepStatus status,
        const QStringList &dependsOn = {}, std::optional<QString> sessionId = std::nullopt)
    {
        ProjectStep result;
        result.id = id;
        result.name = name;
        result.status = status;
        result.dependsOn = dependsOn;
        result.sessionId = sessionId;
        return result;
    }

    static Session sessionAt(const QString &id, const QString &folder)
    {
        Session session;
        session.id = id;
        session.folder = folder;
        session.kind = SessionKind::workflow;
        session.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
        return session;
    }

    TempLibrary library;
};

TEST_F(ProjectDocBuilderTest, RendersStepsChecklistAndExcerpts)
{
    Project project;
    project.id = QStringLiteral("20250301-140500-month-end-close");
    project.name = QStringLiteral("Month-end close");
    project.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    project.updatedAt = utc(QStringLiteral("2025-03-02T09:30:15Z"));
    project.steps = {
        step(QStringLiteral("export"), QStringLiteral("Export ledger"), ProjectStepStatus::complete, {},
            QStringLiteral("s-export")),
        step(QStringLiteral("reconcile"), QString(), ProjectStepStatus::draft, { QStringLiteral("export") },
            QStringLiteral("s-reconcile")),
        step(QStringLiteral("report"), QStringLiteral("Send report"), ProjectStepStatus::notStarted,
            { QStringLiteral("reconcile"), QStringLiteral("ghost") }),
        step(QStringLiteral("archive"), QStringLiteral("Archive"), ProjectStepStatus::notStarted, {},
            QStringLiteral("s-gone")),
    };
    SessionFolder exportFolder;
    exportFolder.writeText(
        QStringLiteral("process.md"), QStringLiteral("# Process draft \u2014 s-export\n\nStep one.\n"));
    SessionFolder duplicateFolder;
    duplicateFolder.writeText(QStringLiteral("process.md"), QStringLiteral("the second session of that id"));
    SessionFolder reconcileFolder;
    const QList<Session> sessions { sessionAt(QStringLiteral("s-export"), exportFolder.session.folder),
        sessionAt(QStringLiteral("s-export"), duplicateFolder.session.folder),
        sessionAt(QStringLiteral("s-reconcile"), reconcileFolder.session.folder) };

    QDir().mkpath(ProjectStore::folderFor(project.id));
    const QString path = ProjectDocBuilder::build(project, sessions);
    EXPECT_EQ(path,
        ProjectStore::projectsRoot() + QStringLiteral("/") + project.id + QStringLiteral("/project.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    expectGolden(QString::fromUtf8(file.readAll()), QStringLiteral("project-month-end.md"));
}

TEST_F(ProjectDocBuilderTest, AProjectWithoutStepsStillGetsEverySection)
{
    Project project;
    project.id = QStringLiteral("p-empty");
    project.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    project.updatedAt = project.createdAt;
    const QString text = ProjectDocBuilder::render(project, {});
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Project draft - p-empty\n\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("## Dependency order\n\n- No steps yet.\n\n## Readiness checklist\n\n"
                                     "- Add at least one process step.\n\n## Step details\n\n---\n\n")));
}

TEST_F(ProjectDocBuilderTest, ExcerptsStopAt1800Characters)
{
    SessionFolder folder;
    const QString exact = QString(1799, QLatin1Char('a')) + QStringLiteral("e\u0301");
    folder.writeText(QStringLiteral("exact.md"), exact);
    // Quoted whole, inside a fence of its own.
    EXPECT_EQ(ProjectDocBuilder::excerpt(folder.path(QStringLiteral("exact.md"))),
        QStringLiteral("```markdown\n") + exact + QStringLiteral("\n```"));

    folder.writeText(QStringLiteral("long.md"), exact + QStringLiteral("\U0001F600"));
    EXPECT_EQ(ProjectDocBuilder::excerpt(folder.path(QStringLiteral("long.md"))),
        QStringLiteral("```markdown\n") + exact + QStringLiteral("\n```")
            + QStringLiteral(
                "\n\n_Excerpt truncated; open the linked process doc for the full step recording._"));

    folder.writeText(QStringLiteral("empty.md"), QString());
    EXPECT_EQ(ProjectDocBuilder::excerpt(folder.path(QStringLiteral("empty.md"))),
        QStringLiteral("_No process draft exists yet._"));
    EXPECT_EQ(ProjectDocBuilder::excerpt(folder.path(QStringLiteral("missing.md"))),
        QStringLiteral("_No process draft exists yet._"));
}

TEST_F(ProjectDocBuilderTest, WriteFailuresAndUnsafeIdsAreIgnored)
{
    Project project;
    project.id = QStringLiteral("p-no-folder");
    const QString path = ProjectDocBuilder::build(project, {});
    EXPECT_TRUE(path.endsWith(QStringLiteral("/p-no-folder/project.md")));
    EXPECT_FALSE(QFileInfo::exists(path));

    // An earlier project.md is replaced whole.
    project.id = QStringLiteral("p-existing");
    QDir().mkpath(ProjectStore::folderFor(project.id));
    QFile old(ProjectStore::folderFor(project.id) + QStringLiteral("/project.md"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();
    const QString replaced = ProjectDocBuilder::build(project, {});
    QFile written(replaced);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("# Project draft - p-existing\n"));

    // An id that would climb out of the projects folder writes nothing anywhere.
    project.id = QStringLiteral("..");
    ProjectDocBuilder::build(project, {});
    EXPECT_FALSE(QFileInfo::exists(library.root() + QStringLiteral("/project.md")));
}

} // namespace
