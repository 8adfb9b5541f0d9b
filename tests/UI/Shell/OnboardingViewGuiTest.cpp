#include "Support/Capture/WaitUntil.h"
#include "Permissions/PermissionsModel.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/PermissionRow.h"

#include "ShellTestProbe.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class OnboardingViewGuiTest : public ::testing::Test
{
protected:
    std::shared_ptr<ShellTestProbe> probe = std::make_shared<ShellTestProbe>();
    bool needsInstallation = false;
    PermissionsModel model { probe, [this] { return needsInstallation; } };
    std::vector<PermissionPane> panes;
    void SetUp() override
    {
        model.setPaneOpener([this](PermissionPane pane) { panes.push_back(pane); });
    }
};

TEST_F(OnboardingViewGuiTest, ReadyCountCountsOnlyTheRequiredThree)
{
    OnboardingView view(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
    view.show();
    EXPECT_EQ(view.progressText(), QStringLiteral("0 of 3 required permissions ready"));
    probe->mic = probe->speechModel = true;
    model.refresh();
    EXPECT_EQ(view.progressText(), QStringLiteral("0 of 3 required permissions ready"));
    probe->screen = probe->input = true;
    model.refresh();
    EXPECT_EQ(view.progressText(), QStringLiteral("2 of 3 required permissions ready"));
}

TEST_F(OnboardingViewGuiTest, ScreenRowMovesFromAllowToOpenSettingsToAllowed)
{
    OnboardingView view(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
    view.show();
    PermissionRow *screen = view.row(0);
    EXPECT_EQ(screen->button()->text(), QStringLiteral("Allow…"));
    EXPECT_TRUE(view.alreadyAllowedButton()->isVisible());
    QTest::mouseClick(screen->button(), Qt::LeftButton);
    EXPECT_EQ(screen->button()->text(), QStringLiteral("Open Settings"));
    QTest::mouseClick(screen->button(), Qt::LeftButton);
    EXPECT_EQ(panes, std::vector<PermissionPane> { PermissionPane::screenCapture });

    probe->screen = true;
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return screen->isGranted(); }, 5000)); // the once-a-second refresh
    EXPECT_EQ(screen->button()->text(), QStringLiteral("Allowed"));
    EXPECT_FALSE(screen->button()->isEnabled());
    EXPECT_FALSE(view.alreadyAllowedButton()->isVisible());
}

TEST_F(OnboardingViewGuiTest, AccessibilityHintShowsUntilGranted)
{
    OnboardingView view(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
    view.show();
    EXPECT_TRUE(view.dragHint()->isVisible());
    probe->a11y = true;
    QTest::mouseClick(view.checkAgainButton(), Qt::LeftButton);
    EXPECT_FALSE(view.dragHint()->isVisible());
}

TEST_F(OnboardingViewGuiTest, ModesDifferInHeadingDoneAndVoiceSection)
{
    OnboardingView onboarding(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
    onboarding.show();
    EXPECT_EQ(onboarding.heading(), QStringLiteral("Make room for your tandrel"));
    EXPECT_EQ(onboarding.doneButton(), nullptr);
    EXPECT_FALSE(onboarding.voiceSectionExpanded());
    onboarding.voiceToggle()->click();
    EXPECT_TRUE(onboarding.voiceSectionExpanded());
    onboarding.hide();
    EXPECT_FALSE(onboarding.isPolling());
    onboarding.show();
    EXPECT_FALSE(onboarding.voiceSectionExpanded()); // each appearance starts over

    OnboardingView settings(&model, OnboardingView::Mode::settings, [this] { return needsInstallation; });
    settings.show();
    EXPECT_EQ(settings.heading(), QStringLiteral("Permissions"));
    ASSERT_NE(settings.doneButton(), nullptr);
    EXPECT_TRUE(settings.doneButton()->isDefault());
    EXPECT_TRUE(settings.voiceSectionExpanded());
}

// The voice rows are read while they can be seen: folded, the microphone is
// never checked, not even by the once-a-second refresh; unfolded, both rows
// show the system as it is, and the settings sheet shows them at once.
TEST_F(OnboardingViewGuiTest, VoiceRowsAreReadWhileTheyCanBeSeen)
{
    const std::tuple<bool, bool> cases[]
        = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto &[mic, speech] : cases) {
        probe->mic = mic;
        probe->speechModel = speech;
        probe->microphoneChecks = 0;
        OnboardingView view(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
        view.show();
        model.refresh();
        EXPECT_EQ(probe->microphoneChecks, 0) << mic << speech;
        view.voiceToggle()->click();
        EXPECT_EQ(view.row(3)->isGranted(), mic) << mic << speech;
        EXPECT_EQ(view.row(4)->isGranted(), speech) << mic << speech;
        EXPECT_EQ(view.row(3)->button()->text(), mic ? QStringLiteral("Allowed") : QStringLiteral("Allow…"));
        probe->mic = !mic;
        model.refresh();
        EXPECT_EQ(view.row(3)->isGranted(), !mic) << mic << speech;

        probe->mic = mic;
        OnboardingView settings(&model, OnboardingView::Mode::settings, [this] { return needsInstallation; });
        settings.show();
        EXPECT_EQ(settings.row(3)->isGranted(), mic) << mic << speech;
        EXPECT_EQ(settings.row(4)->isGranted(), speech) << mic << speech;
    }
}

TEST_F(OnboardingViewGuiTest, NothingReactsWhileInstallationIsNeeded)
{
    needsInstallation = true;
    OnboardingView view(&model, OnboardingView::Mode::onboarding, [this] { return needsInstallation; });
    view.show();
    EXPECT_FALSE(view.row(0)->button()->isEnabled() && view.row(0)->button()->isVisibleTo(&view)
        && view.row(0)->isEnabled());
    QTest::mouseClick(view.row(0)->button(), Qt::LeftButton);
    QTest::mouseClick(view.row(1)->button(), Qt::LeftButton);
    EXPECT_FALSE(model.screenRequested());
    EXPECT_TRUE(panes.empty());
}

} // namespace
