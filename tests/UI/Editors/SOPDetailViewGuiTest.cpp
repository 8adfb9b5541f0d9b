#include "Support/Capture/WaitUntil.h"
#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Documents/CutShortNotice.h"
#include "Documents/MarkdownReadableText.h"
#include "Documents/SOPEditorModel.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Editors/SOPDetailPresenter.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Library/FullDiskNotice.h"
#include "UI/Shell/SessionEnd.h"

#include "Documents/SOPEditorTestSupport.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/FinishedRecordings.h"
#include "Support/TempLibrary.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers the screen's questions as the test says and records them.
class ScriptedPresenter final : public SOPDetailPresenter
{
public:
    RecoveryChoice recoveryNotice(QWidget *, const QString &message, bool offerRestore) override
    {
        notices.append({ message, offerRestore });
        return recoveryChoices.isEmpty() ? RecoveryChoice::keepForLater : recoveryChoices.takeFirst();
    }
    bool confirmDelete(QWidget *, const QString &displayName) override
    {
        deleteTitles.append(displayName);
        return confirm;
    }
    std::optional<QString> askName(QWidget *, const QString &initial) override
    {
        nameInitials.append(initial);
        return newName;
    }
    void actionFailed(QWidget *, const QString &message) override { failures.append(message); }
    bool leaveWithRecovery(QWidget *, const QString &path) override
    {
        leaveQuestions.append(path);
        return leave;
    }
    SOPEditorModel::ChangedOnDiskChoice changedOnDisk(QWidget *, const QString &path) override
    {
        changedOnDiskQuestions.append(path);
        return changedOnDiskChoice;
    }
    void openFile(const QString &path) override { opened.append(path); }
    void revealInFiles(const QString &path) override { revealed.append(path); }

    QStringList changedOnDiskQuestions;
    SOPEditorModel::ChangedOnDiskChoice changedOnDiskChoice = SOPEditorModel::ChangedOnDiskChoice::keepEdits;
    QList<std::pair<QString, bool>> notices;
    QList<RecoveryChoice> recoveryChoices;
    QStringList deleteTitles;
    bool confirm = true;
    QStringList nameInitials;
    std::optional<QString> newName;
    QStringList failures;
    QStringList leaveQuestions;
    bool leave = false;
    QStringList opened;
    QStringList revealed;
};

class SOPDetailViewGuiTest : public ::testing::Test
{
protected:
    SOPDetailViewGuiTest()
    {
        session = writeSession(QStringLiteral("20250301-140500-a1b2c3d4"), SessionKind::sop);
        other = writeSession(QStringLiteral("20250301-150000-00000000"), SessionKind::workflow);
        SOPDocBuilder::save(tandrel::test::SOPEditorSession::fiveSteps(), session);
        library = std::make_unique<LibraryModel>(&coordinator, SOPRecoveryStore(recoveryRoot()));
    }

    QString recoveryRoot() const { return temp.root() + QStringLiteral("/recovery/sops"); }

    static Session writeSession(const QString &id, SessionKind kind)
    {
        return tandrel::test::writeFinishedRecording(
            id, kind, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC), 60);
    }

    std::unique_ptr<SOPDetailView> makeView()
    {
        SOPDocumentAccess access = SOPDocumentAccess::builder();
        const auto save = access.save;
        access.save = [this, save](const SOPDocument &document, const Session &target) {
            if (failSaves)
                throw FileError(
                    target.folder + QStringLiteral("/sop.json"), QStringLiteral("Read-only file system"));
            return save(document, target);
        };
        SOPDetailView::Options options;
        options.presenter = presenter;
        options.recoveryStore = SOPRecoveryStore(recoveryRoot());
        options.documentAccess = access;
        return std::make_unique<SOPDetailView>(session, library.get(), nullptr, nullptr, options);
    }

    SOPDocument onDisk() const { return SOPDocBuilder::load(session); }

    tandrel::test::TempLibrary temp;
    Session session;
    Session other;
    PendingSaveCoordinator coordinator;
    std::unique_ptr<LibraryModel> library;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    bool failSaves = false;
};

