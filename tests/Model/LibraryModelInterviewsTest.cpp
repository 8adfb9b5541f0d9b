#include "LibraryModelFixture.h"

using tandrel::test::LibraryModelFixture;

namespace {

// Records each launch with what the model handed over.
class RecordingInterviewLauncher final : public InterviewLauncher
{
public:
    struct Launch
    {
        QString id;
        InterviewTool tool;
        QStringList sessionIDs;
    };
    void openSessionInterview(const Session &session, InterviewTool tool) override
    {
        launches->push_back({ session.id, tool, {} });
    }
    void openProjectInterview(
        const Project &project, const QList<Session> &sessions, InterviewTool tool) override
    {
        QStringList ids;
        for (const Session &session : sessions)
            ids << session.id;
        launches->push_back({ project.id, tool, ids });
    }
    std::shared_ptr<std::vector<Launch>> launches = std::make_shared<std::vector<Launch>>();
};

using LibraryModelInterviews = LibraryModelFixture;

TEST_F(LibraryModelInterviews, LaunchesGoThroughTheInstalledLauncherWithTheLibraryAsItIsNow)
{
    writeSession("r1");
    writeProject("p", 100, { step("a", "r1") });
    auto model = makeModel();
    EXPECT_FALSE(model->startProjectInterview("p", InterviewTool::claude)) << "no launcher installed";

    auto launcher = std::make_unique<RecordingInterviewLauncher>();
    const auto launches = launcher->launches;
    model->setInterviewLauncher(std::move(launcher));

    model->setLastError(QStringLiteral("an older failure"));
    EXPECT_TRUE(model->startProjectInterview("p", InterviewTool::claude));
    EXPECT_FALSE(model->lastError()) << "a launch is an operation of its own";
    ASSERT_EQ(launches->size(), 1u);
    EXPECT_EQ(launches->at(0).id, "p");
    EXPECT_EQ(launches->at(0).tool, InterviewTool::claude);
    EXPECT_EQ(launches->at(0).sessionIDs, QStringList { "r1" });

    // A recording made after the model last read the disk joins once it is read.
    writeSession("r2", SessionKind::workflow, 2000);
    model->reload();
    EXPECT_TRUE(model->startSessionInterview("r2", InterviewTool::gemini));
    ASSERT_EQ(launches->size(), 2u);
    EXPECT_EQ(launches->at(1).id, "r2");
    EXPECT_EQ(launches->at(1).tool, InterviewTool::gemini);

    EXPECT_FALSE(model->startProjectInterview("gone", InterviewTool::claude));
    EXPECT_FALSE(model->startSessionInterview("..", InterviewTool::claude));
    EXPECT_FALSE(model->startSessionInterview("missing", InterviewTool::claude));
    EXPECT_EQ(launches->size(), 2u);
}

} // namespace
