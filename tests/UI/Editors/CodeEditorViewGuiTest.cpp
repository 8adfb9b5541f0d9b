#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Editors/CodeEditorLexer.h"
#include "UI/Editors/CodeEditorView.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Colour = CodeHighlightPass::Colour;

struct Span
{
    QString text;
    Colour colour;
    bool bold = false;
};

struct HighlightCase
{
    const char *name;
    SkillFileLanguage language;
    QString text;
    // In order of appearance; every other character keeps the base colour.
    QList<Span> spans;
};

QColor expected(const CodeEditorView &editor, Colour colour)
{
    if (colour == Colour::base)
        return editor.palette().color(QPalette::Text);
    return CodeEditorLexer::colourFor(colour, editor.palette().color(QPalette::Base).lightness() < 128);
}

const char *colourName(Colour colour)
{
    static const char *names[] = { "base", "green", "orange", "blue", "teal", "purple" };
    return names[static_cast<int>(colour)];
}

void PrintTo(const HighlightCase &c, std::ostream *out)
{
    *out << c.name;
}

class CodeEditorHighlightTest : public testing::TestWithParam<HighlightCase>
{
};

TEST_P(CodeEditorHighlightTest, ColoursEveryCharacterAsTheRulesSay)
{
    const HighlightCase &c = GetParam();
    CodeEditorView editor;
    editor.setLanguage(c.language);
    editor.setText(c.text);

    std::vector<Span> perChar(static_cast<size_t>(c.text.size()), Span { {}, Colour::base });
    qsizetype from = 0;
    for (const Span &span : c.spans) {
        const qsizetype at = c.text.indexOf(span.text, from);
        ASSERT_GE(at, 0) << "span not in text: " << span.text.toStdString();
        for (qsizetype i = at; i < at + span.text.size(); ++i)
            perChar[static_cast<size_t>(i)] = span;
        from = at + span.text.size();
    }
    const QString monospacedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (int i = 0; i < c.text.size(); ++i) {
        if (c.text.at(i).isLowSurrogate())
            continue;
        const Span &want = perChar[static_cast<size_t>(i)];
        EXPECT_EQ(editor.foregroundAt(i), expected(editor, want.colour))
            << "character " << i << " '" << QString(c.text.at(i)).toStdString() << "' should be "
            << colourName(want.colour);
        const QFont font = editor.fontAt(i);
        EXPECT_EQ(font.bold(), want.bold) << "character " << i;
        if (!want.bold) {
            EXPECT_EQ(font.family(), monospacedFamily) << "character " << i;
        }
    }
}

const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

