#include "Core/RecordFile.h"
#include "Support/Capture/WindowWaits.h"
#include "Terminal/TerminalLauncher.h"
#include "UI/Editors/BrowserEvidenceView.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefFolder.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Editors/ScreenshotStrip.h"
#include "UI/Editors/ThumbnailView.h"
#include "UI/Editors/WalkthroughVideoRow.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Skills/ElidedLabel.h"

#include "ReviewBriefScreenSupport.h"
#include "Support/Capture/WaitUntil.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThreadPool>

#include <sys/stat.h>

using namespace tandrel::test;

namespace {

QString fileText(const QString &path)
{
    return QString::fromUtf8(fileBytes(path));
}

class FeedbackDetailViewGuiTest : public ReviewBriefScreenFixture
{
protected:
    void SetUp() override
    {
        ReviewBriefScreenFixture::SetUp();
        view = std::make_unique<FeedbackDetailView>(library.get(), coordinator.get(), nullptr, presenter);
        view->resize(900, 900);
    }

    ReviewBriefRequest &request() const { return *view->request(); }
    ReviewBriefRequestSection &section() const { return *view->requestSection(); }
    QString requestPath(const Session &session) const
    {
        return session.filePath(QStringLiteral("request.md"));
    }

    // Shortcuts reach only the active window.
    void showActive(QWidget *window = nullptr)
    {
        QWidget *shown = window ? window : view.get();
        shown->show();
        QApplication::setActiveWindow(shown);
        ASSERT_TRUE(tandrel::test::waitUntilActive(shown));
    }

    void typeInEditor(const QString &text)
    {
        section().editor()->scintilla()->setFocus();
        QTest::keyClicks(section().editor()->scintilla(), text);
    }

    std::unique_ptr<FeedbackDetailView> view;
};

// A FIFO where a screenshot should be would never answer a read, and a link
// would show a picture from outside the recording: the screen lists neither,
// reads neither, and keeps painting; Qt's shared worker threads stay free.
TEST_F(FeedbackDetailViewGuiTest, FifosAndLinksInTheBriefNeverHoldTheWindow)
{
    QTemporaryDir outside;
    writePNG(outside.filePath("elsewhere.png"));
    const auto fifo = [](const QString &path) {
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    };
    fifo(plain.filePath("clicks/click-998.png"));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), plain.filePath("clicks/click-999.png")));
    fifo(web.filePath("browser/pins/pin-002.png"));
    fifo(web.filePath("pins/pin-3.png"));
    writePNG(web.filePath("pins/pin-4.png"));

    for (const Session &session : { plain, web }) {
        view->showSession(session);
        view->show();
        const QList<ThumbnailView *> thumbnails = view->findChildren<ThumbnailView *>();
        ASSERT_FALSE(thumbnails.isEmpty());
        for (ThumbnailView *thumbnail : thumbnails) {
            EXPECT_TRUE(waitUntil([&] { return !thumbnail->isLoading(); }, 10000)) << thumbnail->file().toStdString();
            EXPECT_FALSE(thumbnail->file().endsWith("click-998.png") || thumbnail->file().endsWith("click-999.png")
                || thumbnail->file().endsWith("pin-3.png"))
                << thumbnail->file().toStdString();
        }
        EXPECT_FALSE(view->grab().isNull());
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    }
    EXPECT_EQ(view->findChild<ScreenshotStrip *>()->captions(), QStringList { "Pin 1" })
        << "the web brief's one regular pin screenshot";
}

