#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"

#include "Documents/NarrationSegmenter.h"
#include "Documents/SOPDocBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tandrel::test;

// A whole SOP capture over scripted sources, its documents built by the real builders.
TEST(CaptureCoordinatorEndToEndTest, SOPCaptureBecomesADraftDocument)
{
    TempLibrary library;
    CaptureFakes fakes;
    fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Shop"), std::nullopt };
    CaptureCoordinator coordinator(fakes.sources());

    coordinator.startCaptureGeneric(SessionKind::sop, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();

    FocusSnapshot focus;
    focus.app = QStringLiteral("Shop");
    focus.window = QStringLiteral("Orders");
    focus.ax = FocusedElement { QStringLiteral("push button"), QStringLiteral("Refund"), false };
    fakes.focus->current = focus;
    fakes.input->deliver(CapturedInput::click(120, 80, 0));
    focus.ax = FocusedElement { QStringLiteral("push button"), QStringLiteral("Confirm"), false };
    fakes.focus->current = focus;
    fakes.input->deliver(CapturedInput::click(300, 400, 0));
    spinEventLoop();

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }));
    ASSERT_FALSE(coordinator.lastOutputFailure()) << coordinator.lastOutputFailure()->message.toStdString();

    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("sop.json"))));
    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("sop.md"))));
    const SOPDocument document = SOPDocBuilder::load(session);
    ASSERT_GE(document.steps.size(), 2);
    EXPECT_TRUE(std::any_of(document.steps.begin(), document.steps.end(), [](const SOPStep &step) {
        return step.originalScreenshotPath == QStringLiteral("clicks/click-001.png");
    }));
    const auto segments = NarrationSegmenter::read(session);
    ASSERT_TRUE(segments.has_value());
    EXPECT_FALSE(segments->isEmpty());
    ASSERT_TRUE(coordinator.lastCompletedRecording());
    EXPECT_EQ(coordinator.lastCompletedRecording()->session.id, session.id);
}
