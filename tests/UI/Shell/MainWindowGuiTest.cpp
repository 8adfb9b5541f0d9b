#include "Support/Capture/WaitUntil.h"
#include "Permissions/PermissionsModel.h"
#include "UI/Shell/CheckForUpdatesRule.h"
#include "UI/Shell/InstallationView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/PermissionRow.h"
#include "UI/Shell/VoicePermissionsBanner.h"

#include "ShellTestProbe.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class MainWindowGuiTest : public ::testing::Test
{
protected:
    std::unique_ptr<MainWindow> makeWindow()
    {
        auto *permissions = new PermissionsModel(probe, [this] { return needsInstallation; });
        return std::make_unique<MainWindow>(permissions, [this] { return needsInstallation; });
    }

    std::shared_ptr<ShellTestProbe> probe = std::make_shared<ShellTestProbe>();
    bool needsInstallation = false;
};

TEST_F(MainWindowGuiTest, GatesFollowInstallationThenRequiredPermissions)
{
    needsInstallation = true;
    auto window = makeWindow();
    window->show();
    EXPECT_EQ(window->gate(), MainWindow::Gate::installation);
    EXPECT_TRUE(window->installationView()->isVisible());
    EXPECT_NE(window->findChild<QToolBar *>(), nullptr); // the toolbar stays

    needsInstallation = false;
    probe->screen = true;
    window->permissions()->refresh();
    EXPECT_EQ(window->gate(), MainWindow::Gate::onboarding);
    EXPECT_TRUE(window->onboardingView()->isVisible());
    EXPECT_TRUE(window->onboardingView()->isPolling());

    // The last missing permission switches to the library without a restart.
    probe->a11y = probe->input = true;
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->gate() == MainWindow::Gate::working; }, 5000));
    EXPECT_FALSE(window->onboardingView()->isPolling());

    probe->input = false;
    window->permissions()->refresh();
    EXPECT_EQ(window->gate(), MainWindow::Gate::onboarding);
}

// The gate is read as the window first shows and only its page is built; the
// working layout's sidebar and detail come from their maker then. A page whose
// gate opens later is built then, once.
TEST_F(MainWindowGuiTest, OnlyThePageOfTheGateShownIsBuilt)
{
    const struct
    {
        bool installation;
        bool granted;
        MainWindow::Gate gate;
    } cases[] = {
        { true, true, MainWindow::Gate::installation },
        { false, false, MainWindow::Gate::onboarding },
        { false, true, MainWindow::Gate::working },
    };
    probe->speechModel = true;
    for (const auto &c : cases) {
        needsInstallation = c.installation;
        probe->screen = probe->a11y = probe->input = c.granted;
        probe->microphoneChecks = 0;
        auto window = makeWindow();
        int made = 0;
        window->setWorkingContentMaker([&made, raw = window.get()] {
            ++made;
            raw->setSidebar(new QLabel(QStringLiteral("sidebar")));
            raw->setDetail(new QLabel(QStringLiteral("detail")));
        });
        int bannersMade = 0;
        window->setStorageBanner([&bannersMade] {
            ++bannersMade;
            return new QLabel(QStringLiteral("storage"));
        });
        EXPECT_EQ(window->findChild<InstallationView *>(), nullptr);
        EXPECT_EQ(window->findChild<OnboardingView *>(), nullptr);
        EXPECT_EQ(window->findChild<VoicePermissionsBanner *>(), nullptr);
        EXPECT_EQ(made, 0);

        window->show();
        const int gate = static_cast<int>(c.gate);
        EXPECT_EQ(window->gate(), c.gate);
        EXPECT_EQ(window->findChildren<InstallationView *>().size(), c.gate == MainWindow::Gate::installation)
            << gate;
        EXPECT_EQ(window->findChildren<OnboardingView *>().size(), c.gate == MainWindow::Gate::onboarding)
            << gate;
        EXPECT_EQ(made, c.gate == MainWindow::Gate::working ? 1 : 0) << gate;
        EXPECT_EQ(bannersMade, made) << gate;
        EXPECT_EQ(window->findChildren<VoicePermissionsBanner *>().size(), made) << gate;
        // Only the library's voice banner needs the microphone.
        EXPECT_EQ(probe->microphoneChecks > 0, c.gate == MainWindow::Gate::working) << gate;

        // Every gate opened afterwards builds its page once and shows it.
        needsInstallation = false;
        probe->screen = probe->a11y = probe->input = false;
        window->permissions()->refresh();
        ASSERT_EQ(window->gate(), MainWindow::Gate::onboarding);
        EXPECT_TRUE(window->onboardingView()->isVisible());
        probe->screen = probe->a11y = probe->input = true;
        window->permissions()->refresh();
        ASSERT_EQ(window->gate(), MainWindow::Gate::working);
        EXPECT_EQ(made, 1) << gate;
        EXPECT_EQ(qobject_cast<QLabel *>(window->sidebar())->text(), "sidebar");
        EXPECT_TRUE(window->detail()->isVisible());
        EXPECT_EQ(bannersMade, 1) << gate;
        EXPECT_TRUE(window->voiceBanner()->isVisible()) << gate; // no microphone in this probe
        probe->input = false;
        window->permissions()->refresh();
        probe->input = true;
        window->permissions()->refresh();
        EXPECT_EQ(made, 1) << gate;
        EXPECT_EQ(window->findChildren<OnboardingView *>().size(), 1) << gate;
    }
}

