#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/DraftRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Platform/TerminationSignals.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/RunningTandrel.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Skills/DraftRecoveryNotice.h"

#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

// SIGTERM reaches the running application while a review brief's request.md
// has unsaved edits: nobody is asked, request.md stays as saved, and the edits
// wait in a recovery copy that the screen offers back when the recording is
// shown next, as the SOP, skill and prompt editors do.
namespace {

using namespace tandrel::test;

const QByteArray kSaved = "# Review Brief\n\nThe coupon field jumps when the total updates.\n";
const QString kEdited = QStringLiteral("# Review Brief\n\nThe coupon field jumps when the total updates.\n\n"
                                       "Keep it in place; animate the total instead.\n");

} // namespace

TEST(BriefEditsKeptAtTheEndX11Test, UnsavedBriefEditsGoToARecoveryCopyOfferedBackNextTime)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    const Session session = writeFinishedRecording(QStringLiteral("20261214-051500-9f8e7d6c"),
        SessionKind::feedback, QDateTime::currentDateTimeUtc().addSecs(-900), 95,
        QStringLiteral("Checkout review"));
    const QString request = session.filePath(QStringLiteral("request.md"));
    RecordFile::writeAtomically(request, kSaved);

    LaunchedShell app;
    ASSERT_TRUE(app.launch(1280, 800));
    TerminationSignals endings;
    QObject::connect(&endings, &TerminationSignals::received, &app.shell, &TandrelShell::endSession);
    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(session.id)); }));
    FeedbackDetailView *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
        return screen && screen->isVisible() && screen->request()->isFileAvailable();
    }));
    EXPECT_TRUE(screen->recoveryNotice()->isHidden());
    screen->request()->setEditing(true);
    emit screen->requestSection()->editor()->textEdited(kEdited);
    ASSERT_TRUE(screen->request()->hasUnsavedEdits());

    const QDateTime endedFrom = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(::raise(SIGTERM), 0);
    const QString copy = DraftRecoveryStore::reviewBriefFile(session.id);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(copy); }));
    EXPECT_EQ(RecordFile::read(request), kSaved) << "request.md stays as saved";
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const std::optional<ReviewBriefDraftRecovery> kept = DraftRecoveryStore::reviewBrief(session.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, kEdited);
    EXPECT_GE(kept->recoveredAt, endedFrom.addSecs(-1));

    // The next start: the recording shown again offers the edits back.
    PendingSaveCoordinator pending;
    LibraryModel nextModel(&pending, SOPRecoveryStore::atStorageRoot());
    FeedbackDetailView next(&nextModel, nullptr);
    next.showSession(session);
    ASSERT_TRUE(next.offersRecovery());
    EXPECT_FALSE(next.recoveryNotice()->isHidden());
    EXPECT_TRUE(next.recoveryNotice()->message().startsWith(
        QStringLiteral("Unsaved edits to this review brief were kept when Tandrel ended on")))
        << next.recoveryNotice()->message().toStdString();
    EXPECT_EQ(next.request()->text(), QString::fromUtf8(kSaved));
    next.recoveryNotice()->restoreButton()->click();
    EXPECT_EQ(next.request()->text(), kEdited);
    EXPECT_TRUE(next.request()->hasUnsavedEdits());
    EXPECT_TRUE(next.request()->isEditing());
    EXPECT_EQ(next.requestSection()->editor()->text(), kEdited);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(next.recoveryNotice()->isHidden());
    next.request()->save();
    EXPECT_EQ(RecordFile::read(request), kEdited.toUtf8());

    // Discard drops a copy and leaves request.md alone; a copy holding what
    // the file holds is dropped unasked.
    DraftRecoveryStore::keepReviewBrief({ 1, QDateTime::currentDateTimeUtc(), session.id, QStringLiteral("other") });
    FeedbackDetailView again(&nextModel, nullptr);
    again.showSession(session);
    ASSERT_TRUE(again.offersRecovery());
    again.recoveryNotice()->discardButton()->click();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(again.request()->text(), kEdited);
    EXPECT_FALSE(again.request()->hasUnsavedEdits());
    // Edits kept by a logout that was then cancelled (the session manager's
    // checkpoint) are stale once saved.
    again.request()->setEditing(true);
    emit again.requestSection()->editor()->textEdited(kEdited + QStringLiteral("More.\n"));
    EXPECT_TRUE(again.keepEditsForLater().recoveryWritten());
    ASSERT_TRUE(QFileInfo::exists(copy));
    again.request()->save();
    EXPECT_FALSE(QFileInfo::exists(copy));
    RecordFile::writeAtomically(request, kEdited.toUtf8());
    DraftRecoveryStore::keepReviewBrief({ 1, QDateTime::currentDateTimeUtc(), session.id, kEdited });
    FeedbackDetailView same(&nextModel, nullptr);
    same.showSession(session);
    EXPECT_FALSE(same.offersRecovery());
    EXPECT_FALSE(QFileInfo::exists(copy));

    // Deleting the recording deletes its kept edits.
    DraftRecoveryStore::keepReviewBrief({ 1, QDateTime::currentDateTimeUtc(), session.id, QStringLiteral("other") });
    ASSERT_TRUE(nextModel.deleteSession(session.id)) << nextModel.lastErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// The installed program as a person runs it: a review brief edited in its
