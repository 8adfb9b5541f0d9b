#include "Core/RecordFile.h"
#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// "You have unsaved changes" asked as Ctrl+1…4 would leave an editor, and
// answered so that the person stays (Escape, Ctrl+W, the Stay button, or a
// Save & Continue that cannot be written): the keys are back on the field
// the person left and stay there, and a screen reader hears that field and
// nothing else, in every editor that asks.
namespace {

using namespace tandrel::test;

enum class Editor { skillName, skillDescription, promptName, reviewBrief };
enum class Close { escape, ctrlW, stay, failedSave };

struct QuestionCase
{
    Editor editor;
    Close close;
};

const char *editorName(Editor editor)
{
    switch (editor) {
    case Editor::skillName:
        return "SkillName";
    case Editor::skillDescription:
        return "SkillDescription";
    case Editor::promptName:
        return "PromptName";
    case Editor::reviewBrief:
        return "ReviewBrief";
    }
    return "";
}

const char *closeName(Close close)
{
    switch (close) {
    case Close::escape:
        return "Escape";
    case Close::ctrlW:
        return "CtrlW";
    case Close::stay:
        return "Stay";
    case Close::failedSave:
        return "SaveThatFails";
    }
    return "";
}

void PrintTo(const QuestionCase &c, std::ostream *out)
{
    *out << editorName(c.editor) << ", " << closeName(c.close);
}

QString describe(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
        + (accessible ? accessible->text(QAccessible::Name) : QString()) + QStringLiteral("\"");
}

class FocusComesBackFromTheUnsavedQuestionX11Test : public ActiveShellTest,
                                                    public ::testing::WithParamInterface<QuestionCase>
{
protected:
    void TearDown() override { readOnly.reset(); }

    // Opens the editor, puts the keys in its field and edits there; returns
    // the widget holding the keys and sets the key that leaves the screen
    // and the folder a save writes into.
    QWidget *editIn(Editor editor)
    {
        LibraryModel *model = app.browser->library();
        QWidget *field = nullptr;
        if (editor == Editor::skillName || editor == Editor::skillDescription) {
            saveRefundHelperSkill();
            model->reload();
            EXPECT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::skill("refund-helper")); }));
            SkillEditorView *view = app.browser->skillsHome()->editor();
            EXPECT_TRUE(
                waitUntil([&] { return view->isVisible() && view->form()->nameField()->isVisible(); }));
            field = editor == Editor::skillName ? static_cast<QWidget *>(view->form()->nameField())
                                                : view->form()->descriptionField();
            leaveKey = QStringLiteral("ctrl+3");
            saveFolder = SkillStore::skillFolder(QStringLiteral("refund-helper"));
        } else if (editor == Editor::promptName) {
            const QString slug = PromptStore::create(
                QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt)
                                     .metadata.slug;
            model->reload();
            EXPECT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::prompt(slug)); }));
            PromptEditorView *view = app.browser->promptsHome()->editor();
            EXPECT_TRUE(
                waitUntil([&] { return view->isVisible() && view->form()->nameField()->isVisible(); }));
            field = view->form()->nameField();
            leaveKey = QStringLiteral("ctrl+1");
            saveFolder = PromptStore::promptsRoot();
        } else {
            const Session brief
                = writeFinishedRecording(QStringLiteral("20261214-051500-9f8e7d6c"), SessionKind::feedback,
                    QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
            RecordFile::writeAtomically(
                brief.filePath(QStringLiteral("request.md")), "# Review Brief\n\nOk.\n");
            model->reload();
            EXPECT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(brief.id)); }));
            FeedbackDetailView *screen = nullptr;
            EXPECT_TRUE(waitUntil([&] {
                screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
                return screen && screen->isVisible() && screen->request()->isFileAvailable();
            }));
            if (!screen)
                return nullptr;
            ReviewBriefRequestSection *section = screen->requestSection();
            section->modeButton()->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(waitUntil([&] { return section->modeButton()->hasFocus(); }, 10000));
            EXPECT_TRUE(pressKeys({ QStringLiteral("space") }));
            EXPECT_TRUE(waitUntil([&] { return section->showsEditor(); }, 10000));
            section->editor()->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(waitUntil(
                [&] { return section->editor()->isAncestorOf(QApplication::focusWidget()); }, 10000));
            field = QApplication::focusWidget();
            leaveKey = QStringLiteral("ctrl+2");
            saveFolder = brief.folder;
            dirty = [screen] { return screen->request()->hasUnsavedEdits(); };
        }
        if (!field)
            return nullptr;
        // As after any Ctrl+1…4 before: the screen's key was pressed once
        // (which the detail counts to tell a key on its own screen).
        emit app.window->navigateRequested(*model->selection());
        EXPECT_TRUE(deliverPostedEvents());
        field->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 10000));
        EXPECT_TRUE(pressKeys({ QStringLiteral("ctrl+End") }));
        EXPECT_TRUE(typeText(QStringLiteral("X")));
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            EXPECT_TRUE(waitUntil([&] { return line->text().endsWith(QLatin1Char('X')); }, 10000));
        }
        if (dirty) {
            EXPECT_TRUE(waitUntil(dirty, 10000));
        }
        return field;
    }

    std::unique_ptr<ReadOnlyFolder> readOnly;
    QString leaveKey;
    QString saveFolder;
    std::function<bool()> dirty;
};

