#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Input/EditorFocusKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

// No keyboard trap: with keys alone, from the main window, into each editor
// that types a tab on Tab, out of it with Ctrl+Tab (and back with
// Ctrl+Shift+Tab), then on to Save with Tab and pressed with Space.
namespace {

using namespace tandrel::test;

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Presses Tab until `reached` holds; false after more presses than the
// window has controls. The controls passed on the way go to `path`.
bool tabUntil(const std::function<bool()> &reached, QStringList *path = nullptr, int limit = 200)
{
    for (int press = 0; press < limit; ++press) {
        if (reached())
            return true;
        // One step at a time: a press handled late would skip the control looked for.
        QWidget *before = QApplication::focusWidget();
        if (!pressKeys({ "Tab" }))
            return false;
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 2000))
            << "Tab moved the focus";
        if (path && QApplication::focusWidget())
            *path << QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) + ":"
                    + QApplication::focusWidget()->property("text").toString();
    }
    return reached();
}

bool focusInside(QWidget *widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

class KeyboardLeavesEveryEditorX11Test : public ActiveShellTest
{
protected:
    // In with Tab, a line typed (Tab types a tab there), out with Ctrl+Tab and
    // back with Ctrl+Shift+Tab, out again; the text holds the one tab typed.
    static void throughEditor(CodeEditorView *editor)
    {
        ASSERT_TRUE(tabUntil([&] { return focusInside(editor); }));
        const QString before = editor->text();
        ASSERT_TRUE(pressKeys({ "ctrl+End", "Tab" }));
        ASSERT_TRUE(typeText("Keys alone."));
        ASSERT_TRUE(waitUntil([&] { return editor->text() == before + "\tKeys alone."; }, 10000))
            << editor->text().toStdString();
        ASSERT_TRUE(pressKeys({ "ctrl+Tab" }));
        EXPECT_TRUE(waitUntil([&] { return !focusInside(editor); }, 5000));
        ASSERT_TRUE(pressKeys({ "ctrl+shift+Tab" }));
        EXPECT_TRUE(waitUntil([&] { return focusInside(editor); }, 5000));
        ASSERT_TRUE(pressKeys({ "ctrl+Tab" }));
        EXPECT_TRUE(waitUntil([&] { return !focusInside(editor); }, 5000));
        EXPECT_EQ(editor->text(), before + "\tKeys alone.");
    }
};

TEST_F(KeyboardLeavesEveryEditorX11Test, ThePromptTextThenSaveWithSpace)
{
    ASSERT_TRUE(pressKeys({ "ctrl+2" }));
    PromptsHomeView *home = app.browser->promptsHome();
    ASSERT_TRUE(waitUntil([&] { return app.browser->detail()->currentScreen() == home; }, 10000));
    QStringList path;
    ASSERT_TRUE(
        tabUntil([&] { return QApplication::focusWidget() == home->list()->newPromptButton(); }, &path))
        << path.mid(0, 30).join(", ").toStdString();
    ASSERT_TRUE(pressKeys({ "space" }));
    PromptEditorView *editor = home->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && !editor->slug().isEmpty(); }, 10000));

    throughEditor(editor->bodyEditor());
    ASSERT_TRUE(editor->isDirty());
    ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == editor->saveButton(); }));
    ASSERT_TRUE(pressKeys({ "space" }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !editor->isDirty()
                && fileText(PromptStore::promptsRoot() + "/" + editor->slug() + "/PROMPT.md")
                       .contains("\tKeys alone.");
        },
        10000));
}

TEST_F(KeyboardLeavesEveryEditorX11Test, TheSkillTextThenSaveWithSpace)
{
    ASSERT_TRUE(pressKeys({ "ctrl+1" }));
    SkillsHomeView *home = app.browser->skillsHome();
    ASSERT_TRUE(waitUntil([&] { return app.browser->detail()->currentScreen() == home; }, 10000));
    QStringList path;
    ASSERT_TRUE(
        tabUntil([&] { return QApplication::focusWidget() == home->list()->newSkillButton(); }, &path))
        << path.join(", ").toStdString();
    ASSERT_TRUE(pressKeys({ "space" }));
    SkillEditorView *editor = home->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->slug() == "untitled-skill"; }, 10000));

    throughEditor(editor->fileEditor());
    ASSERT_TRUE(editor->isDirty());
    ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == editor->saveButton(); }));
    ASSERT_TRUE(pressKeys({ "space" }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !editor->isDirty()
                && fileText(SkillStore::skillFolder("untitled-skill") + "/SKILL.md")
                       .contains("\tKeys alone.");
        },
        10000));
}

// Every kind of text editor, taking Tab or not, editable or read-only, between
// two buttons: Ctrl+Tab moves on to a button, Ctrl+Shift+Tab from the button
// back into the editor.
TEST_F(KeyboardLeavesEveryEditorX11Test, EveryKindOfTextEditor)
{
    struct Kind
    {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
    };
    const std::vector<Kind> kinds {
        { "code editor",
            [](QWidget *parent) {
                auto *editor = new CodeEditorView(parent);
                editor->setEditable(true);
                return editor;
            } },
        { "read-only code editor", [](QWidget *parent) { return new CodeEditorView(parent); } },
        { "plain text", [](QWidget *parent) { return new QPlainTextEdit(parent); } },
        { "plain text, Tab moves on",
            [](QWidget *parent) {
                auto *editor = new QPlainTextEdit(parent);
                editor->setTabChangesFocus(true);
                return editor;
            } },
        { "rich text", [](QWidget *parent) { return new QTextEdit(parent); } },
        { "read-only rich text",
            [](QWidget *parent) {
                auto *editor = new QTextEdit(parent);
                editor->setReadOnly(true);
                return editor;
            } },
    };
    for (const Kind &kind : kinds) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"), &window);
        QWidget *editor = kind.make(&window);
        auto *after = new QPushButton(QStringLiteral("After"), &window);
        layout->addWidget(before);
        layout->addWidget(editor);
        layout->addWidget(after);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(tandrel::test::waitUntilActive(&window, 10000)) << kind.name;
        editor->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return focusInside(editor); }, 5000)) << kind.name;
        EXPECT_TRUE(EditorFocusKeys::isTextEditor(QApplication::focusWidget())) << kind.name;
        ASSERT_TRUE(pressKeys({ "ctrl+Tab" }));
        // On to a button (the next one, or the first where the editor came last
        // into the window's focus chain), and back.
        EXPECT_TRUE(waitUntil([&] { return after->hasFocus() || before->hasFocus(); }, 5000)) << kind.name;
        ASSERT_TRUE(pressKeys({ "ctrl+shift+Tab" }));
        EXPECT_TRUE(waitUntil([&] { return focusInside(editor); }, 5000)) << kind.name;
    }
}

} // namespace