// editor and not saved when SIGTERM comes; Tandrel ends by itself, request.md
// as saved, and the next start shows the recording with the edits on offer.
TEST(BriefEditsKeptAtTheEndX11Test, TheNextStartOffersTheEditsBack)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
    const QString id = QStringLiteral("20261214-051500-9f8e7d6c");
    const Session session = writeFinishedRecording(
        id, SessionKind::feedback, QDateTime::currentDateTimeUtc().addSecs(-900), 95);
    const QString request = session.filePath(QStringLiteral("request.md"));
    RecordFile::writeAtomically(request, kSaved);
    const QString typed = QStringLiteral("Keep the coupon field in place");

    {
        TandrelProcess tandrel(home.path());
        ASSERT_TRUE(tandrel.start());
        ASSERT_TRUE(activateMainWindow(tandrel));
        ASSERT_TRUE(waitUntil([&] { return tandrel.click(QStringLiteral("table cell"), id); }, 20000))
            << accessibleListing(tandrel.pid()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return tandrel.click(QStringLiteral("push button"), QStringLiteral("Edit")); }, 20000))
            << accessibleListing(tandrel.pid()).toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                return accessibleListing(tandrel.pid()).contains(QStringLiteral("push button\tPreview\t"));
            },
            20000));
        ASSERT_TRUE(tandrel.click(QStringLiteral("text"), QStringLiteral("Review brief request")))
            << accessibleListing(tandrel.pid()).toStdString();
        ASSERT_TRUE(pressKeys({ "ctrl+End" }));
        ASSERT_TRUE(typeText(typed));
        // The edit reached the brief: it now offers to save.
        ASSERT_TRUE(waitUntil(
            [&] {
                return accessibleListing(tandrel.pid())
                    .contains(QStringLiteral("push button\tSave Review Brief\t"));
            },
            20000))
            << accessibleListing(tandrel.pid()).toStdString();

        ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
        ASSERT_TRUE(tandrel.process().waitForFinished(15000)) << "Tandrel was still running 15 s after SIGTERM";
        EXPECT_EQ(tandrel.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tandrel.process().exitCode(), 0);
    }
    EXPECT_EQ(RecordFile::read(request), kSaved) << "request.md stays as saved";
    const std::optional<ReviewBriefDraftRecovery> kept = DraftRecoveryStore::reviewBrief(id);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->text.contains(typed)) << kept->text.toStdString();

    TandrelProcess next(home.path());
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(activateMainWindow(next));
    ASSERT_TRUE(waitUntil([&] { return next.click(QStringLiteral("table cell"), id); }, 20000));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleListing(next.pid()).contains(QStringLiteral("push button\tRestore Edits\t")); },
        20000))
        << accessibleListing(next.pid()).toStdString();
    ASSERT_TRUE(next.click(QStringLiteral("push button"), QStringLiteral("Restore Edits")));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleListing(next.pid()).contains(QStringLiteral("push button\tSave Review Brief\t")); },
        20000))
        << accessibleListing(next.pid()).toStdString();
    ASSERT_TRUE(pressKeys({ "ctrl+s" }));
    EXPECT_TRUE(waitUntil([&] { return QString::fromUtf8(RecordFile::read(request).value_or(QByteArray())).contains(typed); }));
    EXPECT_FALSE(DraftRecoveryStore::reviewBrief(id).has_value());
    ::kill(pid_t(next.pid()), SIGTERM);
    EXPECT_TRUE(next.waitForEnd(15000));
}
