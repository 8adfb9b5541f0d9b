#include "Support/Capture/WaitUntil.h"
#include "Browser/BrowserEventStore.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

CaptureStatus recordingSince(SessionKind kind, const QDateTime &createdAt, const QString &folder = QString())
{
    CaptureStatus status;
    status.isRecording = true;
    status.currentSessionKind = kind;
    Session session;
    session.id = QStringLiteral("20260101-120000-abcdef01");
    session.createdAt = createdAt;
    session.folder = folder;
    session.kind = kind;
    status.currentSession = session;
    return status;
}

TEST(RecordingStatusBarGuiTest, ElapsedTimeFormats)
{
    const std::pair<int, const char *> cases[] = { { 0, "00:00" }, { 7, "00:07" }, { 3599, "59:59" },
        { 3600, "1:00:00" }, { 36309, "10:05:09" }, { -4, "00:00" } };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(RecordingStatusViewModel::formattedElapsed(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(RecordingStatusBarGuiTest, ShownOnlyWhileRecordingAndClockCountsFromTheSessionStart)
{
    RecordingStatusBar bar;
    CaptureStatus countingDown;
    countingDown.isCountingDown = true;
    bar.follow(countingDown);
    EXPECT_FALSE(bar.isShown());

    bar.follow(recordingSince(SessionKind::sop, QDateTime::currentDateTimeUtc().addSecs(-65)));
    ASSERT_TRUE(bar.isShown());
    RecordingStatusBarView *view = bar.panel();
    EXPECT_EQ(view->size(), QSize(340, 44));
    EXPECT_TRUE(view->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(view->kindText(), QStringLiteral("SOP"));
    EXPECT_EQ(bar.viewModel().kindIcon, QStringLiteral("list.number"));
    EXPECT_EQ(view->elapsedText(), QStringLiteral("01:05"));
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return view->elapsedText() == QStringLiteral("01:06"); }, 5000));
    EXPECT_EQ(view->stopButton()->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(view->isDotActive());

    bar.follow(CaptureStatus {});
    EXPECT_FALSE(bar.isShown());
}

TEST(RecordingStatusBarGuiTest, StoppingDimsTheDotAndDisablesStop)
{
    RecordingStatusBar bar;
    QSignalSpy stops(&bar, &RecordingStatusBar::stopRequested);
    QSignalSpy shows(&bar, &RecordingStatusBar::showTandrelRequested);
    CaptureStatus status = recordingSince(SessionKind::workflow, QDateTime::currentDateTimeUtc());
    bar.follow(status);
    QTest::mouseClick(bar.panel()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops.count(), 1);
    QTest::mouseClick(bar.panel()->showButton(), Qt::LeftButton);
    EXPECT_EQ(shows.count(), 1);

    status.isStopping = true;
    bar.follow(status);
    EXPECT_EQ(bar.panel()->stopButton()->text(), QStringLiteral("Finishing…"));
    EXPECT_FALSE(bar.panel()->stopButton()->isEnabled());
    EXPECT_FALSE(bar.panel()->isDotActive());
    QTest::mouseClick(bar.panel()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops.count(), 1);
}

TEST(RecordingStatusBarGuiTest, EveryButtonSaysWhatItDoes)
{
    RecordingStatusBar bar;
    CaptureStatus status = recordingSince(SessionKind::sop, QDateTime::currentDateTimeUtc());
    bar.follow(status);
    EXPECT_FALSE(bar.panel()->showButton()->toolTip().isEmpty());
    EXPECT_TRUE(bar.panel()->stopButton()->toolTip().startsWith(QStringLiteral("Stop recording")));
    status.isStopping = true;
    bar.follow(status);
    EXPECT_EQ(bar.panel()->stopButton()->toolTip(), QStringLiteral("Tandrel is finishing this recording."));
}

TEST(RecordingStatusBarGuiTest, TheStatusLineShowsOnlyWhileFinishing)
{
    RecordingStatusBar bar;
    CaptureStatus status = recordingSince(SessionKind::sop, QDateTime::currentDateTimeUtc());
    status.statusLine = QStringLiteral("capturing SOP with narration...");
    bar.follow(status);
    EXPECT_EQ(bar.panel()->statusText(), QString());
    EXPECT_EQ(bar.panel()->height(), 44);

    status.isStopping = true;
    status.statusLine = QStringLiteral("Transcribing narration… 40%");
    bar.follow(status);
    EXPECT_EQ(bar.panel()->statusText(), QStringLiteral("Transcribing narration… 40%"));
    EXPECT_GT(bar.panel()->height(), 44);
}

// While recording the bar shows the capture's notice (never the event
// descriptions, which would put key names into the video); a line too long for
// the bar is cut and shown whole in its tooltip; no line, no extra height.
TEST(RecordingStatusBarGuiTest, TheNoticeShowsWhileRecordingOnOneElidedLine)
{
    RecordingStatusBar bar;
    CaptureStatus status = recordingSince(SessionKind::sop, QDateTime::currentDateTimeUtc());
    status.statusLine = QStringLiteral("key B in Zenity");
    const QString longName = QStringLiteral("An Application With A Remarkably Long Name For Its Window");
    const struct
    {
        QString notice;
        bool elided;
    } cases[] = {
        { QStringLiteral("keys hidden: XTerm exposes no accessibility"), false },
        { QStringLiteral("keys hidden: ") + longName + QStringLiteral(" exposes no accessibility"), true },
        { QString(), false },
    };
    for (const auto &c : cases) {
        status.captureNotice = c.notice;
        bar.follow(status);
        RecordingStatusBarView *view = bar.panel();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->fullStatusText(), c.notice);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(view->statusText(), QString());
            EXPECT_EQ(view->height(), 44);
            continue;
        }
        EXPECT_GT(view->height(), 44);
        const QLabel *line = nullptr;
        for (const QLabel *label : view->findChildren<QLabel *>())
            if (label->text() == view->statusText())
                line = label;
        ASSERT_NE(line, nullptr) << c.notice.toStdString();
        view->adjustSize();
        // The line lies inside the bar, whole, and fits its width.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), view->width() - 24)
            << c.notice.toStdString();
        EXPECT_LE(line->y() + line->fontMetrics().height(), view->height()) << c.notice.toStdString();
        if (c.elided) {
            EXPECT_NE(view->statusText(), c.notice);
            EXPECT_TRUE(view->statusText().endsWith(QChar(0x2026)));
            EXPECT_EQ(line->toolTip(), c.notice);
        } else {
            EXPECT_EQ(view->statusText(), c.notice);
            EXPECT_EQ(line->toolTip(), QString());
        }
    }
    // Finishing shows its progress instead of the notice.
    status.captureNotice = cases[0].notice;
    status.isStopping = true;
    status.statusLine = QStringLiteral("Transcribing narration… 0%");
    bar.follow(status);
    EXPECT_EQ(bar.panel()->statusText(), QStringLiteral("Transcribing narration… 0%"));
}

