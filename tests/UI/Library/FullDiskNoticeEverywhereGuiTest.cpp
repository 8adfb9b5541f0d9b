#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/SessionMeta.h"
#include "Model/LibraryModel.h"
#include "Support/DrawnText.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/OwnCondition.h"
#include "Support/ProcessEnd.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/RecordingCountdownOverlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

// Every screen that shows a recording says, from its first showing, that the
// disk cut its capture short, whatever documents the recording has, and
// follows meta.json when the mark arrives after the screen is up.
namespace {

using tandrel::test::waitUntil;

const QString kSaid = QStringLiteral("the disk was full");

// The text a person reads on the screen now: what its window paints, so a
// notice hidden, laid out without room or pushed out of the window is not read.
QString textOnScreen(QWidget *screen)
{
    return tandrel::test::textPaintedBy(screen->window());
}

// The documents a finished capture of this kind leaves.
void writeDocuments(const Session &session)
{
    switch (session.kind) {
    case SessionKind::sop:
        SOPDocBuilder::save(tandrel::test::sopWithSteps(
                                QStringLiteral("Refund an order"), { QStringLiteral("Open the order") }),
            session);
        break;
    case SessionKind::workflow:
        RecordFile::writeText(
            session.filePath(QStringLiteral("process.md")), QStringLiteral("# Process\n\n- a click\n"));
        break;
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        RecordFile::writeText(
            session.filePath(QStringLiteral("request.md")), QStringLiteral("# Review Brief\n\nAsk one.\n"));
        RecordFile::writeText(session.filePath(QStringLiteral("context.json")), QStringLiteral("{}"));
        break;
    }
}

constexpr SessionKind kEveryKind[]
    = { SessionKind::workflow, SessionKind::feedback, SessionKind::webFeedback, SessionKind::sop };

class FullDiskNoticeEverywhereGuiTest : public ::testing::Test
{
protected:
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    std::unique_ptr<tandrel::test::LaunchedShell> app;
    int sessions = 0;

    void SetUp() override
    {
        qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
        app = std::make_unique<tandrel::test::LaunchedShell>();
        ASSERT_TRUE(app->launch(1000, 760));
    }

    Session record(SessionKind kind, bool documents, bool cutShort)
    {
        ++sessions;
        const QString id = QStringLiteral("20260101-0900%1-aaaa00%1").arg(sessions, 2, 10, QLatin1Char('0'));
        Session session = tandrel::test::writeFinishedRecording(
            id, kind, QDateTime::fromSecsSinceEpoch(1000 + sessions * 100, Qt::UTC), 60);
        Session::writeMeta(session, true, QDateTime::fromSecsSinceEpoch(1060 + sessions * 100, Qt::UTC),
            cutShort ? std::optional(SessionMeta::cutShortByFullDisk) : std::nullopt);
        if (documents)
            writeDocuments(session);
        app->browser->library()->reload();
        return session;
    }

