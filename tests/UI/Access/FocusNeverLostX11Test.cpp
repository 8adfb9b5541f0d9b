#include "Library/CompletedRecording.h"
#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/PointerClick.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Storage/FileDialogFolderChooser.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

// The keyboard focus is never left on nothing: after Ctrl+1 to Ctrl+4 from
// each editor it is on a control of the new screen (never the unfocusable
// pane that holds the screens, which a screen reader calls "layered pane"
// and from which Tab leaves the screen), and after a dialog closes it is back
// where it was, or on the nearest control when that one went away. And the
// folder chooser lets Tab reach all of its controls.
namespace {

using namespace tandrel::test;

QString nameOf(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
        + (accessible ? accessible->text(QAccessible::Name) : QString()) + QStringLiteral("\"");
}

class FocusNeverLostX11Test : public ActiveShellTest
{
public:
    LaunchedShell &shell() { return app; }
    LibraryModel *model() { return app.browser->library(); }
    LibraryDetailView *detail() { return app.browser->detail(); }

    // Clicks a control as a person does, so the focus is there for real.
    static bool click(QWidget *widget)
    {
        return clickWithPointer(widget);
    }
};

struct Editor
{
    const char *what;
    // Opens the editor and returns the control the person is in.
    std::function<QWidget *(FocusNeverLostX11Test &)> open;
};

void PrintTo(const Editor &c, std::ostream *out)
{
    *out << c.what;
}

class FocusNeverLostScreenSwitchX11Test : public FocusNeverLostX11Test,
                                          public ::testing::WithParamInterface<Editor>
{
};

QWidget *skillEditor(FocusNeverLostX11Test &test, bool nameField)
{
    if (!SkillStore::loadSkill(QStringLiteral("refund-helper"))) {
        saveRefundHelperSkill();
        test.model()->reload();
    }
    EXPECT_TRUE(test.model()->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = test.shell().browser->skillsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->fileEditor()->isVisible(); }));
    if (nameField)
        return editor->form()->nameField();
    return editor->fileEditor();
}

QWidget *promptEditor(FocusNeverLostX11Test &test)
{
    static QString slug;
    if (slug.isEmpty() || !PromptStore::loadPrompt(slug)) {
        slug = PromptStore::create(
            QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt)
                   .metadata.slug;
        test.model()->reload();
    }
    EXPECT_TRUE(test.model()->navigate(LibrarySelection::prompt(slug)));
    PromptEditorView *editor = test.shell().browser->promptsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->bodyEditor()->isVisible(); }));
    return editor->bodyEditor();
}