TEST(RecordingStatusBarGuiTest, KindsAndBrowserModeBadge)
{
    QTemporaryDir session;
    RecordingStatusBar bar;
    bar.follow(recordingSince(SessionKind::feedback, QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(bar.panel()->kindText(), QStringLiteral("Review Brief"));
    EXPECT_EQ(bar.viewModel().kindIcon, QStringLiteral("eye.fill"));
    EXPECT_EQ(bar.panel()->badgeText(), QString());

    // No mode file: the store's fallback, developer.
    bar.follow(recordingSince(SessionKind::webFeedback, QDateTime::currentDateTimeUtc(), session.path()));
    EXPECT_EQ(bar.panel()->kindText(), QStringLiteral("Browser Review Brief"));
    EXPECT_EQ(bar.panel()->badgeText(), QStringLiteral("Developer"));

    BrowserEventStore(session.path()).writeMode(BrowserMode::uxUI);
    bar.follow(recordingSince(SessionKind::webFeedback, QDateTime::currentDateTimeUtc(), session.path()));
    EXPECT_EQ(bar.panel()->badgeText(), QStringLiteral("Design Review"));
}

TEST(RecordingStatusBarGuiTest, ADraggedBarKeepsItsPlaceUntilTheRecordingEnds)
{
    RecordingStatusBar bar;
    const CaptureStatus status = recordingSince(SessionKind::workflow, QDateTime::currentDateTimeUtc());
    bar.follow(status);
    const QPoint anchored = bar.panel()->pos();
    bar.panel()->move(anchored + QPoint(40, 200));
    bar.follow(status);
    EXPECT_EQ(bar.panel()->pos(), anchored + QPoint(40, 200));
    bar.follow(CaptureStatus {});
    bar.follow(status);
    EXPECT_EQ(bar.panel()->pos(), anchored);
}

} // namespace