INSTANTIATE_TEST_SUITE_P(Languages, CodeEditorHighlightTest,
    testing::Values(HighlightCase { "plainCommentsAndString", SkillFileLanguage::plainText,
                        "// note\n# hash line\nsay \"hi\" now\nplain",
                        { { "// note", Colour::green }, { "# hash line", Colour::green },
                            { "\"hi\"", Colour::orange } } },
        HighlightCase { "quoteAcrossLineBreak", SkillFileLanguage::plainText, "a \"open\nclose\" b", {} },
        HighlightCase { "jsonKeyOverridesString", SkillFileLanguage::json,
            "{\"done\": true, \"name\": \"x\"}",
            { { "\"done\":", Colour::blue }, { "true", Colour::purple }, { "\"name\":", Colour::blue },
                { "\"x\"", Colour::orange } } },
        HighlightCase { "jsonSlashesInValue", SkillFileLanguage::json, "{\"url\": \"http://x\"} tail",
            { { "\"url\":", Colour::blue }, { "\"http://x\"", Colour::orange },
                { "} tail", Colour::green } } },
        HighlightCase { "markdownHeadingKeyAndHash", SkillFileLanguage::markdown,
            "---\n## Title\nkey: value\nSome # prose",
            { { "---", Colour::teal }, { "## Title", Colour::blue, true }, { "key:", Colour::teal },
                { "# prose", Colour::green } } },
        HighlightCase { "markdownCrlf", SkillFileLanguage::markdown, "## T\r\nname: x // c\r\nend",
            { { "## T", Colour::blue, true }, { "name:", Colour::teal }, { "// c", Colour::green } } },
        HighlightCase { "nonAsciiBeforeMatches", SkillFileLanguage::markdown,
            QString::fromUtf8("Grüße 日本 ") + emoji + " # note\n" + emoji + "é: \"ü\"",
            { { "# note", Colour::green }, { "\"ü\"", Colour::orange } } },
        HighlightCase { "jsonAfterEmoji", SkillFileLanguage::json, emoji + "{\"ключ\": null}",
            { { "\"ключ\":", Colour::blue }, { "null", Colour::purple } } },
        HighlightCase { "yamlTopLevelKeysOnly", SkillFileLanguage::yaml, "name: x\n  name: y",
            { { "name:", Colour::blue } } },
        HighlightCase { "cssSelectorAndProperty", SkillFileLanguage::css, "#main {\n  color: red;\n}",
            { { "#main {", Colour::blue }, { "color:", Colour::teal } } },
        HighlightCase { "tomlTableAndKey", SkillFileLanguage::toml, "[server]\nport = 80",
            { { "[server]", Colour::blue }, { "port =", Colour::teal } } },
        HighlightCase { "htmlTags", SkillFileLanguage::html, "<p class=\"a\">hi</p>",
            { { "<p class=\"a\">", Colour::blue }, { "</p>", Colour::blue } } },
        HighlightCase { "codeKeywordsAsWholeWords", SkillFileLanguage::rust,
            "let fn letter() { pub use func }",
            { { "let", Colour::purple }, { "fn", Colour::purple }, { "pub", Colour::purple },
                { "use", Colour::purple }, { "func", Colour::purple } } }),
    [](const testing::TestParamInfo<HighlightCase> &info) { return std::string(info.param.name); });

TEST(CodeEditorViewGuiTest, LanguageChangeRecoloursTheSameText)
{
    CodeEditorView editor;
    editor.setText("{\"a\": true}");
    EXPECT_EQ(editor.foregroundAt(7), expected(editor, Colour::base));
    editor.setLanguage(SkillFileLanguage::json);
    EXPECT_EQ(editor.foregroundAt(7), expected(editor, Colour::purple));
}

TEST(CodeEditorViewGuiTest, OutsideTextKeepsTheCaretWithinTheNewTextAndEmitsNoEdit)
{
    CodeEditorView editor;
    QSignalSpy edits(&editor, &CodeEditorView::textEdited);
    editor.setText("hello world");
    editor.scintilla()->setCursorPosition(0, 11);
    editor.setText("hi");
    EXPECT_EQ(editor.caretPosition(), 2);
    EXPECT_FALSE(editor.scintilla()->hasSelectedText());

    editor.setText(QString::fromUtf8("é") + emoji + "x");
    editor.scintilla()->setCursorPosition(0, 1);
    editor.setText(QString::fromUtf8("éé") + emoji);
    EXPECT_EQ(editor.caretPosition(), 1);

    editor.setText("same text");
    editor.scintilla()->setSelection(0, 2, 0, 6);
    editor.setText("same text");
    EXPECT_EQ(editor.selectedText(), "me t");
    EXPECT_EQ(edits.count(), 0);
}

TEST(CodeEditorViewGuiTest, SelectionIsReportedAtOnceAndClearedToEmpty)
{
    CodeEditorView editor;
    editor.setText("select me please");
    QSignalSpy selections(&editor, &CodeEditorView::selectedTextChanged);
    editor.scintilla()->setSelection(0, 7, 0, 9);
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.last().at(0).toString(), "me");
    EXPECT_EQ(editor.selectedText(), "me");
    editor.scintilla()->setCursorPosition(0, 3);
    ASSERT_EQ(selections.count(), 2);
    EXPECT_EQ(selections.last().at(0).toString(), "");
}