TEST_F(FeedbackDetailViewGuiTest, ShowsHeaderMediaEvidenceAndTheReadableRequest)
{
    view->showSession(web);
    view->show();
    EXPECT_EQ(view->titleLabel()->text(), "Checkout polish");
    EXPECT_EQ(view->kindLabel()->text(), "Browser Review Brief");
    EXPECT_TRUE(view->createdLabel()->text().contains("2025")) << view->createdLabel()->text().toStdString();
    EXPECT_EQ(request().text(), fileText(requestPath(web)));
    EXPECT_TRUE(request().isFileAvailable());
    EXPECT_FALSE(request().statusMessage());
    EXPECT_TRUE(view->editAction()->isEnabled());
    EXPECT_EQ(view->editAction()->text(), "Edit");
    EXPECT_TRUE(view->moreAction("Open Externally")->isEnabled());
    EXPECT_FALSE(section().banner()->isVisible());
    EXPECT_FALSE(section().showsEditor());
    EXPECT_TRUE(view->showsEvidencePanel());
    EXPECT_TRUE(view->videoRow()->showsVideo());
    EXPECT_EQ(view->videoRow()->fileLabel()->text(), "video/walkthrough.mov");
    EXPECT_EQ(view->screenshotStrip()->titleLabel()->text(), "Web Pins");
    EXPECT_EQ(view->screenshotStrip()->captions(), QStringList { "Pin 1" });
    EXPECT_EQ(section().pathLabel()->fullText(), requestPath(web));

    QStringList titles;
    for (QAction *action : view->moreMenu()->actions())
        titles << action->text();
    EXPECT_EQ(titles,
        (QStringList { "Copy Full Brief", "Rename Review Brief", "Open Externally", "Delete Review Brief",
            "Claude", "Gemini", "Codex", "Reveal in Files" }));

    QSignalSpy shown(view.get(), &FeedbackDetailView::sessionShown);
    view->showSession(plain);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).value<Session>().id, plain.id);
    EXPECT_EQ(view->titleLabel()->text(), QString::fromLatin1(plainBriefID));
    EXPECT_EQ(view->kindLabel()->text(), "Review Brief");
    EXPECT_FALSE(view->showsEvidencePanel());
    EXPECT_EQ(view->screenshotStrip()->titleLabel()->text(), "Click Screenshots");
    EXPECT_EQ(view->screenshotStrip()->captions(), (QStringList { "Click 1", "Click 2" }));
    EXPECT_FALSE(view->videoRow()->showsVideo());
}

TEST_F(FeedbackDetailViewGuiTest, AMissingRequestShowsThePlaceholderAndDisablesEditing)
{
    QFile::remove(requestPath(plain));
    QApplication::clipboard()->setText("before");
    view->showSession(plain);
    view->show();
    EXPECT_EQ(request().text(), ReviewBriefRequest::missingPlaceholder);
    EXPECT_EQ(request().statusMessage(), QString("request.md not found"));
    EXPECT_TRUE(request().statusIsError());
    EXPECT_FALSE(view->editAction()->isEnabled());
    EXPECT_FALSE(view->moreAction("Open Externally")->isEnabled());
    EXPECT_FALSE(section().modeButton()->isEnabled());
    EXPECT_TRUE(section().banner()->isVisible());
    EXPECT_EQ(section().bannerMessage()->text(),
        "Review Brief is unavailable. Retry generation from the preserved capture evidence.");
    // The placeholder's underscores render as emphasis.
    EXPECT_TRUE(section().preview()->toHtml().contains("italic"));
    EXPECT_FALSE(section().preview()->toPlainText().contains('_'));

    view->copyReadPrompt();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    view->copyFullPrompt();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(ReviewBriefRequest::missingPlaceholder));
    EXPECT_EQ(request().statusMessage(), QString("Copied full brief"));
    view->revealInFiles();
    EXPECT_EQ(presenter->revealed, QStringList { requestPath(plain) });
}

TEST_F(FeedbackDetailViewGuiTest, CopiesEscapeApostrophesOnlyInTheReadPrompt)
{
    QTemporaryDir outside;
    Session quoted = plain;
    quoted.folder = outside.filePath("it's Bob's brief");
    writeBytes(quoted.filePath("request.md"), "");
    view->showSession(quoted);
    EXPECT_TRUE(request().isFileAvailable());
    EXPECT_EQ(request().text(), "");

    view->copyReadPrompt();
    EXPECT_EQ(QApplication::clipboard()->text(),
        "please read: '" + outside.path() + "/it\\'s Bob\\'s brief/request.md'");
    EXPECT_EQ(request().statusMessage(), QString("Copied read prompt"));
    EXPECT_FALSE(request().statusIsError());

    view->copyFullPrompt();
    EXPECT_EQ(QApplication::clipboard()->text(),
        "Working folder: " + quoted.folder
            + "\n\nThe Markdown below references local files relative to that folder. Inspect the "
              "screenshots, "
              "video, transcript, and context JSON before making changes.\n");
}

