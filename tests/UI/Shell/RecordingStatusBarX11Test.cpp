#include "Support/Capture/WaitUntil.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/RoundedWindowShape.h"

#include <QDir>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

CaptureStatus recording()
{
    CaptureStatus status;
    status.isRecording = true;
    status.currentSessionKind = SessionKind::sop;
    Session session;
    session.id = QStringLiteral("20260101-120000-abcdef01");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.kind = SessionKind::sop;
    status.currentSession = session;
    return status;
}

// Without a compositor the bar is cut to its rounded shape. The cut must
// follow the bar when it grows for its status line, or the line's lower half
// is cut away on screen.
TEST(RecordingStatusBarX11Test, TheStatusLineShowsWholeOnScreen)
{
    ASSERT_FALSE(RoundedWindowShape::compositorRunning());
    RecordingStatusBar bar;
    CaptureStatus status = recording();
    bar.follow(status);
    RecordingStatusBarView *view = bar.panel();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return view->isVisible(); }));

    const struct
    {
        bool stopping;
        QString line;
    } cases[] = {
        { false, QStringLiteral("keys hidden: XTerm exposes no accessibility") },
        { true, QStringLiteral("Transcribing narration… 0%") },
    };
    for (const auto &c : cases) {
        status.isStopping = c.stopping;
        if (c.stopping)
            status.statusLine = c.line;
        else
            status.captureNotice = c.line;
        bar.follow(status);
        EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
        EXPECT_EQ(view->statusText(), c.line);
        const QLabel *line = nullptr;
        for (const QLabel *label : view->findChildren<QLabel *>())
            if (label->text() == c.line)
                line = label;
        ASSERT_NE(line, nullptr);
        const QRect lineArea = line->geometry();
        EXPECT_FALSE(view->mask().isEmpty());
        // Every row of the line's text lies inside the shape that is shown.
        const int middle = lineArea.center().x();
        for (int y = lineArea.top(); y <= lineArea.bottom(); ++y)
            EXPECT_TRUE(view->mask().contains(QPoint(middle, y)))
                << c.line.toStdString() << ": row " << y << " of " << view->height() << " is cut away";
        EXPECT_LE(lineArea.bottom(), view->height() - 1);

        // What the screen shows, for a person to look at.
        const QString folder = QStringLiteral(TANDREL_BINARY_DIR "/screens");
        QDir().mkpath(folder);
        const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        view->screen()
            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .save(folder + QStringLiteral("/recording-bar-%1.png").arg(c.stopping ? "finishing" : "notice"));
    }
}

} // namespace
