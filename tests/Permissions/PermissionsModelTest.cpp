#include "Permissions/PermissionsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ScriptedProbe : PermissionProbe
{
    bool screen = false;
    bool a11y = false;
    bool input = false;
    bool mic = false;
    bool speechModel = false;
    bool busAcceptsEnable = true;
    int enableCalls = 0;
    int microphoneChecks = 0;

    bool screenCaptureAvailable() override { return screen; }
    bool accessibilityEnabled() override { return a11y; }
    bool inputEventsAvailable() override { return input; }
    bool microphonePresent() override
    {
        ++microphoneChecks;
        return mic;
    }
    bool speechModelInstalled() override { return speechModel; }
    bool enableAccessibility() override
    {
        ++enableCalls;
        if (busAcceptsEnable)
            a11y = true;
        return busAcceptsEnable;
    }
};

class PermissionsModelTest : public ::testing::Test
{
protected:
    PermissionsModelTest()
    {
        model.setPaneOpener([this](PermissionPane pane) { panes.push_back(pane); });
    }

    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
    bool needsInstallation = false;
    PermissionsModel model { probe, [this] { return needsInstallation; } };
    std::vector<PermissionPane> panes;
};

TEST_F(PermissionsModelTest, FlagsStayFalseUntilTheFirstRefresh)
{
    probe->screen = probe->a11y = probe->input = probe->mic = probe->speechModel = true;
    EXPECT_FALSE(model.screenRecording() || model.accessibility() || model.inputMonitoring()
        || model.microphone() || model.speech() || model.screenRequested());
    QSignalSpy changed(&model, &PermissionsModel::changed);
    model.refresh();
    model.refresh();
    EXPECT_EQ(changed.count(), 2); // every refresh notifies
    EXPECT_TRUE(model.requiredGranted());
}

// The microphone check starts the sound system's client: a refresh leaves it
// to the first read after it, which checks once and reads the system as it is then.
TEST_F(PermissionsModelTest, TheMicrophoneIsCheckedAtTheFirstReadAfterEachRefresh)
{
    probe->mic = true;
    model.refresh();
    model.refresh();
    EXPECT_EQ(probe->microphoneChecks, 0);
    EXPECT_TRUE(model.microphone());
    EXPECT_TRUE(model.microphone());
    EXPECT_EQ(probe->microphoneChecks, 1);

    probe->mic = false;
    EXPECT_TRUE(model.microphone()); // as of the last refresh
    model.refresh();
    EXPECT_FALSE(model.microphone());
    EXPECT_EQ(probe->microphoneChecks, 2);

    // A request that finds a microphone sets the flag without another read.
    probe->mic = true;
    model.requestMicrophone();
    EXPECT_TRUE(model.microphone());
    EXPECT_EQ(probe->microphoneChecks, 3);
    EXPECT_TRUE(panes.empty());
}

TEST_F(PermissionsModelTest, RequiredGrantedNeedsOnlyTheFirstThree)
{
    probe->screen = probe->a11y = probe->input = true;
    model.refresh();
    EXPECT_TRUE(model.requiredGranted());
    probe->input = false;
    model.refresh();
    EXPECT_FALSE(model.requiredGranted());
}

TEST_F(PermissionsModelTest, ScreenRequestChecksFirstThenExplains)
{
    model.requestScreenRecording();
    EXPECT_TRUE(model.screenRequested());
    EXPECT_TRUE(panes.empty());
    model.requestScreenRecording();
    EXPECT_EQ(panes, std::vector<PermissionPane> { PermissionPane::screenCapture });

    PermissionsModel granted { probe, [] { return false; } };
    probe->screen = true;
    granted.requestScreenRecording();
    EXPECT_FALSE(granted.screenRequested());
    EXPECT_TRUE(granted.screenRecording());
}

TEST_F(PermissionsModelTest, AccessibilityIsTurnedOnThroughTheBusAndExplainedOnlyWhenThatFails)
{
    model.requestAccessibility();
    EXPECT_EQ(probe->enableCalls, 1);
    EXPECT_TRUE(model.accessibility());
    EXPECT_TRUE(panes.empty());

    auto refusing = std::make_shared<ScriptedProbe>();
    refusing->busAcceptsEnable = false;
    PermissionsModel other { refusing, [] { return false; } };
    std::vector<PermissionPane> otherPanes;
    other.setPaneOpener([&](PermissionPane pane) { otherPanes.push_back(pane); });
    other.requestAccessibility();
    EXPECT_FALSE(other.accessibility()); // never claims a grant it cannot see
    EXPECT_EQ(otherPanes, std::vector<PermissionPane> { PermissionPane::accessibility });
}

TEST_F(PermissionsModelTest, MissingPiecesOpenTheirHelp)
{
    model.requestInputMonitoring();
    model.requestMicrophone();
    model.requestSpeech();
    EXPECT_EQ(panes,
        (std::vector<PermissionPane> {
            PermissionPane::inputEvents, PermissionPane::microphone, PermissionPane::speechRecognition }));
    EXPECT_FALSE(model.microphone());
    EXPECT_FALSE(model.speech());

    probe->mic = true;
    probe->speechModel = true;
    model.requestMicrophone();
    model.requestSpeech();
    EXPECT_TRUE(model.microphone());
    EXPECT_TRUE(model.speech());
    EXPECT_EQ(panes.size(), 3u);
}

TEST_F(PermissionsModelTest, RequestsDoNothingWhileInstallationIsNeeded)
{
    needsInstallation = true;
    model.requestScreenRecording();
    model.requestScreenRecording();
    model.requestAccessibility();
    model.requestInputMonitoring();
    model.requestMicrophone();
    model.requestSpeech();
    EXPECT_TRUE(panes.empty());
    EXPECT_FALSE(model.screenRequested());
    EXPECT_EQ(probe->enableCalls, 0);

    model.openScreenRecordingSettings();
    EXPECT_EQ(panes, std::vector<PermissionPane> { PermissionPane::screenCapture });
}

} // namespace
