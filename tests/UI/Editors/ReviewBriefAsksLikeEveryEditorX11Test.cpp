#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Library/DraftRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>

// The review brief is an editor like the skill, prompt and SOP editors:
// edits left unsaved when a capture ends or another recording is chosen
// bring up the same "You have unsaved changes", answered by keys; staying
// keeps them on screen, Save & Continue writes them, Discard drops them, and
// a save that fails keeps them on screen and in the recovery copy.
namespace {

using namespace tandrel::test;

const QByteArray kSaved = "# Review Brief\n\nThe coupon field jumps when the total updates.\n";
const QString kTyped = QStringLiteral(" Keep it in place.");

enum class Leave { captureEnds, otherRecording, sidebarDown, navigateKey };

struct AskCase
{
    const char *what;
    Leave leave;
    // The answer's button as the person reaches it ("" for Escape).
    QString answer;
    bool folderReadOnly;
    // What request.md holds afterwards: the edits, or the text saved before.
    bool editsOnDisk;
    // The edits still on screen, unsaved; else the screen moved on.
    bool stays;
    bool recoveryCopy;
    // Captures that end one after the other, each answered the same way.
    int captures = 1;
};

void PrintTo(const AskCase &c, std::ostream *out)
{
    *out << c.what;
}

// Every "You have unsaved changes" that came on screen: one choice of the
// person's is one question, however it was answered.
class ShownQuestions : public QObject
{
public:
    ShownQuestions() { qApp->installEventFilter(this); }
    ~ShownQuestions() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *box = qobject_cast<QMessageBox *>(watched);
            if (box && box->isWindow() && box->text() == QStringLiteral("You have unsaved changes"))
                ++count;
        }
        return false;
    }
};

QMessageBox *shownQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == QStringLiteral("You have unsaved changes"))
            return box;
    }
    return nullptr;
}

class ReviewBriefAsksLikeEveryEditorX11Test : public ActiveShellTest,
                                              public ::testing::WithParamInterface<AskCase>
{
protected:
    void TearDown() override
    {
        readOnly.reset();
        if (!chmodded.isEmpty())
            ::chmod(QFile::encodeName(chmodded).constData(), 0755);
    }

    // The question, once it is the active window, answered with keys, from
    // inside its own event loop.
    void answerWhenAsked(const QString &button)
    {
        QObject::connect(&answerer, &QTimer::timeout, [this, button] {
            QMessageBox *question = shownQuestion();
            if (answering || !question || !question->isActiveWindow())
                return;
            answering = true;
            asked = true;
            informative = question->informativeText();
            if (button.isEmpty()) {
                pressKeys({ QStringLiteral("Escape") });
            } else {
                for (QAbstractButton *choice : question->buttons()) {
                    if (choice->text().remove(QLatin1Char('&')) == QString(button).remove(QLatin1Char('&')))
                        choice->setFocus(Qt::TabFocusReason);
                }
                EXPECT_TRUE(waitUntil(
                    [&] {
                        return QApplication::focusWidget()
                            && qobject_cast<QAbstractButton *>(QApplication::focusWidget())
                            && qobject_cast<QAbstractButton *>(QApplication::focusWidget())
                                   ->text()
                                   .remove('&')
                            == QString(button).remove('&');
                    },
                    5000))
                    << "the answer button took the focus";
                pressKeys({ QStringLiteral("space") });
            }
            answering = false;
        });
        answerer.start(100);
    }

    std::unique_ptr<ReadOnlyFolder> readOnly;
    QString chmodded;
    QTimer answerer;
    bool answering = false;
    bool asked = false;
    QString informative;
};