TEST_F(SOPDetailViewGuiTest, RegisteredWhileShownAndUnregisteredAfterACleanSave)
{
    auto view = makeView();
    EXPECT_FALSE(coordinator.hasRegistration());
    view->show();
    EXPECT_TRUE(coordinator.hasRegistration());
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Refund an order"));
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(view->recoveryButton()->isVisible());

    view->editForm()->titleField()->setFocus();
    QTest::keyClicks(view->editForm()->titleField(), QStringLiteral("!"));
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Saving\u2026"));
    EXPECT_EQ(view->saveStatusBadge()->accessibleName(), QStringLiteral("SOP save status: Saving\u2026"));
    EXPECT_TRUE(coordinator.isSaving());

    // Navigating away saves first.
    EXPECT_TRUE(library->navigate(LibrarySelection::session(other.id)));
    EXPECT_EQ(onDisk().title, QStringLiteral("Refund an order!"));
    view->hide();
    EXPECT_FALSE(coordinator.hasRegistration());
}

TEST_F(SOPDetailViewGuiTest, UnsavableEditsCanBeLeftInAVerifiedRecoveryCopy)
{
    auto view = makeView();
    view->show();
    view->editor()->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Unsaved edits"));
    failSaves = true;

    presenter->leave = false;
    EXPECT_FALSE(library->navigate(LibrarySelection::session(other.id)));
    ASSERT_EQ(presenter->leaveQuestions.size(), 1);
    const QString recoveryFile = SOPRecoveryStore(recoveryRoot()).fileURL(session.id);
    EXPECT_EQ(presenter->leaveQuestions.first(), recoveryFile);
    EXPECT_TRUE(view->saveStatusBadge()->toolTip().startsWith(QStringLiteral("Couldn't save SOP: ")));
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Save Error"));
    EXPECT_FALSE(view->splitView()->isEnabled()); // the copy now blocks editing
    EXPECT_TRUE(view->recoveryButton()->isVisible());
    EXPECT_FALSE(view->renameAction()->isEnabled());

    presenter->leave = true;
    EXPECT_TRUE(library->navigate(LibrarySelection::session(other.id)));
    EXPECT_EQ(SOPRecoveryStore(recoveryRoot()).readEnvelope(session.id)->document.title,
        QStringLiteral("Unsaved edits"));
    EXPECT_EQ(onDisk().title, QStringLiteral("Refund an order"));
    view->hide();
    EXPECT_FALSE(coordinator.hasRegistration()); // nothing holds the library up any more
    view.reset();

    // Opening the SOP again offers the kept edits; restoring writes them.
    failSaves = false;
    presenter->recoveryChoices = { SOPDetailPresenter::RecoveryChoice::restore };
    auto reopened = makeView();
    reopened->show();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return !presenter->notices.isEmpty(); }, 5000));
    EXPECT_TRUE(presenter->notices.first().second); // "Restore" offered
    EXPECT_TRUE(presenter->notices.first().first.startsWith(
        QStringLiteral("Tandrel found protected edits recovered at ")));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return onDisk().title == QStringLiteral("Unsaved edits"); }, 5000));
    QTest::qWait(50); // clock: a quiet while shows that it is not shown again
    EXPECT_EQ(presenter->notices.size(), 1); // resolved: not shown again
    EXPECT_TRUE(reopened->splitView()->isEnabled());
    EXPECT_FALSE(QFile::exists(recoveryFile));
}

TEST_F(SOPDetailViewGuiTest, TheRecoveryNoticeComesBackUntilResolvedOrKept)
{
    SOPDocument kept = onDisk();
    kept.title = QStringLiteral("Kept edits");
    SOPRecoveryStore(recoveryRoot()).write(kept, session.id, QDateTime::currentDateTimeUtc());
    bool removalFails = true;
    const SOPRecoveryStore failingStore(
        recoveryRoot(), SOPRecoveryFileManager::standard(), [&](const QString &path) {
            if (removalFails)
                throw FileError(path, QStringLiteral("Permission denied"));
            QFile::remove(path);
        });
    SOPDetailView::Options options;
    options.presenter = presenter;
    options.recoveryStore = failingStore;
    SOPDetailView view(session, library.get(), nullptr, nullptr, options);

    // Reveal, then a failed discard (a new problem), then keep for later.
    using Choice = SOPDetailPresenter::RecoveryChoice;
    presenter->recoveryChoices = { Choice::reveal, Choice::discard, Choice::keepForLater };
    view.show();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return presenter->recoveryChoices.isEmpty(); }, 5000));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return presenter->notices.size() >= 3; }, 5000));
    ASSERT_EQ(presenter->notices.size(), 3);
    EXPECT_EQ(presenter->revealed, QStringList { failingStore.fileURL(session.id) });
    EXPECT_TRUE(
        presenter->notices.at(2).first.contains(QStringLiteral("Tandrel couldn't discard the recovery at ")));
    EXPECT_TRUE(view.recoveryButton()->isVisible());
    EXPECT_FALSE(view.splitView()->isEnabled());
    EXPECT_FALSE(view.deleteAction()->isEnabled());
    EXPECT_TRUE(view.copyMarkdownAction()->isEnabled());

    // The header's button opens it again; a discard that works resolves it.
    removalFails = false;
    presenter->recoveryChoices = { Choice::discard };
    view.recoveryButton()->click();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return presenter->notices.size() >= 4; }, 5000));
    EXPECT_EQ(presenter->notices.size(), 4);
    EXPECT_FALSE(view.recoveryButton()->isVisible());
    EXPECT_TRUE(view.splitView()->isEnabled());
}

