#include "UI/Editors/PlainCodeEditor.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPlainTextEdit *textEdit(PlainCodeEditor &editor)
{
    return editor.findChild<QPlainTextEdit *>();
}

} // namespace

// Where the Scintilla library is missing the plain editor keeps the code
// editor's contract: outside text is no edit, typing is, read-only holds.
TEST(PlainCodeEditorGuiTest, KeepsTheEditorsContractWithoutColours)
{
    PlainCodeEditor editor;
    ASSERT_TRUE(textEdit(editor));
    EXPECT_EQ(editor.scintilla(), nullptr);
    QSignalSpy edits(&editor, &CodeEditorSurface::textEdited);
    QSignalSpy selections(&editor, &CodeEditorSurface::selectedTextChanged);

    editor.setText("hello world");
    QTextCursor cursor = textEdit(editor)->textCursor();
    cursor.setPosition(11);
    textEdit(editor)->setTextCursor(cursor);
    editor.setText("hi");
    EXPECT_EQ(editor.text(), "hi");
    EXPECT_EQ(editor.caretPosition(), 2);
    EXPECT_EQ(edits.count(), 0);

    editor.setText("line one\nline two");
    textEdit(editor)->selectAll();
    EXPECT_EQ(editor.selectedText(), "line one\nline two");
    ASSERT_FALSE(selections.isEmpty());
    EXPECT_EQ(selections.last().at(0).toString(), "line one\nline two");

    editor.show();
    textEdit(editor)->setFocus();
    textEdit(editor)->moveCursor(QTextCursor::Start);
    QTest::keyClicks(textEdit(editor), "ab");
    EXPECT_EQ(editor.text(), "abline one\nline two");
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.last().at(0).toString(), "abline one\nline two");

    editor.setEditable(false);
    QTest::keyClicks(textEdit(editor), "x");
    EXPECT_EQ(editor.text(), "abline one\nline two");
    EXPECT_EQ(editor.fontAt(0), textEdit(editor)->font());
}
