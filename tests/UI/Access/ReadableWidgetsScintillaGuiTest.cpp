#include "Support/Capture/WindowWaits.h"
#include "UI/Access/BoundedText.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Editors/CodeEditorView.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTest>
#include <QTextCursor>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <functional>
#include <random>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// The code editors (a prompt's body, a skill's file text) asked everything a
// reader may ask, at every offset from before the start to past the end, for
// every range and at points across the editor: nothing takes the application
// down (QScintilla's own interface did, on the extents of the end, and Orca's
// flat review asks for those), and every place is where Scintilla itself says
// it draws the character.
namespace {

struct Sample
{
    const char *label;
    const char *utf8;
};

const Sample samples[] = {
    { "empty", "" },
    { "one word", "prompt" },
    { "emoji, CJK and a tab on lines",
        "Deploy \xF0\x9F\x9A\x80\xF0\x9F\x9A\x80 helper\n\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA end\n"
        "\tTabbed \xF0\x9D\x94\x98 line\n" },
    { "blank lines and no last line feed", "first\n\n\nlast" },
    { "carriage returns", "one\r\ntwo\r\n" },
    { "marks and letters beyond ASCII", "e\xCC\x81t\xC3\xA9 Gr\xC3\xB6\xC3\x9F" "e" },
    { "CR alone ends lines", "#!/bin/sh\recho one\recho two\r" },
    { "LF then CR", "alpha\n\rbeta" },
    { "U+2028 and U+2029 inside lines", "sep one\xE2\x80\xA8sep two\npara one\xE2\x80\xA9para two\nend" },
};

// Texts from pieces that take one to four bytes and one or two UTF-16 units,
// with lines and tabs, in an order each seed picks.
QStringList generatedTexts(unsigned seed, int count)
{
    const QStringList pool = { QStringLiteral("word"), QStringLiteral("x"), QString::fromUtf8("\xF0\x9F\x9A\x80"),
        QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"), QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
        QString::fromUtf8("\xF0\x9D\x94\x98"), QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral(" "),
        QStringLiteral("\r"), QStringLiteral("\r\n"), QString(QChar::LineSeparator), QString(QChar::ParagraphSeparator),
        QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87") };
    std::mt19937 random(seed);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int pieces = 3 + int(random() % 12);
        for (int piece = 0; piece < pieces; ++piece)
            text += pool.at(int(random() % pool.size()));
        texts << text;
    }
    return texts;
}

long send(QsciScintilla *editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return editor->SendScintilla(message, wParam, lParam);
}

class ReadableWidgetsScintillaGuiTest : public ::testing::TestWithParam<QString>
{
};

// Characters [start, end) of `text`, counted as AT-SPI counts them.
QString slice(const QString &text, int start, int end)
{
    return BoundedText::units(text, end) <= text.size()
        ? text.mid(BoundedText::units(text, start), BoundedText::units(text, end) - BoundedText::units(text, start))
        : QString();
}

TEST_P(ReadableWidgetsScintillaGuiTest, EveryQuestionIsAnsweredWhereScintillaDrawsTheText)
{
    const QString text = GetParam();
    QWidget window;
    auto *view = new CodeEditorView(&window);
    view->setGeometry(0, 0, 420, 240);
    window.resize(420, 240);
    view->setText(text);
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    QsciScintilla *editor = view->scintilla();
    ASSERT_NE(editor, nullptr);
    editor->setAccessibleName(QStringLiteral("Prompt body"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Prompt body"));
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().editable);
    QAccessibleTextInterface *read = iface->textInterface();
    ASSERT_NE(read, nullptr);

    const int count = int(text.toUcs4().size());
    ASSERT_EQ(read->characterCount(), count);
    EXPECT_EQ(read->text(0, -1), text);
    EXPECT_EQ(read->text(0, count), text);
    QWidget *viewport = editor->viewport();
    const auto byteOf = [&](int offset) { return long(slice(text, 0, offset).toUtf8().size()); };
    std::vector<QRect> places;
    for (int offset = -1; offset <= count + 1; ++offset) {
        const QRect place = read->characterRect(offset);
        if (offset < 0 || offset >= count) {
            EXPECT_TRUE(place.isNull()) << offset;
        } else {
            const long byte = byteOf(offset);
            const QPoint drawn = viewport->mapToGlobal(QPoint(int(send(editor, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, byte)),
                int(send(editor, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, byte))));
            const long line = send(editor, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(byte));
            EXPECT_EQ(place.topLeft(), drawn) << "character " << offset;
            EXPECT_EQ(place.height(), send(editor, QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)))
                << "character " << offset;
            EXPECT_GE(place.width(), 1) << "character " << offset;
            places.push_back(place);
        }
        for (const auto kind : { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                 QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary }) {
            int start = -5;
            int end = -5;
            const QString at = read->textAtOffset(offset, kind, &start, &end);
            EXPECT_EQ(at, slice(text, start, end)) << offset << " kind " << kind;
            const QString before = read->textBeforeOffset(offset, kind, &start, &end);
            EXPECT_EQ(before, slice(text, start, end)) << offset << " kind " << kind;
            const QString after = read->textAfterOffset(offset, kind, &start, &end);
            EXPECT_EQ(after, slice(text, start, end)) << offset << " kind " << kind;
        }
        int start = -5;
        int end = -5;
        read->attributes(offset, &start, &end);
        for (int other = -1; other <= count + 1; ++other)
            read->text(offset, other);
    }
    // A reader's line is Scintilla's: at every offset, from where its line
    // begins (SCI_POSITIONFROMLINE of SCI_LINEFROMPOSITION) to where the
    // next begins, whatever ends it (CR, LF, CRLF; U+2028 and U+2029 do not).
    const QByteArray encoded = text.toUtf8();
    const auto characterOf = [&](long byte) { return int(QString::fromUtf8(encoded.left(qsizetype(byte))).toUcs4().size()); };
    const long lines = send(editor, QsciScintillaBase::SCI_GETLINECOUNT);
    for (int offset = 0; offset <= count; ++offset) {
        const long line = send(editor, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(byteOf(offset)));
        int lineStart = characterOf(send(editor, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
        int lineEnd = line + 1 < lines
            ? characterOf(send(editor, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1)))
            : count;
        // At the end, after a last line end, the line is the last one with text.
        if (offset == count && lineStart == count && count > 0) {
            lineEnd = count;
            lineStart = characterOf(send(editor, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1)));
        }
        int start = -5;
        int end = -5;
        read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        if (count > 0) {
            EXPECT_EQ(start, lineStart) << "line at " << offset;
            EXPECT_EQ(end, lineEnd) << "line at " << offset;
        }
        // Every character of the line drawn at its height.
        for (int inside = lineStart; inside + 1 < std::min(lineEnd, count); ++inside)
            EXPECT_EQ(places[size_t(inside)].top(), places[size_t(lineStart)].top()) << inside;
    }
    // Points across the editor: the character said to be at a point is
    // drawn over it, and a point said to have none is over no character.
    const QRect area = viewport->rect();
    for (int y = area.top() - 2; y <= area.bottom() + 2; y += 3) {
        for (int x = area.left() - 2; x <= area.right() + 2; x += 3) {
            const QPoint point = viewport->mapToGlobal(QPoint(x, y));
            const int at = read->offsetAtPoint(point);
            ASSERT_GE(at, -1);
            ASSERT_LT(at, std::max(count, 1)) << x << "," << y;
            if (at >= 0) {
                EXPECT_TRUE(places[size_t(at)].contains(point)) << "point " << x << "," << y << " said to be on " << at << " at " << places[size_t(at)].x() - viewport->mapToGlobal(QPoint()).x() << "+" << places[size_t(at)].width() << " y " << places[size_t(at)].y() - viewport->mapToGlobal(QPoint()).y();
                continue;
            }
            for (int offset = 0; offset < count; ++offset) {
                const QString character = slice(text, offset, offset + 1);
                if (character != QStringLiteral("\n") && character != QStringLiteral("\r")) {
                    EXPECT_FALSE(places[size_t(offset)].contains(point))
                        << "point " << x << "," << y << " over " << offset << " said to be over none";
                }
            }
        }
    }
    // The caret and a selection go where they are asked, held to the text.
    for (int offset = -1; offset <= count + 1; ++offset) {
        read->setCursorPosition(offset);
        // -1 stands for the end, as in Qt.
        const int held = offset == -1 ? count : std::clamp(offset, 0, count);
        EXPECT_EQ(read->cursorPosition(), held) << offset;
        EXPECT_EQ(send(editor, QsciScintillaBase::SCI_GETCURRENTPOS), byteOf(held)) << offset;
    }
    if (count > 1) {
        read->setSelection(0, 1, count);
        int start = -1;
        int end = -1;
        read->selection(0, &start, &end);
        EXPECT_EQ(read->selectionCount(), 1);
        EXPECT_EQ(start, 1);
        EXPECT_EQ(end, count);
        read->removeSelection(0);
        EXPECT_EQ(read->selectionCount(), 0);
    }
    // Edits in characters, at the end and past it.
    QAccessibleEditableTextInterface *edit = iface->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    edit->insertText(count, QString::fromUtf8("\xF0\x9F\x9A\x80"));
    edit->insertText(count + 5, QStringLiteral("!"));
    EXPECT_EQ(editor->text(), text + QString::fromUtf8("\xF0\x9F\x9A\x80") + QStringLiteral("!"));
    edit->deleteText(count, count + 1);
    EXPECT_EQ(editor->text(), text + QStringLiteral("!"));
    edit->replaceText(count, count + 1, QStringLiteral("?"));
    EXPECT_EQ(editor->text(), text + QStringLiteral("?"));
}

QStringList allTexts()
{
    QStringList texts;
    for (const Sample &sample : samples)
        texts << QString::fromUtf8(sample.utf8);
    texts << generatedTexts(75, 6);
    return texts;
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadableWidgetsScintillaGuiTest, ::testing::ValuesIn(allTexts()),
    [](const ::testing::TestParamInfo<QString> &info) { return "text" + std::to_string(info.index); });

} // namespace