TEST_F(SOPDetailViewGuiTest, FileActionsSaveFirst)
{
    auto view = makeView();
    view->show();
    view->editor()->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Copied title"));
    view->copyMarkdown();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Working folder: ") + session.folder
        + QStringLiteral("\n\nThe Markdown below references screenshots and source files relative to that "
                         "folder.\n")))
        << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("Copied title")));
    EXPECT_EQ(onDisk().title, QStringLiteral("Copied title"));

    QFile::remove(session.filePath(QStringLiteral("sop.md")));
    view->openMarkdown();
    EXPECT_EQ(presenter->opened, QStringList { session.filePath(QStringLiteral("sop.md")) });
    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("sop.md"))));
    view->revealInFiles();
    EXPECT_EQ(presenter->revealed, QStringList { session.folder });

    // Ctrl+Shift+C copies too.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QApplication::setActiveWindow(view.get());
    view->editForm()->titleField()->setFocus();
    QTest::keyClick(view->editForm()->titleField(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Working folder: ")));

    // A failed save stops the action and leaves the clipboard alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->editor()->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Not saved"));
    failSaves = true;
    view->copyMarkdown();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_EQ(presenter->failures.size(), 1);
    EXPECT_TRUE(presenter->failures.first().startsWith(QStringLiteral("Couldn't save SOP: ")));
}

TEST_F(SOPDetailViewGuiTest, RenameAndDeleteGoThroughTheLibrary)
{
    auto view = makeView();
    view->show();
    presenter->newName = QStringLiteral("Refunds");
    view->requestRename();
    EXPECT_EQ(presenter->nameInitials, QStringList { session.id }); // no name yet: the id
    EXPECT_EQ(library->session(session.id).name, QStringLiteral("Refunds"));

    ASSERT_TRUE(library->navigate(LibrarySelection::session(session.id)));
    view->requestDelete();
    EXPECT_EQ(presenter->deleteTitles, QStringList { session.id });
    EXPECT_FALSE(QDir(session.folder).exists());
    EXPECT_FALSE(library->selection());
    EXPECT_TRUE(presenter->failures.isEmpty());
}

TEST_F(SOPDetailViewGuiTest, WithoutSopJsonTheUnavailableStateShowsTheLoadError)
{
    QFile::remove(session.filePath(QStringLiteral("sop.json")));
    auto view = makeView();
    view->show();
    EXPECT_TRUE(view->unavailableState()->isVisible());
    EXPECT_FALSE(view->splitView()->isVisible());
    EXPECT_TRUE(
        view->unavailableDescription()->text().startsWith(QStringLiteral("Couldn't load sop.json: ")));
    EXPECT_EQ(view->titleLabel()->text(), session.id);

    view->previewModeButton()->click();
    EXPECT_EQ(view->editor()->mode(), SOPEditorMode::preview);
}

// A capture that Tandrel never finished (killed, or the computer went down):
// the screen says so and offers to build the draft, instead of a file error;
// one stopped first says it was stopped, one that was not says it ended while recording.
TEST_F(SOPDetailViewGuiTest, ACaptureCutShortSaysSoInsteadOfALoadError)
{
    const struct
    {
        bool stopped;
        const char *opening;
    } cases[] = {
        { false, "This capture was cut short: Tandrel ended while it was recording." },
        { true, "This capture was stopped, but Tandrel ended before it finished making its documents." },
    };
    QFile::remove(session.filePath(QStringLiteral("sop.json")));
    for (const auto &c : cases) {
        SessionMeta meta = *SessionMeta::read(session.metaPath());
        meta.final = false;
        meta.stoppedAt = c.stopped ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt;
        RecordFile::writeJson(session.metaPath(), meta.toJson());

        auto view = makeView();
        view->show();
        ASSERT_TRUE(view->unavailableState()->isVisible()) << c.opening;
        const QString text = view->unavailableDescription()->text();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.opening))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Retry SOP Generation"))) << text.toStdString();
    }
}