TEST_F(FeedbackDetailViewGuiTest, CopyPromptSavesEditsFirstAndCopyFullBriefDoesNot)
{
    view->showSession(web);
    showActive();
    view->editAction()->trigger();
    ASSERT_TRUE(section().showsEditor());
    const QString onDisk = fileText(requestPath(web));

    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("Z");
    EXPECT_TRUE(request().hasUnsavedEdits());
    view->copyFullPrompt();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("Z" + onDisk));
    EXPECT_EQ(fileText(requestPath(web)), onDisk);
    EXPECT_TRUE(request().hasUnsavedEdits());

    // Ctrl+Shift+C reaches the screen from inside the editor.
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fileText(requestPath(web)), "Z" + onDisk);
    EXPECT_FALSE(request().hasUnsavedEdits());
    EXPECT_EQ(QApplication::clipboard()->text(), FeedbackDetailView::readPrompt(requestPath(web)));
    EXPECT_EQ(request().statusMessage(), QString("Copied read prompt"));
}

TEST_F(FeedbackDetailViewGuiTest, EditSaveRevertAndCtrlS)
{
    view->showSession(web);
    showActive();
    const QString onDisk = fileText(requestPath(web));
    EXPECT_EQ(section().saveButton()->text(), "Saved");

    section().modeButton()->click();
    ASSERT_TRUE(section().showsEditor());
    EXPECT_EQ(view->editAction()->text(), "Preview");
    EXPECT_EQ(section().modeButton()->text(), "Preview");
    EXPECT_FALSE(section().saveButton()->isEnabled());
    EXPECT_FALSE(section().revertButton()->isEnabled());
    EXPECT_FALSE(section().unsavedMark()->isVisible());
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(request().statusMessage());

    // One character typed and deleted: dirty, then clean again.
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("x");
    EXPECT_TRUE(section().unsavedMark()->isVisible());
    EXPECT_EQ(section().saveButton()->text(), "Save Review Brief");
    EXPECT_TRUE(section().saveButton()->isEnabled());
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_Backspace);
    EXPECT_FALSE(section().unsavedMark()->isVisible());
    EXPECT_FALSE(section().saveButton()->isEnabled());

    typeInEditor("y");
    section().revertButton()->click();
    EXPECT_EQ(request().text(), onDisk);
    EXPECT_EQ(section().editor()->text(), onDisk);
    EXPECT_EQ(request().statusMessage(), QString("Reverted edits"));
    EXPECT_TRUE(section().showsEditor());

    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("# Saved heading");
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_Return);
    // The preview shows the working text; Ctrl+S saves from there as well.
    view->editAction()->trigger();
    EXPECT_FALSE(section().showsEditor());
    EXPECT_TRUE(section().preview()->toPlainText().startsWith("# Saved heading"));
    EXPECT_TRUE(section().unsavedMark()->isVisible());
    QTest::keyClick(section().preview(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fileText(requestPath(web)), "# Saved heading\n" + onDisk);
    EXPECT_EQ(request().statusMessage(), QString("Saved request.md"));
    EXPECT_FALSE(section().unsavedMark()->isVisible());

    view->editAction()->trigger();
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("#");
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fileText(requestPath(web)), "## Saved heading\n" + onDisk);
    EXPECT_EQ(request().statusMessage(), QString("Saved request.md"));
    EXPECT_FALSE(section().unsavedMark()->isVisible());

    // Deleted after loading: a save writes it again. Folder gone: the error, edits kept.
    QFile::remove(requestPath(web));
    typeInEditor("1");
    section().saveButton()->click();
    EXPECT_TRUE(QFile::exists(requestPath(web)));
    typeInEditor("2");
    QDir(web.folder).removeRecursively();
    section().saveButton()->click();
    EXPECT_TRUE(request().statusIsError());
    EXPECT_TRUE(request().statusMessage()->startsWith("Couldn't save: "))
        << request().statusMessage()->toStdString();
    EXPECT_TRUE(request().hasUnsavedEdits());
}

