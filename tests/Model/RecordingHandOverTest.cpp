#include "Model/RecordingHandOver.h"
#include "LibraryModelFixture.h"
#include "Support/OwnCondition.h"

using tandrel::test::LibraryModelFixture;

using RecordingHandOverTest = LibraryModelFixture;

TEST_F(RecordingHandOverTest, StandaloneRecordingIsShown)
{
    auto model = makeModel();
    const Session session = writeSession("new-rec");
    EXPECT_TRUE(model->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), at(2000))));
    EXPECT_EQ(ids(model->sessions()), QStringList { "new-rec" });
    EXPECT_EQ(model->selection(), LibrarySelection::session("new-rec"));
}

TEST_F(RecordingHandOverTest, StepRecordingIsFiledAndTheStepShown)
{
    writeProject("p", 100, { step("a"), step("b") });
    auto model = makeModel();
    const Session session = writeSession("rec");
    const auto target = RecordingTarget::projectStep("p", "b");
    EXPECT_TRUE(model->handleRecordingCompleted(CompletedRecording::make(session, target, at(2000))));
    const Project project = *ProjectStore::loadProject("p");
    EXPECT_EQ(project.steps[1].sessionId, QStringLiteral("rec"));
    EXPECT_EQ(project.steps[1].status, ProjectStepStatus::draft);
    EXPECT_EQ(model->project("p")->steps[1].sessionId, QStringLiteral("rec"));
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p", "b"));
    EXPECT_TRUE(model->standaloneSessions().isEmpty());
}

TEST_F(RecordingHandOverTest, MissingProjectOnlyReloadsAndNavigates)
{
    auto model = makeModel();
    const Session session = writeSession("rec");
    const auto target = RecordingTarget::projectStep("gone", "s");
    EXPECT_TRUE(model->handleRecordingCompleted(CompletedRecording::make(session, target, at(2000))));
    EXPECT_EQ(ids(model->sessions()), QStringList { "rec" });
    EXPECT_TRUE(model->projects().isEmpty());
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("gone", "s"));
}

TEST_F(RecordingHandOverTest, DuringATransferTheRecordingIsFiledButNotShown)
{
    writeProject("p", 100, { step("a") });
    auto model = makeModel();
    ASSERT_TRUE(model->beginRecordingTransfer());
    const Session session = writeSession("rec");
    model->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::projectStep("p", "a"), at(2000)));
    EXPECT_EQ(ProjectStore::loadProject("p")->steps[0].sessionId, QStringLiteral("rec"));
    EXPECT_FALSE(model->selection().has_value());
}

TEST_F(RecordingHandOverTest, EachNewIdIsHandedOverOnceThenCleared)
{
    auto model = makeModel();
    int clears = 0;
    RecordingHandOver handOver(*model, [&] { ++clears; });
    const CompletedRecording first
        = CompletedRecording::make(writeSession("r1"), RecordingTarget::standalone(), at(2000));
    const CompletedRecording second
        = CompletedRecording::make(writeSession("r2"), RecordingTarget::standalone(), at(3000));

    EXPECT_FALSE(handOver.observe(std::nullopt));
    EXPECT_TRUE(handOver.observe(first));
    EXPECT_EQ(model->selection(), LibrarySelection::session("r1"));
    EXPECT_FALSE(handOver.observe(first)) << "the same record twice is handled once";
    EXPECT_EQ(clears, 1);

    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_TRUE(handOver.observe(second));
    EXPECT_EQ(model->selection(), LibrarySelection::session("r2"));
    EXPECT_EQ(clears, 2);
}

TEST_F(RecordingHandOverTest, AFailedSaveIsReportedAndAnUnreadMessageSurvivesASuccess)
{
    writeProject("p", 100, { step("a") });
    auto model = makeModel();
    model->setLastError(QStringLiteral("Couldn't save prompt: disk full"));
    EXPECT_TRUE(model->handleRecordingCompleted(
        CompletedRecording::make(writeSession("r1"), RecordingTarget::projectStep("p", "a"), at(2000))));
    EXPECT_EQ(model->lastError(), QStringLiteral("Couldn't save prompt: disk full"));

    tandrel::test::UndeletableFile pinned(ProjectStore::projectsRoot() + "/p/project.json");
    if (!pinned.active())
        TANDREL_CONDITION_NOT_MADE("cannot make a file undeletable here");
    EXPECT_FALSE(model->handleRecordingCompleted(
        CompletedRecording::make(writeSession("r2"), RecordingTarget::projectStep("p", "a"), at(3000))));
    EXPECT_NE(model->lastError(), QStringLiteral("Couldn't save prompt: disk full"));
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p", "a")) << "still shows the step";
}