TEST(CodeEditorViewGuiTest, ReadOnlyTextCanBeCopiedButNotChanged)
{
    CodeEditorView editor;
    editor.setLanguage(SkillFileLanguage::plainText);
    editor.setText("\"quoted\" text");
    editor.setEditable(false);
    editor.show();
    editor.scintilla()->setFocus();
    QSignalSpy edits(&editor, &CodeEditorView::textEdited);
    QTest::keyClicks(editor.scintilla(), "typed");
    EXPECT_EQ(editor.text(), "\"quoted\" text");
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(editor.foregroundAt(1), expected(editor, Colour::orange));

    editor.scintilla()->selectAll();
    editor.scintilla()->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "\"quoted\" text");

    editor.setEditable(true);
    editor.scintilla()->setCursorPosition(0, 0);
    QTest::keyClicks(editor.scintilla(), "ab");
    EXPECT_EQ(editor.text(), "ab\"quoted\" text");
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.last().at(0).toString(), "ab\"quoted\" text");
    EXPECT_EQ(editor.foregroundAt(3), expected(editor, Colour::orange));
}

TEST(CodeEditorViewGuiTest, LongLinesDoNotWrap)
{
    CodeEditorView editor;
    editor.resize(200, 100);
    editor.setText(QString(400, 'x'));
    EXPECT_EQ(editor.scintilla()->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(editor.scintilla()->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 1);
    editor.show();
    EXPECT_TRUE(tandrel::test::waitUntil(
        [&] { return editor.scintilla()->SendScintilla(QsciScintillaBase::SCI_GETSCROLLWIDTH) > 200; },
        5000));
    // A new, short text does not keep the old text's sideways scroller.
    editor.setText("short");
    EXPECT_LE(editor.scintilla()->SendScintilla(QsciScintillaBase::SCI_GETSCROLLWIDTH), 1);
}

TEST(CodeEditorViewGuiTest, DarkPaletteUsesTheDarkColours)
{
    CodeEditorView editor;
    editor.setText("// dark");
    QPalette dark = editor.palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    editor.setPalette(dark);
    EXPECT_EQ(editor.foregroundAt(0), CodeEditorLexer::colourFor(Colour::green, true));
    EXPECT_NE(
        CodeEditorLexer::colourFor(Colour::green, true), CodeEditorLexer::colourFor(Colour::green, false));
}

} // namespace

// The editing widget and the Scintilla library behind it come only when the
// editor is first shown; what the owner gave before then is all there.
TEST(CodeEditorViewGuiTest, TheEditingWidgetIsMadeWhenFirstShownWithWhatItWasGiven)
{
    CodeEditorView editor;
    QSignalSpy edits(&editor, &CodeEditorView::textEdited);
    editor.setLanguage(SkillFileLanguage::json);
    editor.setEditable(false);
    editor.setText("{\"a\": true}");
    EXPECT_FALSE(editor.hasSurface());
    EXPECT_EQ(editor.text(), "{\"a\": true}");
    EXPECT_EQ(editor.language(), SkillFileLanguage::json);
    EXPECT_FALSE(editor.isEditable());

    editor.show();
    ASSERT_TRUE(editor.hasSurface());
    ASSERT_TRUE(editor.scintilla());
    EXPECT_TRUE(editor.scintilla()->isVisible());
    EXPECT_TRUE(editor.scintilla()->isReadOnly());
    EXPECT_EQ(editor.scintilla()->text(), "{\"a\": true}");
    EXPECT_EQ(editor.foregroundAt(7), expected(editor, Colour::purple));
    EXPECT_EQ(edits.count(), 0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("/libtandrel_codeeditor.so"));
}

TEST(CodeEditorViewGuiTest, FocusGivenBeforeTheFirstShowReachesTheEditingWidget)
{
    QWidget window;
    auto *editor = new CodeEditorView(&window);
    editor->setText("text");
    editor->setFocus();
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(editor->scintilla());
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return editor->scintilla()->hasFocus(); }, 5000));
}
