#include "LibraryModelFixture.h"

#include <QFileInfo>

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;

using LibraryModelProjects = LibraryModelFixture;

TEST_F(LibraryModelProjects, CreateSelectsTheNewProject)
{
    auto model = makeModel();
    EXPECT_TRUE(model->createProject("  Release  "));
    ASSERT_EQ(model->projects().size(), 1);
    EXPECT_EQ(model->projects()[0].name, "Release");
    EXPECT_EQ(model->selection(), LibrarySelection::project(model->projects()[0].id));
}

TEST_F(LibraryModelProjects, CreateDuringATransferFilesButDoesNotNavigate)
{
    auto model = makeModel();
    ASSERT_TRUE(model->beginRecordingTransfer());
    EXPECT_TRUE(model->createProject("P"));
    EXPECT_EQ(model->projects().size(), 1);
    EXPECT_FALSE(model->selection().has_value());
}

TEST_F(LibraryModelProjects, DeleteClearsASelectionInsideIt)
{
    writeProject("p1", 100, { step("s1") });
    writeProject("p2", 200);
    struct Case
    {
        LibrarySelection selection;
        bool cleared;
    };
    const Case cases[] = {
        { LibrarySelection::project("p1"), true },
        { LibrarySelection::projectStep("p1", "s1"), true },
        { LibrarySelection::project("p2"), false },
        { LibrarySelection::session("p1"), false },
    };
    for (const Case &c : cases) {
        writeProject("p1", 100, { step("s1") });
        auto model = makeModel();
        ASSERT_TRUE(model->navigate(c.selection));
        EXPECT_TRUE(model->deleteProject("p1"));
        EXPECT_FALSE(QFileInfo::exists(ProjectStore::projectsRoot() + "/p1"));
        EXPECT_EQ(ids(model->projects()), QStringList { "p2" });
        EXPECT_EQ(model->selection().has_value(), !c.cleared) << c.selection.debugText().toStdString();
    }
}

TEST_F(LibraryModelProjects, DeleteRefusesUnsafeIds)
{
    writeProject("p1", 100);
    auto model = makeModel();
    for (const QString &id : { QString(), QStringLiteral(".."), QStringLiteral("p1/..") }) {
        EXPECT_FALSE(model->deleteProject(id));
        EXPECT_TRUE(model->lastError().has_value());
    }
    EXPECT_TRUE(QFileInfo::exists(ProjectStore::projectsRoot() + "/p1"));
}

TEST_F(LibraryModelProjects, AddStepAppendsAndSelectsIt)
{
    writeProject("p1", 100, { step("a") });
    auto model = makeModel();
    EXPECT_TRUE(model->addStep("p1"));
    const Project project = *model->project("p1");
    ASSERT_EQ(project.steps.size(), 2);
    const ProjectStep &added = project.steps[1];
    EXPECT_EQ(added.name, "Process 2");
    EXPECT_EQ(added.dependsOn, QStringList { "a" });
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p1", added.id));
}

TEST_F(LibraryModelProjects, RenamingToBlankKeepsTheNameButMovesTheProjectUp)
{
    writeProject("old", 100, {}, "Old name");
    writeProject("new", 5000);
    auto model = makeModel();
    ASSERT_EQ(ids(model->projects()), (QStringList { "new", "old" }));
    EXPECT_TRUE(model->renameProject("old", "  \n "));
    EXPECT_EQ(model->project("old")->name, "Old name");
    EXPECT_EQ(ids(model->projects()), (QStringList { "old", "new" }));
    EXPECT_TRUE(model->renameProject("old", " Fresh "));
    EXPECT_EQ(model->project("old")->name, "Fresh");
}

TEST_F(LibraryModelProjects, EditsOfAMissingStepStillStampTheProject)
{
    writeProject("p", 100, { step("a"), step("b") });
    auto model = makeModel();
    const QList<ProjectStep> before = model->project("p")->steps;
    EXPECT_TRUE(model->markStep("p", "nope", ProjectStepStatus::complete));
    EXPECT_TRUE(model->renameStep("p", "nope", "x"));
    EXPECT_TRUE(model->setDependencies("p", "nope", { "a" }));
    EXPECT_TRUE(model->attachSession("s", "nope", "p"));
    const Project after = *ProjectStore::loadProject("p");
    EXPECT_EQ(after.steps, before);
    EXPECT_GT(after.updatedAt, at(100));
    EXPECT_FALSE(model->selection().has_value()) << "attaching to a missing step does not navigate";
}

TEST_F(LibraryModelProjects, StepEdits)
{
    writeProject("p", 100, { step("a"), step("b"), step("c") });
    auto model = makeModel();
    EXPECT_TRUE(model->markStep("p", "b", ProjectStepStatus::complete));
    EXPECT_TRUE(model->renameStep("p", "c", "  Ship it "));
    EXPECT_TRUE(model->renameStep("p", "a", "   "));
    const Project project = *model->project("p");
    EXPECT_EQ(project.steps[1].status, ProjectStepStatus::complete);
    EXPECT_EQ(project.steps[2].name, "Ship it");
    EXPECT_EQ(project.steps[0].name, "Step a");
}