namespace {

// What a reader is told after the text changes, however it changed: the
// text is read once and kept between changes, so every change must be seen
// (by the editor's own signal, or by its length and lines where its signals
// were blocked) and the next answer be about the new text and its lines.
struct Change
{
    const char *label;
    std::function<void(QsciScintilla *)> code;
    std::function<void(QPlainTextEdit *)> plain;
    const char *after;
};

const Change changes[] = {
    { "a new text", [](QsciScintilla *e) { e->setText(QStringLiteral("new\rlines\rhere")); },
        [](QPlainTextEdit *e) { e->setPlainText(QStringLiteral("new\nlines\nhere")); }, "lines" },
    { "typed at the start",
        [](QsciScintilla *e) { e->insertAt(QString::fromUtf8("\xF0\x9F\x9A\x80\r"), 0, 0); },
        [](QPlainTextEdit *e) {
            QTextCursor at(e->document());
            at.insertText(QString::fromUtf8("\xF0\x9F\x9A\x80\n"));
        },
        "zero" },
    { "changed with its signals blocked",
        [](QsciScintilla *e) {
            const QSignalBlocker blocked(e);
            e->setText(QStringLiteral("quiet\rchange"));
        },
        [](QPlainTextEdit *e) {
            const QSignalBlocker blocked(e);
            e->setPlainText(QStringLiteral("quiet\nchange"));
        },
        "change" },
};

// The second line as a reader reads it, without its line end.
QString secondLine(QAccessibleTextInterface *read)
{
    int start = 0;
    int end = 0;
    read->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    const QString line = read->textAtOffset(end, QAccessible::LineBoundary, &start, &end);
    return QString(line).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

TEST(ReadableWidgetsScintillaChanges, EveryChangeIsReadAtTheNextQuestion)
{
    // Tandrel's interfaces for the plain text editor too, as the shell has.
    LineEditAccessible::install();
    for (const Change &change : changes) {
        QWidget window;
        auto *view = new CodeEditorView(&window);
        auto *plain = new QPlainTextEdit(&window);
        view->setGeometry(0, 0, 300, 200);
        plain->setGeometry(0, 200, 300, 200);
        window.resize(300, 400);
        view->setText(QStringLiteral("zero\rone\rtwo"));
        plain->setPlainText(QStringLiteral("zero\none\ntwo"));
        window.show();
        ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
        QAccessibleInterface *codeFace = QAccessible::queryAccessibleInterface(view->scintilla());
        QAccessibleInterface *plainFace = QAccessible::queryAccessibleInterface(plain);
        ASSERT_TRUE(codeFace && codeFace->textInterface() && plainFace && plainFace->textInterface());
        // Read once, and so kept.
        EXPECT_EQ(secondLine(codeFace->textInterface()).toStdString(), "one");
        EXPECT_EQ(secondLine(plainFace->textInterface()).toStdString(), "one");
        change.code(view->scintilla());
        change.plain(plain);
        for (QAccessibleInterface *face : { codeFace, plainFace }) {
            QAccessibleTextInterface *read = face->textInterface();
            const QString now = face == codeFace ? view->scintilla()->text() : plain->toPlainText();
            EXPECT_EQ(read->characterCount(), int(now.toUcs4().size())) << change.label;
            EXPECT_EQ(read->text(0, -1).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).toStdString(),
                QString(now).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).toStdString())
                << change.label;
            EXPECT_EQ(secondLine(read).toStdString(), change.after) << change.label;
        }
    }
}

} // namespace
