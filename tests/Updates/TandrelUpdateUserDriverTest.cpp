#include "Support/Capture/WaitUntil.h"
#include "Updates/TandrelUpdateUserDriver.h"
#include "Updates/UpdateSafetyGate.h"

#include "FakeUpdatePresenter.h"

#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace {

class TandrelUpdateUserDriverTest : public ::testing::Test
{
protected:
    AppcastItem item(const QString &notes = QString()) const
    {
        AppcastItem release;
        release.version = QStringLiteral("2.0.0");
        release.displayVersion = QStringLiteral("2.0");
        release.downloadUrl = QUrl(QStringLiteral("https://updates.example/Tandrel.AppImage"));
        if (!notes.isEmpty())
            release.releaseNotesUrl = QUrl(notes);
        return release;
    }

    bool busy = false;
    bool saveClear = true;
    UpdateSafetyGate gate { [this] {
        UpdateActivity activity;
        activity.isRecording = busy;
        return activity;
    } };
    FakeUpdatePresenter presenter;
    TandrelUpdateUserDriver driver { &gate, &presenter, [this] { return saveClear; } };
    std::vector<UpdateChoice> replies;
    UpdateUserDriver::Reply reply = [this](UpdateChoice choice) { replies.push_back(choice); };
};

TEST_F(TandrelUpdateUserDriverTest, AStepReplacedInTheGateStillAnswersTheEngine)
{
    busy = true;
    driver.showUpdateFound(item(), reply);
    int acknowledged = 0;
    driver.showUpdaterError(QStringLiteral("network down"), [&] { ++acknowledged; });
    // The found alert was never shown, but its reply went out as a dismissal.
    EXPECT_EQ(replies, std::vector<UpdateChoice> { UpdateChoice::dismiss });
    EXPECT_TRUE(presenter.alerts.empty());

    busy = false;
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return presenter.alerts.size() == 1; }, 10000));
    EXPECT_EQ(presenter.alerts[0].messageText, QStringLiteral("Couldn't update Tandrel"));
    presenter.answerOpenAlert(0);
    EXPECT_EQ(acknowledged, 1);
}

TEST_F(TandrelUpdateUserDriverTest, AReplacedMessageIsStillAcknowledged)
{
    busy = true;
    int first = 0;
    driver.showUpdateNotFound(QStringLiteral("up to date"), [&] { ++first; });
    driver.showUpdateFound(item(), reply);
    EXPECT_EQ(first, 1);
    driver.dismissUpdateInstallation();
    EXPECT_TRUE(replies.empty());
}

TEST_F(TandrelUpdateUserDriverTest, UpdateFoundAlertOffersInstallAndWhatsNewOnlyForHttps)
{
    presenter.answers = { 0 };
    driver.showUpdateFound(item(QStringLiteral("https://updates.example/notes")), reply);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    const UpdateAlert &alert = presenter.alerts[0];
    EXPECT_EQ(alert.messageText, QStringLiteral("Tandrel 2.0 is available"));
    EXPECT_EQ(
        alert.buttons, (QStringList { QStringLiteral("Install Update"), QStringLiteral("Remind Me Later") }));
    EXPECT_EQ(alert.accessoryButtonTitle, std::optional<QString>(QStringLiteral("What's New")));
    EXPECT_EQ(replies, std::vector<UpdateChoice> { UpdateChoice::install });

    presenter.answers = { 1 };
    driver.showUpdateFound(item(QStringLiteral("http://updates.example/notes")), reply);
    EXPECT_EQ(presenter.alerts[1].accessoryButtonTitle, std::nullopt);
    EXPECT_EQ(replies.back(), UpdateChoice::dismiss);
}

TEST_F(TandrelUpdateUserDriverTest, DismissalClosesTheOpenAlertWithoutAnAnswer)
{
    driver.showUpdateFound(item(), reply);
    ASSERT_TRUE(presenter.isAlertRunning());
    driver.dismissUpdateInstallation();
    EXPECT_EQ(presenter.abortedAlerts, 1);
    EXPECT_TRUE(replies.empty());
}

TEST_F(TandrelUpdateUserDriverTest, ProgressBarFollowsKnownLengthAndClampsExtraction)
{
    driver.showDownloadInitiated([] {});
    driver.showDownloadDidReceiveData(100);
    EXPECT_EQ(presenter.determinate, std::nullopt); // unknown length stays indeterminate

    driver.showDownloadInitiated([] {});
    driver.showDownloadDidReceiveExpectedContentLength(200);
    driver.showDownloadDidReceiveData(100);
    EXPECT_DOUBLE_EQ(*presenter.determinate, 0.5);
    driver.showDownloadDidReceiveData(500);
    EXPECT_DOUBLE_EQ(*presenter.determinate, 1.0);

    driver.showDownloadDidStartExtractingUpdate();
    EXPECT_EQ(presenter.determinate, std::nullopt);
    const std::pair<double, double> cases[]
        = { { -0.5, 0.0 }, { 1.7, 1.0 }, { 0.25, 0.25 }, { std::numeric_limits<double>::quiet_NaN(), 0.0 } };
    for (const auto &[given, shown] : cases) {
        driver.showExtractionReceivedProgress(given);
        EXPECT_DOUBLE_EQ(*presenter.determinate, shown);
    }
}

TEST_F(TandrelUpdateUserDriverTest, ProgressComesForwardOnlyWhileIdle)
{
    busy = true;
    driver.showUserInitiatedUpdateCheck([] {});
    EXPECT_FALSE(presenter.progress.back().broughtForward);
    busy = false;
    driver.showUserInitiatedUpdateCheck([] {});
    EXPECT_TRUE(presenter.progress.back().broughtForward);
    EXPECT_EQ(presenter.progress.back().text, QStringLiteral("Checking for updates…"));
}

TEST_F(TandrelUpdateUserDriverTest, ReadyToInstallWaitsForSavedEditsAndRetries)
{
    saveClear = false;
    driver.showReadyToInstallAndRelaunch(reply);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(presenter.lastProgressText(),
        QStringLiteral("Save your pending edits before installing the update."));

    saveClear = true;
    presenter.pressProgressButton();
    EXPECT_EQ(replies, std::vector<UpdateChoice> { UpdateChoice::install });
}

TEST_F(TandrelUpdateUserDriverTest, PostponedInstallRunsOnTheNextTurnWhenIdle)
{
    int installs = 0;
    driver.postponeRelaunch({ [&] { ++installs; }, [] {} });
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return installs == 1; }, 5000));
}

TEST_F(TandrelUpdateUserDriverTest, ADismissalBeforeThePostponementRunsDropsIt)
{
    int installs = 0;
    driver.postponeRelaunch({ [&] { ++installs; }, [] {} });
    driver.dismissUpdateInstallation();
    QTest::qWait(200); // clock: a quiet while shows that the dropped install never runs
    EXPECT_EQ(installs, 0);
}

} // namespace