QWidget *sopEditor(FocusNeverLostX11Test &test)
{
    static const QString id = QStringLiteral("20261212-201500-5a6b7c8d");
    if (!onlySession()) {
        const Session session = writeSOPRecording(
            id, sopWithSteps(QStringLiteral("Refund an order"), { QStringLiteral("Open the order") }));
        EXPECT_TRUE(test.model()->handleRecordingCompleted(CompletedRecording::make(
            session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    } else {
        EXPECT_TRUE(test.model()->navigate(LibrarySelection::session(id)));
    }
    auto *editor = qobject_cast<SOPDetailView *>(test.detail()->currentScreen());
    EXPECT_NE(editor, nullptr);
    if (!editor)
        return nullptr;
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    return editor->editForm()->titleField();
}

TEST_P(FocusNeverLostScreenSwitchX11Test, CtrlOneToFourLandOnAControlOfTheNewScreen)
{
    for (int digit = 1; digit <= 4; ++digit) {
        SCOPED_TRACE("Ctrl+" + std::to_string(digit));
        QWidget *start = GetParam().open(*this);
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(click(start));
        ASSERT_TRUE(waitUntil(
            [&] {
                return start == QApplication::focusWidget()
                    || start->isAncestorOf(QApplication::focusWidget());
            },
            10000));
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *focus = nullptr;
        QWidget *screen = nullptr;
        const bool landed = waitUntil(
            [&] {
                focus = QApplication::focusWidget();
                screen = detail()->currentScreen();
                return focus && screen && screen->isAncestorOf(focus) && ScreenFocus::isStop(focus)
                    && !start->isAncestorOf(focus) && focus != start;
            },
            10000);
        EXPECT_TRUE(landed) << "the focus is on " << nameOf(focus).toStdString() << ", the screen is "
                            << nameOf(screen).toStdString();
        if (focus) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
            ASSERT_NE(accessible, nullptr);
            EXPECT_NE(accessible->role(), QAccessible::LayeredPane);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << nameOf(focus).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, FocusNeverLostScreenSwitchX11Test,
    ::testing::Values(
        Editor { "the skill's name field", [](FocusNeverLostX11Test &t) { return skillEditor(t, true); } },
        Editor { "the skill's text", [](FocusNeverLostX11Test &t) { return skillEditor(t, false); } },
        Editor { "the prompt's text", promptEditor }, Editor { "the SOP's title", sopEditor }));

// The Permissions sheet opened from its tool bar button and closed with
// Escape: the button has the focus again.
TEST_F(FocusNeverLostX11Test, ASheetClosedGivesTheFocusBackToItsButton)
{
    QToolBar *toolbar = app.window->findChild<QToolBar *>(QStringLiteral("mainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    QWidget *button = toolbar->widgetForAction(app.window->permissionsAction());
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
    QWidget *sheet = QApplication::activeModalWidget();
    ASSERT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button; }, 10000))
        << nameOf(QApplication::focusWidget()).toStdString();
}

// The SOP Recovery Notice, brought up by a save that failed while typing in
// the title, closed with "Keep for Later": the title is disabled until the
// notice is resolved, so the focus goes to the nearest control of the editor
// (never the main window's tool bar). Opened again with its button and
// closed, the focus is back on that button.
TEST_F(FocusNeverLostX11Test, TheRecoveryNoticeClosedLeavesTheFocusInTheEditor)
{
    QWidget *title = sopEditor(*this);
    ASSERT_NE(title, nullptr);
    auto *editor = qobject_cast<SOPDetailView *>(detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(click(title));
    ASSERT_TRUE(waitUntil([&] { return title->hasFocus(); }, 10000));
    const QString json = editor->session().filePath(QStringLiteral("sop.json"));
    ASSERT_TRUE(QFile::remove(json));
    ASSERT_TRUE(QDir().mkdir(json));

    const auto isNotice = [](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        return box && box->text() == QStringLiteral("SOP Recovery Notice");
    };
    bool closed = false;
    std::optional<ModalAnswers> answer;
    answer.emplace(isNotice, [&](QWidget *) { closed = pressKeys({ QStringLiteral("Escape") }); });
    ASSERT_TRUE(pressKeys({ QStringLiteral("End"), QStringLiteral("x") }));
    ASSERT_TRUE(waitUntil([&] { return closed && QApplication::activeModalWidget() == nullptr; }, 30000));
    EXPECT_TRUE(answer->stuck().isEmpty()) << answer->stuck().join('\n').toStdString();
    QWidget *focus = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            focus = QApplication::focusWidget();
            return focus && editor->isAncestorOf(focus) && ScreenFocus::isStop(focus);
        },
        10000))
        << nameOf(focus).toStdString();

    QPushButton *recovery = editor->recoveryButton();
    ASSERT_TRUE(recovery->isVisible());
    recovery->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return recovery->hasFocus(); }, 10000));
    closed = false;
    answer.emplace(isNotice, [&](QWidget *) { closed = pressKeys({ QStringLiteral("Escape") }); });
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return closed && QApplication::activeModalWidget() == nullptr; }, 30000));
    EXPECT_TRUE(answer->stuck().isEmpty()) << answer->stuck().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == recovery; }, 10000))
        << nameOf(QApplication::focusWidget()).toStdString();
}

// Settings › Storage Rules › Choose Folder…: Tab goes round every control of
// the folder chooser (Qt's own file dialog, with the explanation above it),
// not only between its two buttons.
TEST_F(FocusNeverLostX11Test, TabReachesEveryControlOfTheFolderChooser)
{
    FileDialogFolderChooser chooser(app.window);
    FolderRequest request;
    request.title = QStringLiteral("Choose Offload Folder");
    request.message = QStringLiteral("Recordings are copied here.");
    request.prompt = QStringLiteral("Choose");
    request.initialFolder = QDir::homePath();

    // Looked at inside the dialog's own event loop, while its controls live.
    QSet<QWidget *> distinct;
    QStringList names;
    bool folders = false, folderName = false, cancel = false;
    // Should the chooser never become active, it is rejected at the deadline
    // and the test goes on (and fails) instead of waiting for ever.
    ModalAnswers answer(
        [](QWidget *modal) { return modal->windowTitle() == QStringLiteral("Choose Offload Folder"); },
        [&](QWidget *dialog) {
            for (int press = 0; press < 24; ++press) {
                QWidget *before = QApplication::focusWidget();
                if (!pressKeys({ QStringLiteral("Tab") }))
                    break;
                EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 2000))
                    << "Tab moved the focus";
                QWidget *focus = QApplication::focusWidget();
                if (!focus)
                    continue;
                distinct.insert(focus);
                names.append(nameOf(focus));
                folders |= qobject_cast<QAbstractItemView *>(focus) != nullptr;
                folderName |= qobject_cast<QLineEdit *>(focus) != nullptr;
                auto *button = qobject_cast<QPushButton *>(focus);
                cancel |= button && button->text() == QStringLiteral("Cancel");
            }
            static_cast<QDialog *>(dialog)->reject();
        });
    chooser.chooseFolder(request);
    EXPECT_FALSE(answer.answered().isEmpty()) << "the chooser never became the active window";
    EXPECT_TRUE(answer.stuck().isEmpty()) << answer.stuck().join('\n').toStdString();

    const std::string path = names.join(QStringLiteral(" -> ")).toStdString();
    EXPECT_GE(distinct.size(), 6) << path;
    EXPECT_TRUE(folders) << "the folders: " << path;
    EXPECT_TRUE(folderName) << "the folder's name: " << path;
    EXPECT_TRUE(cancel) << path;
}

} // namespace