// What lies where sop.json should be when the session is opened; no edit was made.
struct UneditedOpening
{
    const char *name;
    bool finished; // meta.json says the capture ended
    std::optional<QByteArray> sopJson; // none: no sop.json at all
    bool loads;
};

class SOPSaveBadgeGuiTest : public SOPDetailViewGuiTest, public ::testing::WithParamInterface<UneditedOpening>
{
};

// Nothing saved, nothing to say about saving: a cut-short capture, a missing or
// unreadable sop.json or a document only looked at shows no save state.
TEST_P(SOPSaveBadgeGuiTest, NoSaveStateUntilSomethingWasSaved)
{
    const UneditedOpening &opening = GetParam();
    if (!opening.finished) {
        SessionMeta meta = *SessionMeta::read(session.metaPath());
        meta.final = false;
        meta.stoppedAt.reset();
        RecordFile::writeJson(session.metaPath(), meta.toJson());
    }
    const QString sopJson = session.filePath(QStringLiteral("sop.json"));
    if (opening.sopJson) {
        if (!opening.loads) {
            QFile file(sopJson);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(*opening.sopJson);
        }
    } else {
        QFile::remove(sopJson);
    }

    auto view = makeView();
    view->show();
    EXPECT_EQ(view->splitView()->isVisible(), opening.loads);
    EXPECT_FALSE(view->saveStatusBadge()->isVisible()) << view->saveStatusBadge()->toolTip().toStdString();
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("Save Error"))) << opening.name;
        }
    }
    if (!opening.loads)
        return;

    // The first edit brings the state; a new load (as after a retry) puts it away again.
    view->editor()->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Refund an order, edited"));
    EXPECT_TRUE(view->saveStatusBadge()->isVisible());
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Saving\u2026"));
    ASSERT_TRUE(view->editor()->flushPendingSave(SOPEditorModel::RecoveryOnFailure::skip));
    EXPECT_TRUE(view->saveStatusBadge()->isVisible());
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Saved"));
    view->editor()->reload();
    EXPECT_FALSE(view->saveStatusBadge()->isVisible());

    failSaves = true;
    view->editor()->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Not saved"));
    EXPECT_FALSE(view->editor()->flushPendingSave(SOPEditorModel::RecoveryOnFailure::skip));
    EXPECT_TRUE(view->saveStatusBadge()->isVisible());
    EXPECT_EQ(view->saveStatusBadge()->text(), QStringLiteral("Save Error"));
}

INSTANTIATE_TEST_SUITE_P(Openings, SOPSaveBadgeGuiTest,
    ::testing::Values(UneditedOpening { "cutShort", false, std::nullopt, false },
        UneditedOpening { "cutShortWithEmptySop", false, QByteArray(), false },
        UneditedOpening { "noSopJson", true, std::nullopt, false },
        UneditedOpening { "truncatedSopJson", true, QByteArray("{\"title\": \"Refu"), false },
        UneditedOpening { "notUtf8", true, QByteArray("\xff\xfe{}"), false },
        UneditedOpening { "readable", true, QByteArray("kept"), true }),
    [](const ::testing::TestParamInfo<UneditedOpening> &info) { return std::string(info.param.name); });

} // namespace

// An edit made just before the end (before the half-second autosave) reaches sop.json
// when Tandrel is ended by a signal or a logout, without a question.
TEST_F(SOPDetailViewGuiTest, TheSessionEndWritesTheEditOfTheLastHalfSecond)
{
    auto view = makeView();
    view->show();
    view->editor()->setDocumentText(
        SOPDocumentTextField::title, QStringLiteral("Edited just before the end"));
    ASSERT_EQ(onDisk().title, QStringLiteral("Refund an order"));
    tandrel::test::CaptureFakes fakes;
    CaptureCoordinator capture(fakes.sources());
    SessionEnd::settle(coordinator, capture, QDeadlineTimer(5000));
    EXPECT_EQ(onDisk().title, QStringLiteral("Edited just before the end"));
    EXPECT_TRUE(presenter->leaveQuestions.isEmpty());
}

// A capture the disk cut short: whatever is typed into its SOP's title
// through the screen, sop.md states the cut after every save, and Tandrel's
// notice is never there twice. Typed HTML changes nothing: the notice stays
// at the top (under the title, or above it where the title holds HTML).
// Typed words that state the cut are the document's statement of it, and
// Tandrel adds nothing beside them, as for every document.
struct CutShortEdit
{
    const char *name;
    const char *typed;
    bool statesTheCut; // the typed words say it themselves
};

class SOPCutShortEditGuiTest : public SOPDetailViewGuiTest, public ::testing::WithParamInterface<CutShortEdit>
{
};