TEST_F(MainWindowGuiTest, VoiceBannerShowsUnlessBothVoicePermissionsAreThere)
{
    probe->screen = probe->a11y = probe->input = true;
    auto window = makeWindow();
    window->show();
    const std::tuple<bool, bool, bool> cases[]
        = { { false, false, true }, { true, false, true }, { false, true, true }, { true, true, false } };
    for (const auto &[mic, speech, shown] : cases) {
        probe->mic = mic;
        probe->speechModel = speech;
        window->permissions()->refresh();
        EXPECT_EQ(window->voiceBanner()->isVisible(), shown) << mic << speech;
    }
}

TEST_F(MainWindowGuiTest, PermissionsSheetOpensInSettingsModeAndRefreshesWhenClosed)
{
    probe->screen = probe->a11y = probe->input = true;
    auto window = makeWindow();
    window->show();
    QSignalSpy refreshed(window->permissions(), &PermissionsModel::changed);
    window->permissionsAction()->trigger();
    QDialog *sheet = window->permissionsSheet();
    ASSERT_NE(sheet, nullptr);
    auto *checklist = sheet->findChild<OnboardingView *>();
    ASSERT_NE(checklist, nullptr);
    EXPECT_EQ(checklist->heading(), QStringLiteral("Permissions"));
    EXPECT_TRUE(checklist->voiceSectionExpanded());
    ASSERT_NE(checklist->doneButton(), nullptr);
    const int before = refreshed.count();
    QTest::keyClick(checklist->doneButton(), Qt::Key_Return);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return window->permissionsSheet() == nullptr; }, 5000));
    EXPECT_GT(refreshed.count(), before);
}

TEST_F(MainWindowGuiTest, NavigateShortcutsAndSeams)
{
    auto window = makeWindow();
    QSignalSpy navigate(window.get(), &MainWindow::navigateRequested);
    const std::pair<QString, LibrarySelection> cases[] = {
        { QStringLiteral("Skills Library"), LibrarySelection::skillsLibrary() },
        { QStringLiteral("Prompts Library"), LibrarySelection::promptsLibrary() },
        { QStringLiteral("Skill Creator"), LibrarySelection::skillCreator() },
        { QStringLiteral("Install Skills"), LibrarySelection::installTargets() },
    };
    int digit = 1;
    for (const auto &[title, selection] : cases) {
        QAction *action = window->navigateAction(title);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + digit++)));
        action->trigger();
        EXPECT_EQ(navigate.last().at(0).value<LibrarySelection>(), selection);
    }

    auto *sidebar = new QLabel(QStringLiteral("sidebar"));
    auto *detail = new QLabel(QStringLiteral("detail"));
    window->setSidebar(sidebar);
    window->setDetail(detail);
    EXPECT_EQ(window->sidebar(), sidebar);
    EXPECT_EQ(window->detail(), detail);
}

// Alt and a letter opens each menu of the menu bar, one letter per menu.
TEST_F(MainWindowGuiTest, EveryMenuBarMenuHasItsOwnMnemonic)
{
    auto window = makeWindow();
    QStringList shown;
    QSet<QString> letters;
    for (QAction *menu : window->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << menu->text().toStdString();
        letters.insert(mnemonic.toString());
        shown << QString(menu->text()).remove(QLatin1Char('&'));
    }
    EXPECT_EQ(shown, QStringList({ "Tandrel", "Capture", "Navigate", "Window" }));
    EXPECT_EQ(letters.size(), shown.size());
}

TEST_F(MainWindowGuiTest, CloseIsRefusedWhileTheGuardDeclines)
{
    auto window = makeWindow();
    window->show();
    bool allow = false;
    window->setCloseGuard([&] { return allow; });
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isContentAlive());
    allow = true;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isContentAlive());

    QSignalSpy shown(window.get(), &MainWindow::contentShown);
    window->show();
    EXPECT_EQ(shown.count(), 1); // reopening runs the start-up sequence again
}

TEST_F(MainWindowGuiTest, BypassNeedsExactlyOne)
{
    // Read once per process; this process runs without the variable.
    EXPECT_FALSE(MainWindow::bypassPermissionsGate());
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    EXPECT_FALSE(MainWindow::bypassPermissionsGate());
    qunsetenv("TANDREL_BYPASS_PERMISSIONS_GATE");
}

TEST(CheckForUpdatesRuleTest, EnabledOnlyWhenTheUpdaterCanAnswerAndNothingRuns)
{
    EXPECT_TRUE(CheckForUpdatesRule::isEnabled(true, false, {}, false));
    EXPECT_TRUE(CheckForUpdatesRule::isEnabled(false, true, {}, false));
    EXPECT_FALSE(CheckForUpdatesRule::isEnabled(false, false, {}, false));
    EXPECT_FALSE(CheckForUpdatesRule::isEnabled(true, false, {}, true));
    bool CaptureStatus::*flags[] = { &CaptureStatus::isCountingDown, &CaptureStatus::isRecording,
        &CaptureStatus::isStopping, &CaptureStatus::isTranscribingVoice, &CaptureStatus::isEnrichingBrief };
    for (auto flag : flags) {
        CaptureStatus status;
        status.*flag = true;
        EXPECT_FALSE(CheckForUpdatesRule::isEnabled(true, true, status, false));
    }
    CaptureStatus voiceOnly;
    voiceOnly.isVoiceRecording = true; // the command stays enabled; the check itself refuses
    EXPECT_TRUE(CheckForUpdatesRule::isEnabled(true, false, voiceOnly, false));
}

} // namespace