// Kept over a newer brief, the edits count as unsaved against it; the file
// put back as it was makes them unsaved against that again, and a newer brief
// written once more is offered once more. Revert shows what the file holds.
TEST_F(FeedbackDetailViewGuiTest, RevertShowsDiskAfterEditsKeptOverANewerBrief)
{
    view->showSession(web);
    showActive();
    const QString path = requestPath(web);
    const QString original = fileText(path);
    view->editAction()->trigger();
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("E");
    const QString edited = request().text();

    RecordFile::writeAtomically(path, "NEWER\n");
    request().followDisk();
    ASSERT_TRUE(request().hasNewerOnDisk());
    section().keepEditsButton()->click();
    EXPECT_FALSE(request().hasNewerOnDisk());
    EXPECT_TRUE(section().editor()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(request().savedText(), "NEWER\n");
    EXPECT_EQ(request().text(), edited);
    EXPECT_EQ(section().saveButton()->text(), "Save Review Brief");

    RecordFile::writeAtomically(path, original.toUtf8());
    request().followDisk();
    EXPECT_FALSE(request().hasNewerOnDisk());
    EXPECT_EQ(request().savedText(), original);
    RecordFile::writeAtomically(path, "NEWER\n");
    request().followDisk();
    EXPECT_TRUE(request().hasNewerOnDisk()) << "offered again";
    section().keepEditsButton()->click();

    section().revertButton()->click();
    EXPECT_EQ(request().text(), "NEWER\n");
    EXPECT_EQ(section().editor()->text(), "NEWER\n");
    EXPECT_FALSE(request().hasUnsavedEdits());
    EXPECT_EQ(section().saveButton()->text(), "Saved");
    EXPECT_EQ(request().statusMessage(), QString("Reverted edits"));
    // From there a save writes without asking: the screen read what it replaces.
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("G");
    section().saveButton()->click();
    EXPECT_EQ(fileText(path), "GNEWER\n");
    EXPECT_TRUE(presenter->overwriteAsked.isEmpty());
}

TEST_F(FeedbackDetailViewGuiTest, AnotherBriefReplacesEditsAndKeepsTheEditorOpen)
{
    view->showSession(web);
    showActive();
    view->editAction()->trigger();
    typeInEditor("unsaved");
    QFile::remove(requestPath(plain));
    view->showSession(plain);
    EXPECT_TRUE(section().showsEditor());
    EXPECT_EQ(request().text(), ReviewBriefRequest::missingPlaceholder);
    EXPECT_FALSE(view->editAction()->isEnabled());
    EXPECT_FALSE(section().modeButton()->isEnabled());
    section().saveButton()->click();
    typeInEditor("x");
    QTest::keyClick(section().editor()->scintilla(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(request().statusMessage(), QString("request.md not found"));
    EXPECT_FALSE(QFile::exists(requestPath(plain)));
}

struct RetryCase
{
    const char *name;
    std::function<void(
        FeedbackDetailViewGuiTest &, const Session &, CaptureCoordinator &, FakeBrowserCompanion &)>
        prepare;
    bool bannerBefore;
    QString statusAfter;
    bool statusIsError;
    bool requestReadableAfter;
    // The banner's text after the retry; hidden when empty.
    QString bannerAfter;
};

class FeedbackRetryGuiTest : public FeedbackDetailViewGuiTest, public testing::WithParamInterface<RetryCase>
{
};

void PrintTo(const RetryCase &c, std::ostream *out)
{
    *out << c.name;
}

TEST_P(FeedbackRetryGuiTest, RetryReportsWhatTheCoordinatorDid)
{
    const RetryCase &c = GetParam();
    c.prepare(*this, plain, *coordinator, *fakes.browser);
    view->showSession(plain);
    view->show();
    EXPECT_EQ(section().banner()->isVisible(), c.bannerBefore);
    section().retryButton()->click();
    EXPECT_EQ(request().statusMessage().value_or(QString()), c.statusAfter);
    EXPECT_EQ(request().statusIsError(), c.statusIsError);
    EXPECT_EQ(request().isFileAvailable(), c.requestReadableAfter);
    EXPECT_EQ(section().banner()->isVisible(), !c.bannerAfter.isEmpty());
    if (!c.bannerAfter.isEmpty()) {
        EXPECT_EQ(section().bannerMessage()->text(), c.bannerAfter);
    }
}

const QString notFinished = "Browser evidence is still finishing (2 frame(s)). Wait a moment and retry.";
const QString unavailable
    = "Review Brief is unavailable. Retry generation from the preserved capture evidence.";

INSTANTIATE_TEST_SUITE_P(Cases, FeedbackRetryGuiTest,
    testing::Values(
        RetryCase { "missingFileIsBuilt",
            [](auto &, const Session &s, auto &, auto &) { QFile::remove(s.filePath("request.md")); }, true,
            "Review Brief generated", false, true, "" },
        // Nothing is built over an existing file, and nothing is called generated.
        RetryCase { "existingFileIsKept", [](auto &, const Session &, auto &, auto &) {}, false, "", false, true,
            "" },
        RetryCase { "twoOutstandingFrames",
            [](auto &, const Session &s, auto &, FakeBrowserCompanion &browser) {
                QFile::remove(s.filePath("request.md"));
                browser.outstanding = 2;
            },
            true, notFinished, true, false, notFinished },
        RetryCase { "failureOfThisSessionShowsOverAReadableFile",
            [](auto &, const Session &s, CaptureCoordinator &coordinator, FakeBrowserCompanion &browser) {
                browser.outstanding = 2;
                coordinator.retryFeedbackGeneration(s);
            },
            true, notFinished, true, true, notFinished },
        RetryCase { "failureOfAnotherSessionIsNotShown",
            [](auto &t, const Session &, CaptureCoordinator &coordinator, FakeBrowserCompanion &browser) {
                browser.outstanding = 2;
                coordinator.retryFeedbackGeneration(t.web);
                browser.outstanding = 0;
            },
            false, "", false, true, "" },
        RetryCase { "failureOfThisIdUnderAnotherKindIsNotShown",
            [](auto &, const Session &s, CaptureCoordinator &coordinator, FakeBrowserCompanion &browser) {
                Session other = s;
                other.kind = SessionKind::webFeedback;
                browser.outstanding = 2;
                coordinator.retryFeedbackGeneration(other);
                browser.outstanding = 0;
            },
            false, "", false, true, "" },
        // The coordinator finds a file and builds nothing: an unreadable one
        // is not reported as generated.
        RetryCase { "invalidUtf8IsNotCalledGenerated",
            [](auto &, const Session &s, auto &, auto &) {
                writeBytes(s.filePath("request.md"), "\xff\xfe bad");
            },
            true, "request.md cannot be read", true, false, unavailable },
        // Neither a FIFO (which would never answer a read) nor a link is read.
        RetryCase { "fifoIsNotRead",
            [](auto &, const Session &s, auto &, auto &) {
                QFile::remove(s.filePath("request.md"));
                ASSERT_EQ(::mkfifo(QFile::encodeName(s.filePath("request.md")).constData(), 0600), 0);
            },
            true, "request.md cannot be read", true, false, unavailable },
        RetryCase { "linkIsNotRead",
            [](auto &t, const Session &s, auto &, auto &) {
                QFile::remove(s.filePath("request.md"));
                ASSERT_TRUE(QFile::link(t.web.filePath("request.md"), s.filePath("request.md")));
            },
            true, "request.md cannot be read", true, false, unavailable }),
    [](const testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

TEST_F(FeedbackDetailViewGuiTest, RetryWithUnsavedEditsSavesThemFirst)
{
    view->showSession(web);
    view->show();
    view->editAction()->trigger();
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("kept ");
    section().retryButton()->click(); // the banner is hidden, but the action is the same
    EXPECT_TRUE(fileText(requestPath(web)).startsWith("kept "));
    EXPECT_EQ(request().statusMessage(), QString("Saved request.md")) << "nothing was generated";
}

TEST_F(FeedbackDetailViewGuiTest, RenameAndDeleteGoThroughTheLibraryAndTheRouterFollows)
{
    LibraryDetailView detail(library.get(), coordinator.get());
    auto *screen = view.release();
    detail.setReviewBriefScreen(screen, [](QWidget *s, const Session &session) {
        static_cast<FeedbackDetailView *>(s)->showSession(session);
    });
    detail.show();
    ASSERT_TRUE(library->navigate(LibrarySelection::session(plain.id)));
    ASSERT_EQ(detail.currentScreen(), screen);
    EXPECT_EQ(screen->titleLabel()->text(), plain.id);
    screen->editAction()->trigger();
    screen->requestSection()->editor()->scintilla()->setFocus();
    QTest::keyClicks(screen->requestSection()->editor()->scintilla(), "edit");
    const QString edited = screen->request()->text();

    // A rename asks about the edits first, as every editor's do: they are saved.
    QStringList asked;
    screen->setQuestionRunner([&](const UnsavedChangesQuestion::Question &question) {
        asked << question.title;
        return 0;
    });
    presenter->newName = "  Promo banner  ";
    screen->requestRename();
    EXPECT_EQ(asked, QStringList { "You have unsaved changes" });
    EXPECT_EQ(presenter->nameInitials, QStringList { plain.id });
    EXPECT_EQ(screen->titleLabel()->text(), "Promo banner");
    EXPECT_EQ(screen->request()->text(), edited) << "a rename does not reload request.md";
    EXPECT_FALSE(screen->request()->hasUnsavedEdits());

    presenter->newName = "";
    screen->requestRename();
    EXPECT_EQ(screen->titleLabel()->text(), plain.id);

    ASSERT_TRUE(library->navigate(LibrarySelection::session(web.id)));
    presenter->confirm = false;
    screen->requestDelete();
    EXPECT_TRUE(QFileInfo::exists(web.folder));
    presenter->confirm = true;
    screen->requestDelete();
    EXPECT_EQ(presenter->deleteTitles, (QStringList { "Checkout polish", "Checkout polish" }));
    EXPECT_FALSE(QFileInfo::exists(web.folder));
    EXPECT_NE(detail.currentScreen(), screen);
}

TEST_F(FeedbackDetailViewGuiTest, ComingBackIntoViewReadsTheFileAgain)
{
    LibraryDetailView detail(library.get(), coordinator.get());
    auto *screen = view.release();
    detail.setReviewBriefScreen(screen, [](QWidget *s, const Session &session) {
        static_cast<FeedbackDetailView *>(s)->showSession(session);
    });
    detail.show();
    ASSERT_TRUE(library->navigate(LibrarySelection::session(web.id)));
    writeBytes(requestPath(web), "changed outside\n");
    library->reload();
    EXPECT_NE(screen->request()->text(), "changed outside\n") << "the screen does not watch the file";
    ASSERT_TRUE(library->navigate(std::nullopt));
    ASSERT_TRUE(library->navigate(LibrarySelection::session(web.id)));
    EXPECT_EQ(screen->request()->text(), "changed outside\n");
}

TEST_F(FeedbackDetailViewGuiTest, AIHandOverRebuildsTheFileAndTheSectionFollowsIt)
{
    struct RecordingTerminal final : TerminalPresenter
    {
        void present(const QString &script, const QString &title, const std::optional<QString> &) override
        {
            launches << qMakePair(script, title);
        }
        QList<QPair<QString, QString>> launches;
    } terminal;
    TerminalLauncher::setEmbeddedPresenter(&terminal);
    // Also when a check stops the test early: a launch still queued then finds no presenter,
    // instead of this test's terminal gone with it.
    const auto presenterGoes = qScopeGuard([] { TerminalLauncher::setEmbeddedPresenter(nullptr); });
    QTemporaryDir tools;
    const QByteArray recorder = "#!/bin/bash\ni=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"ran-$(basename "
                                "\"$0\")-$i.txt\"; i=$((i+1)); done\n";
    for (const char *tool : { "claude", "codex", "python3" }) {
        writeBytes(tools.filePath(QString("bin/") + tool), recorder);
        QFile(tools.filePath(QString("bin/") + tool)).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }

    view->showSession(web);
    const QString built = fileText(requestPath(web));
    // Saved inline edits are replaced by the rebuild; the section says so.
    view->editAction()->trigger();
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("saved edit ");
    section().saveButton()->click();
    view->handOver(FeedbackDetailView::AITool::claude);
    EXPECT_EQ(fileText(requestPath(web)), built);
    EXPECT_EQ(request().text(), built);
    EXPECT_FALSE(request().hasUnsavedEdits());

    // Unsaved edits stay, now as unsaved against the rebuilt file.
    section().editor()->scintilla()->setCursorPosition(0, 0);
    typeInEditor("unsaved ");
    view->handOver(FeedbackDetailView::AITool::codex);
    view->handOver(FeedbackDetailView::AITool::gemini);
    EXPECT_EQ(request().savedText(), built);
    EXPECT_EQ(request().text(), "unsaved " + built);
    EXPECT_TRUE(request().hasUnsavedEdits());
    EXPECT_EQ(section().editor()->text(), "unsaved " + built);

    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (terminal.launches.size()) == (3); }, 5000));
    EXPECT_EQ(terminal.launches[0].second, "Claude Review Brief Session");
    EXPECT_EQ(terminal.launches[1].second, "Codex Review Brief Session");
    EXPECT_EQ(terminal.launches[2].second, "Gemini Review Brief Session");
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TANDREL_EMBEDDED", "1");
    environment.insert("PATH", tools.filePath("bin") + ":/usr/bin:/bin");
    bash.setProcessEnvironment(environment);
    bash.start("/bin/bash", { terminal.launches[0].first });
    bash.closeWriteChannel();
    ASSERT_TRUE(bash.waitForFinished(20000));
    EXPECT_TRUE(fileText(web.filePath("ran-claude-0.txt"))
                    .endsWith("--- begin request.md ---\n" + built.chopped(1) + "\n--- end request.md ---"));
}

TEST_F(FeedbackDetailViewGuiTest, PreviewLinksOpenOnlyWebAndMail)
{
    EXPECT_TRUE(ReviewBriefRequestSection::isFollowableLink(QUrl("https://example.com")));
    EXPECT_TRUE(ReviewBriefRequestSection::isFollowableLink(QUrl("HTTP://example.com")));
    EXPECT_TRUE(ReviewBriefRequestSection::isFollowableLink(QUrl("mailto:a@example.com")));
    EXPECT_FALSE(ReviewBriefRequestSection::isFollowableLink(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(ReviewBriefRequestSection::isFollowableLink(QUrl("javascript:alert(1)")));

    writeBytes(requestPath(web), "See [docs](https://example.com/docs) and [x](file:///etc/passwd)\n");
    view->showSession(web);
    emit section().preview()->anchorClicked(QUrl("https://example.com/docs"));
    emit section().preview()->anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(presenter->links, QList<QUrl> { QUrl("https://example.com/docs") });
    view->openExternally();
    EXPECT_EQ(presenter->opened, QStringList { requestPath(web) });
}

struct EvidenceRuleCase
{
    const char *name;
    std::function<void(const Session &)> prepare;
    bool shows;
};

class ReviewBriefEvidenceRuleTest : public ReviewBriefScreenFixture,
                                    public testing::WithParamInterface<EvidenceRuleCase>
{
};

void PrintTo(const EvidenceRuleCase &c, std::ostream *out)
{
    *out << c.name;
}

TEST_P(ReviewBriefEvidenceRuleTest, PanelShowsOnlyForBrowserEvidence)
{
    // The plain review brief, of kind feedback, holds no browser folder.
    GetParam().prepare(plain);
    EXPECT_EQ(ReviewBriefFolder::hasBrowserCompanionArtifacts(plain), GetParam().shows);
    FeedbackDetailView view(library.get(), coordinator.get(), nullptr, presenter);
    view.showSession(plain);
    EXPECT_EQ(view.showsEvidencePanel(), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReviewBriefEvidenceRuleTest,
    testing::Values(EvidenceRuleCase { "nothing", [](const Session &) {}, false },
        EvidenceRuleCase { "hiddenPinAndEmptyLogs",
            [](const Session &s) {
                writeBytes(s.filePath("browser/pins/.hidden.json"), "{}");
                writeBytes(s.filePath("browser/console.jsonl"), "");
                writeBytes(s.filePath("browser/network-failures.jsonl"), "");
            },
            false },
        EvidenceRuleCase {
            "onePinEntry", [](const Session &s) { QDir().mkpath(s.filePath("browser/pins/sub")); }, true },
        EvidenceRuleCase { "oneConsoleByte",
            [](const Session &s) { writeBytes(s.filePath("browser/console.jsonl"), "x"); }, true },
        EvidenceRuleCase { "oneNetworkByte",
            [](const Session &s) { writeBytes(s.filePath("browser/network-failures.jsonl"), "x"); }, true }),
    [](const testing::TestParamInfo<EvidenceRuleCase> &info) { return std::string(info.param.name); });

TEST_F(FeedbackDetailViewGuiTest, AnEvidenceSwitchRebuildsAndTheSectionFollows)
{
    view->showSession(web);
    view->show();
    const QString before = fileText(requestPath(web));
    ASSERT_TRUE(before.contains("TypeError: total is undefined"));
    view->evidencePanel()->setConsoleIncluded(0, false);
    const QString after = fileText(requestPath(web));
    EXPECT_FALSE(after.contains("TypeError: total is undefined"));
    EXPECT_EQ(request().text(), after);
    EXPECT_EQ(request().savedText(), after);
    EXPECT_FALSE(section().unsavedMark()->isVisible());
}

} // namespace