TEST_P(SOPCutShortEditGuiTest, TheCutIsStatedOnce)
{
    SessionMeta meta = *SessionMeta::read(session.metaPath());
    meta.cutShort = SessionMeta::cutShortByFullDisk;
    RecordFile::writeJson(session.metaPath(), meta.toJson());
    SOPDocBuilder::save(onDisk(), session);

    const QString words = QStringLiteral("This capture was cut short");
    for (int save = 0; save < 2; ++save) {
        auto view = makeView();
        view->show();
        view->editForm()->titleField()->setFocus();
        view->editForm()->titleField()->selectAll();
        QTest::keyClicks(view->editForm()->titleField(), QString::fromUtf8(GetParam().typed));
        // Leaving saves.
        ASSERT_TRUE(library->navigate(LibrarySelection::session(other.id)));
        ASSERT_TRUE(library->navigate(LibrarySelection::session(session.id)));
        view.reset();

        const QString markdown = *RecordFile::readUtf8(session.filePath(QStringLiteral("sop.md")));
        EXPECT_TRUE(CutShortNotice::states(markdown)) << "save " << save << ":\n" << markdown.toStdString();
        EXPECT_EQ(markdown.count(CutShortNotice::sentence()), GetParam().statesTheCut ? 0 : 1)
            << "save " << save << ":\n"
            << markdown.toStdString();
        // Under the title; at the very top where the title holds HTML.
        const QStringList lines = markdown.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        const bool underTitle
            = lines.at(0).startsWith(QLatin1String("# ")) && lines.at(2) == CutShortNotice::sentence();
        EXPECT_TRUE(GetParam().statesTheCut || underTitle || lines.at(0) == CutShortNotice::sentence())
            << markdown.toStdString();
        EXPECT_EQ(onDisk().title, QString::fromUtf8(GetParam().typed));
        EXPECT_TRUE(MarkdownReadableText::blocks(markdown.toUtf8())
                        .join(QLatin1Char('\n'))
                        .contains(words.toCaseFolded()));
    }
}

// Renamed through its screen, a cut-short SOP keeps its mark: meta.json still
// says why, the screen shows the full-disk notice, and the next save keeps
// the document's notice.
TEST_F(SOPDetailViewGuiTest, ACutShortSOPRenamedKeepsItsNotice)
{
    SessionMeta meta = *SessionMeta::read(session.metaPath());
    meta.cutShort = SessionMeta::cutShortByFullDisk;
    RecordFile::writeJson(session.metaPath(), meta.toJson());
    SOPDocBuilder::save(onDisk(), session);

    auto view = makeView();
    view->show();
    presenter->newName = QStringLiteral("Refunds");
    view->requestRename();
    ASSERT_TRUE(presenter->failures.isEmpty()) << presenter->failures.join(QLatin1Char('\n')).toStdString();
    const Session renamed = library->session(session.id);
    EXPECT_EQ(renamed.name, QStringLiteral("Refunds"));
    EXPECT_EQ(SessionMeta::read(renamed.metaPath())->cutShort, SessionMeta::cutShortByFullDisk);
    view.reset();

    auto reopened = std::make_unique<SOPDetailView>(renamed, library.get(), nullptr, nullptr, [this] {
        SOPDetailView::Options options;
        options.presenter = presenter;
        options.recoveryStore = SOPRecoveryStore(recoveryRoot());
        return options;
    }());
    reopened->show();
    EXPECT_TRUE(reopened->fullDiskNotice()->isVisible());
    reopened->editForm()->titleField()->setFocus();
    QTest::keyClicks(reopened->editForm()->titleField(), QStringLiteral("!"));
    ASSERT_TRUE(library->navigate(LibrarySelection::session(other.id)));
    const QString markdown = *RecordFile::readUtf8(renamed.filePath(QStringLiteral("sop.md")));
    EXPECT_EQ(markdown.count(CutShortNotice::sentence()), 1) << markdown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(TypedTitles, SOPCutShortEditGuiTest,
    ::testing::Values(CutShortEdit { "plain", "Refund an order", false },
        CutShortEdit { "theNoticesWords", "This capture was cut short on purpose", true },
        CutShortEdit { "theNoticeWhole",
            "> **This capture was cut short:** the disk was full, so Tandrel stopped recording", true },
        CutShortEdit { "htmlContainer", "<div hidden>", false },
        CutShortEdit { "htmlComment", "<!-- Refund", false },
        CutShortEdit { "styleElement", "<style>blockquote{display:none}</style>", false }),
    [](const auto &info) { return std::string(info.param.name); });