TEST_P(ReviewBriefAsksLikeEveryEditorX11Test, UnsavedBriefEditsAreAskedFor)
{
    const AskCase &c = GetParam();
    const Session brief
        = writeFinishedRecording(QStringLiteral("20261214-051500-9f8e7d6c"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
    const QString request = brief.filePath(QStringLiteral("request.md"));
    RecordFile::writeAtomically(request, kSaved);
    const Session other
        = writeFinishedRecording(QStringLiteral("20261214-041500-1f2e3d4c"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-1800), 60, QStringLiteral("Signup review"));
    RecordFile::writeAtomically(other.filePath(QStringLiteral("request.md")), "# Review Brief\n\nSignup.\n");

    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(brief.id)); }));
    FeedbackDetailView *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
        return screen && screen->isVisible() && screen->request()->isFileAvailable();
    }));
    ReviewBriefRequestSection *section = screen->requestSection();
    section->modeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return section->modeButton()->hasFocus(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return section->showsEditor(); }, 10000));
    section->editor()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(
        waitUntil([&] { return section->editor()->isAncestorOf(QApplication::focusWidget()); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+End") }));
    ASSERT_TRUE(typeText(kTyped));
    ASSERT_TRUE(waitUntil([&] { return screen->request()->hasUnsavedEdits(); }, 10000));
    const QString edited = screen->request()->text();

    if (c.folderReadOnly) {
        if (::geteuid() == 0) {
            readOnly = std::make_unique<ReadOnlyFolder>(brief.folder);
            ASSERT_TRUE(readOnly->active());
        } else {
            chmodded = brief.folder;
            ASSERT_EQ(::chmod(QFile::encodeName(brief.folder).constData(), 0555), 0);
        }
    }

    const ShownQuestions questions;
    answerWhenAsked(c.answer);
    CaptureCoordinator &coordinator = *app.shell.coordinator();
    if (c.leave == Leave::captureEnds) {
        for (int capture = 0; capture < c.captures; ++capture) {
            SCOPED_TRACE("capture " + std::to_string(capture + 1));
            asked = false;
            ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+alt+r") }));
            ASSERT_TRUE(
                waitUntil([&] { return coordinator.isCountingDown() || coordinator.isRecording(); }, 10000));
            ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
            ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000));
            coordinator.stop();
            ASSERT_TRUE(waitUntil([&] { return asked; }, 180000)) << "no question when the capture ended";
            EXPECT_TRUE(waitUntil([&] { return !coordinator.isStopping(); }, 120000));
            ASSERT_TRUE(waitUntil([&] { return shownQuestion() == nullptr; }, 10000))
                << "the answer did not close it";
            ASSERT_TRUE(waitUntil(
                [&] {
                    return QApplication::focusWidget() && QApplication::focusWidget()->window() == app.window
                        && app.window->isActiveWindow();
                },
                10000));
        }
    } else if (c.leave == Leave::otherRecording) {
        model->navigate(LibrarySelection::session(other.id));
        ASSERT_TRUE(asked) << "no question when another recording was chosen";
    } else {
        // As a person leaves: Down on the sidebar's row, or Ctrl+2 to the
        // Prompts Library.
        if (c.leave == Leave::sidebarDown) {
            QTreeView *list = app.browser->sidebar()->list();
            list->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }, 10000));
            ASSERT_EQ(
                list->currentIndex(), app.browser->sidebar()->rowFor(LibrarySelection::session(brief.id)));
            ASSERT_EQ(list->currentIndex().siblingAtRow(list->currentIndex().row() + 1),
                app.browser->sidebar()->rowFor(LibrarySelection::session(other.id)));
            ASSERT_TRUE(pressKeys({ QStringLiteral("Down") }));
        } else {
            ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+2") }));
        }
        ASSERT_TRUE(waitUntil([&] { return asked; }, 30000)) << "no question when the person left";
    }
    EXPECT_TRUE(waitUntil([&] { return shownQuestion() == nullptr; }, 10000))
        << "the answer did not close it";
    // A question that comes back shows from the events the answer started:
    // the keys back in the main window, then a few turns of its queue.
    EXPECT_TRUE(waitUntil(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == app.window; },
        10000));
    spinEventLoop();
    EXPECT_EQ(shownQuestion(), nullptr) << "the question came back";
    answerer.stop();
    EXPECT_EQ(questions.count, c.leave == Leave::captureEnds ? c.captures : 1)
        << "one choice, one question; one capture ended, one choice";
    EXPECT_TRUE(informative.contains(QStringLiteral("Checkout review"))) << informative.toStdString();

    readOnly.reset();
    QFile file(request);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString onDisk = QString::fromUtf8(file.readAll());
    EXPECT_EQ(onDisk, c.editsOnDisk ? edited : QString::fromUtf8(kSaved));

    auto *shown = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
    if (c.stays) {
        ASSERT_EQ(shown, screen) << "the screen left the edits";
        EXPECT_EQ(screen->session().id, brief.id);
        EXPECT_TRUE(screen->request()->hasUnsavedEdits());
        EXPECT_EQ(screen->request()->text(), edited);
    } else if (c.leave == Leave::navigateKey) {
        EXPECT_NE(shown, screen);
    } else if (c.leave != Leave::captureEnds) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->session().id, other.id);
        EXPECT_FALSE(shown->request()->hasUnsavedEdits());
    }
    const std::optional<ReviewBriefDraftRecovery> copy = DraftRecoveryStore::reviewBrief(brief.id);
    EXPECT_EQ(copy.has_value(), c.recoveryCopy);
    if (copy) {
        EXPECT_EQ(copy->text, edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReviewBriefAsksLikeEveryEditorX11Test,
    ::testing::Values(
        AskCase { "a capture ends, Escape stays", Leave::captureEnds, QString(), false, false, true, false },
        AskCase { "two captures end, Escape stays each time", Leave::captureEnds, QString(), false, false,
            true, false, 2 },
        AskCase { "another recording, Save & Continue", Leave::otherRecording,
            QStringLiteral("Save & Continue"), false, true, false, false },
        AskCase { "another recording, Discard Changes", Leave::otherRecording,
            QStringLiteral("Discard Changes"), false, false, false, false },
        AskCase { "another recording, Save & Continue fails", Leave::otherRecording,
            QStringLiteral("Save & Continue"), true, false, true, true },
        AskCase { "the sidebar's next row, Escape stays", Leave::sidebarDown, QString(), false, false, true,
            false },
        AskCase { "the sidebar's next row, Stay", Leave::sidebarDown,
            QStringLiteral("Stay on this review brief"), false, false, true, false },
        AskCase { "the sidebar's next row, Discard Changes", Leave::sidebarDown,
            QStringLiteral("Discard Changes"), false, false, false, false },
        AskCase { "the sidebar's next row, Save & Continue fails", Leave::sidebarDown,
            QStringLiteral("Save & Continue"), true, false, true, true },
        AskCase { "Ctrl+2, Escape stays", Leave::navigateKey, QString(), false, false, true, false },
        AskCase { "Ctrl+2, Save & Continue", Leave::navigateKey, QStringLiteral("Save & Continue"), false,
            true, false, false }));

} // namespace