    QWidget *show(const Session &session)
    {
        if (!app->browser->library()->navigate(LibrarySelection::session(session.id)))
            return nullptr;
        QWidget *screen = app->browser->detail()->currentScreen();
        if (!screen || !waitUntil([&] { return screen->isVisible(); }))
            return nullptr;
        return screen;
    }
};

// Every kind of recording, with and without its documents (request.md gone
// included): the screen the library shows for it says so, found on the screen.
TEST_F(FullDiskNoticeEverywhereGuiTest, EveryScreenOfACutShortSessionSaysSo)
{
    for (const SessionKind kind : kEveryKind) {
        for (const bool documents : { true, false }) {
            SCOPED_TRACE(
                rawValue(kind).toStdString() + (documents ? " with documents" : " without documents"));
            const Session session = record(kind, documents, true);
            QWidget *screen = show(session);
            ASSERT_NE(screen, nullptr);
            EXPECT_TRUE(waitUntil([&] { return textOnScreen(screen).contains(kSaid); }))
                << textOnScreen(screen).toStdString();
        }
    }
    // And an ordinary recording's screen never says it.
    for (const SessionKind kind : kEveryKind) {
        QWidget *screen = show(record(kind, true, false));
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(textOnScreen(screen).contains(kSaid)) << rawValue(kind).toStdString();
    }
}

// The screen is up before meta.json carries the mark (as right after a stop):
// the notice comes as soon as it does, without leaving the screen.
TEST_F(FullDiskNoticeEverywhereGuiTest, TheMarkArrivingLaterIsShownAtOnce)
{
    for (const SessionKind kind : kEveryKind) {
        for (const bool documents : { true, false }) {
            SCOPED_TRACE(
                rawValue(kind).toStdString() + (documents ? " with documents" : " without documents"));
            Session session = record(kind, documents, false);
            QWidget *screen = show(session);
            ASSERT_NE(screen, nullptr);
            ASSERT_FALSE(textOnScreen(screen).contains(kSaid));
            Session::writeMeta(
                session, true, QDateTime::fromSecsSinceEpoch(2000, Qt::UTC), SessionMeta::cutShortByFullDisk);
            EXPECT_TRUE(waitUntil([&] { return textOnScreen(screen).contains(kSaid); }))
                << textOnScreen(screen).toStdString();
        }
    }
}

// As found: the library on a small disk that dd fills during a review
// capture. The capture stops by itself, and the review brief screen that
// opens at the stop says the disk was full the first time it shows it.
TEST(FullDiskNoticeEverywhereCapture, AReviewCaptureStoppedByDdShowsTheNoticeAtTheStop)
{
    tandrel::test::ScratchVolume volume(24 * 1024 * 1024);
    if (!volume.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(volume.path() + QStringLiteral("/Tandrel"));
    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1000, 760));
    TandrelShell &shell = app.shell;

    QAction *review = shell.trayMenu()->actionTitled(QStringLiteral("Design & Development Review"));
    ASSERT_NE(review, nullptr);
    review->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell.countdown()->isShowing(); }));
    QTest::keyClick(shell.mainWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell.coordinator()->isRecording(); }));
    ASSERT_TRUE(shell.coordinator()->currentSession().has_value());
    const Session session = *shell.coordinator()->currentSession();
    ASSERT_EQ(session.kind, SessionKind::feedback);

    QProcess dd;
    dd.start(QStringLiteral("dd"),
        { QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + volume.path() + QStringLiteral("/fill"),
            QStringLiteral("bs=64k") });
    ASSERT_TRUE(dd.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return dd.state() == QProcess::NotRunning; }, 60000));
    if (dd.state() != QProcess::NotRunning) {
        tandrel::test::endProcess(dd);
    }
    EXPECT_TRUE(dd.readAllStandardError().contains("No space left on device"));
    ASSERT_TRUE(waitUntil([&] { return !shell.coordinator()->isRecording(); }, 30000))
        << "the full disk did not stop the capture";

    // The first time the screen shows this recording after the stop, the notice is on it.
    FeedbackDetailView *screen = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
            return screen && screen->isVisible() && screen->session().id == session.id;
        },
        60000))
        << "the review brief screen did not open at the stop";
    const QString firstShown = textOnScreen(screen);
    EXPECT_TRUE(firstShown.contains(kSaid)) << firstShown.toStdString();
    const auto meta = SessionMeta::read(session.metaPath());
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->cutShort, SessionMeta::cutShortByFullDisk);
    // It stays while finishing ends and the AI pass comes and goes.
    ASSERT_TRUE(waitUntil([&] { return bool(app.fakes.reviewBriefs->pendingCompletion); }, 60000));
    app.fakes.reviewBriefs->pendingCompletion(BriefPassOutcome { true, std::nullopt });
    ASSERT_TRUE(waitUntil([&] { return !shell.coordinator()->isEnrichingBrief(); }, 60000));
    EXPECT_TRUE(textOnScreen(screen).contains(kSaid));
    const QString picture = QStringLiteral(TANDREL_BINARY_DIR "/full-disk-review-brief.png");
    app.window->grab().save(picture);
}

} // namespace