TEST_F(LibraryModelProjects, DependenciesKeepOnlyEarlierStepsInStepOrder)
{
    writeProject("p", 100, { step("a"), step("b"), step("c"), step("d") });
    auto model = makeModel();
    struct Case
    {
        QStringList given;
        QStringList stored;
    };
    const Case cases[] = {
        { { "a", "b" }, { "a", "b" } },
        { { "b", "a" }, { "a", "b" } }, // a set's order never reaches the file
        { { "c", "d", "zz", "a" }, { "a" } }, // itself, later and unknown steps dropped
        { { "b", "a", "b" }, { "a", "b", "b" } }, // repeats kept
        { {}, {} },
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(model->setDependencies("p", "c", c.given));
        EXPECT_EQ(ProjectStore::loadProject("p")->step("c")->dependsOn, c.stored)
            << c.given.join(',').toStdString();
    }
}

TEST_F(LibraryModelProjects, AttachMarksNotStartedStepsDraftAndSelectsTheStep)
{
    writeProject("p", 100,
        { step("fresh"), step("done", std::nullopt, ProjectStepStatus::complete),
            step("wip", std::nullopt, ProjectStepStatus::draft) });
    auto model = makeModel();
    EXPECT_TRUE(model->attachSession("r1", "fresh", "p"));
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p", "fresh"));
    EXPECT_TRUE(model->attachSession("r2", "done", "p"));
    EXPECT_TRUE(model->attachSession("r3", "wip", "p"));
    const Project project = *model->project("p");
    EXPECT_EQ(project.steps[0].status, ProjectStepStatus::draft);
    EXPECT_EQ(project.steps[0].sessionId, QStringLiteral("r1"));
    EXPECT_EQ(project.steps[1].status, ProjectStepStatus::complete);
    EXPECT_EQ(project.steps[2].status, ProjectStepStatus::draft);
}

TEST_F(LibraryModelProjects, EditsReachProjectsMissingFromMemoryAndIgnoreUnknownOnes)
{
    auto model = makeModel();
    writeProject("late", 100, { step("a") }); // written after the last reload
    EXPECT_TRUE(model->markStep("late", "a", ProjectStepStatus::draft));
    EXPECT_EQ(model->project("late")->steps[0].status, ProjectStepStatus::draft);

    SignalLog log(*model);
    EXPECT_FALSE(model->renameProject("nowhere", "x"));
    EXPECT_FALSE(model->renameProject("..", "x"));
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_TRUE(log.names.isEmpty()) << "nothing changes and nothing is reported";
}

TEST_F(LibraryModelProjects, ASaveFailureIsReportedWithoutReload)
{
    writeProject("p", 100, { step("a") });
    auto model = makeModel();
    // A folder where project.json goes makes the atomic write fail.
    const QString file = ProjectStore::projectsRoot() + "/p/project.json";
    QFile::remove(file);
    QDir().mkpath(file);
    SignalLog log(*model);
    EXPECT_FALSE(model->markStep("p", "a", ProjectStepStatus::complete));
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "lastError" }));
}

TEST_F(LibraryModelProjects, AStepThatFailedToSaveIsNeverSelected)
{
    writeProject("p", 100, { step("a") });
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::projectStep("p", "a")));
    const QString file = ProjectStore::projectsRoot() + "/p/project.json";
    QFile::remove(file);
    QDir().mkpath(file);
    SignalLog log(*model);
    EXPECT_FALSE(model->addStep("p"));
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p", "a"));
    EXPECT_EQ(model->project("p")->steps.size(), 1);
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "lastError" }));
}

TEST_F(LibraryModelProjects, ProjectDocOnlyForProjectsInMemory)
{
    writeSession("r1");
    writeProject("p", 100, { step("a", "r1") });
    auto model = makeModel();
    writeProject("late", 100);
    EXPECT_FALSE(model->buildProjectDoc("late").has_value());
    EXPECT_FALSE(QFileInfo::exists(ProjectStore::projectsRoot() + "/late/project.md"));
    const std::optional<QString> written = model->buildProjectDoc("p");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, ProjectStore::projectsRoot() + "/p/project.md");
}

TEST_F(LibraryModelProjects, EveryChangeEndsInAFullReload)
{
    writeProject("p", 100, { step("a") });
    auto model = makeModel();
    const QStringList reload = SignalLog::fullReload();
    struct Case
    {
        const char *label;
        std::function<bool()> change;
        QStringList expected;
    };
    const Case cases[] = {
        { "create", [&] { return model->createProject("New"); }, reload + QStringList { "selection" } },
        { "add step (selects the step once it is saved)", [&] { return model->addStep("p"); },
            reload + QStringList { "selection" } },
        { "mark", [&] { return model->markStep("p", "a", ProjectStepStatus::complete); }, reload },
        { "rename", [&] { return model->renameProject("p", "Renamed"); }, reload },
    };
    for (const Case &c : cases) {
        SignalLog log(*model);
        EXPECT_TRUE(c.change()) << c.label;
        EXPECT_EQ(log.text(), SignalLog::text(c.expected)) << c.label;
    }
}