TEST_P(FocusComesBackFromTheUnsavedQuestionX11Test, TheKeysStayOnTheFieldLeft)
{
    const QuestionCase &c = GetParam();
    QWidget *field = editIn(c.editor);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasFocus());
    LibraryDetailView *detail = app.browser->detail();
    QWidget *screenBefore = detail->currentScreen();
    if (c.close == Close::failedSave) {
        readOnly = std::make_unique<ReadOnlyFolder>(saveFolder);
        ASSERT_TRUE(readOnly->active()) << "the folder could not be made read-only";
    }

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    QPointer<QWidget> question;
    QString asked;
    ModalAnswers answers([](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; },
        [&](QWidget *dialog) {
            question = dialog;
            asked = static_cast<QMessageBox *>(dialog)->text();
            QString key = QStringLiteral("Return");
            if (c.close == Close::escape)
                key = QStringLiteral("Escape");
            else if (c.close == Close::ctrlW)
                key = QStringLiteral("ctrl+w");
            else if (c.close == Close::stay) {
                for (QAbstractButton *button : static_cast<QMessageBox *>(dialog)->buttons()) {
                    if (button->text().startsWith(QStringLiteral("Stay")))
                        button->setFocus(Qt::TabFocusReason);
                }
                EXPECT_TRUE(waitUntil(
                    [&] {
                        auto *focus = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
                        return focus && focus->text().startsWith(QStringLiteral("Stay"));
                    },
                    10000));
                key = QStringLiteral("space");
            }
            // From the answer on, only what it makes is heard.
            focusEvents.heardUpToNow(dialog) || focusEvents.heardUpToNow(dialog);
            focusEvents.catchUp(dialog) || focusEvents.catchUp(dialog);
            pressKeys({ key });
            EXPECT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }, 10000));
        });
    ASSERT_TRUE(pressKeys({ leaveKey }));
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget *focus = QApplication::focusWidget();
            return !answers.answered().isEmpty() && (!question || !question->isVisible()) && focus
                && focus->isActiveWindow() && focus->window() == app.window;
        },
        20000))
        << "the keys are on " << describe(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(asked, QStringLiteral("You have unsaved changes"));
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
    // Whatever the answer set going (a screen's focus placed after it, a
    // list refilled) runs, and its focus events arrive, before the look.
    QStringList heard;
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 10000))
        << "left on " << describe(field).toStdString() << ", the keys are on "
        << describe(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    EXPECT_EQ(QApplication::focusWidget(), field)
        << "the keys moved on to " << describe(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(detail->currentScreen(), screenBefore);
    const QString fieldName = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
    }
    // Heard on the field once, or not at all when the reader never left it.
    EXPECT_LE(heard.size(), 1) << "heard: " << heard.join(QStringLiteral(", ")).toStdString();
    for (const QString &one : heard)
        EXPECT_TRUE(one.endsWith(QLatin1Char('\'') + fieldName + QLatin1Char('\'')))
            << "heard: " << heard.join(QStringLiteral(", ")).toStdString() << "; left "
            << describe(field).toStdString();
}

std::vector<QuestionCase> everyEditorEveryWay()
{
    std::vector<QuestionCase> cases;
    for (Editor editor :
        { Editor::skillName, Editor::skillDescription, Editor::promptName, Editor::reviewBrief })
        for (Close close : { Close::escape, Close::ctrlW, Close::stay, Close::failedSave })
            cases.push_back({ editor, close });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EditorsAndAnswers, FocusComesBackFromTheUnsavedQuestionX11Test,
    ::testing::ValuesIn(everyEditorEveryWay()), [](const ::testing::TestParamInfo<QuestionCase> &info) {
        return std::string(editorName(info.param.editor)) + closeName(info.param.close);
    });

} // namespace
