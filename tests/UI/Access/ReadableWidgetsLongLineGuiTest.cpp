#include "Support/Capture/WindowWaits.h"
#include "UI/Access/BoundedText.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Editors/CodeEditorView.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

// A prompt body of one line 300,000 characters long, as Orca's flat review
// reads it: the line, and for each of its characters where it is drawn (the
// bridge's range extents ask every character of the line), the character,
// word and sentence at it and its attribute run. Every answer must read a
// stretch of the text that does not grow with the line: each position was
// found by walking from the line's start, and the application stopped
// answering for 40 s and more. Counted in positions read, not in time.
namespace {

// One line of pieces that take one to four bytes, one or two UTF-16 units,
// letters with marks, flags, families joined by ZWJ, words and sentences.
QString longLine(int characters, unsigned seed)
{
    const QStringList pool = { QStringLiteral("word "), QStringLiteral("x"), QStringLiteral(". "),
        QString::fromUtf8("\xF0\x9F\x9A\x80"), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"),
        QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"),
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), QStringLiteral("\t"),
        QString::fromUtf8("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB") };
    std::mt19937 random(seed);
    QString text;
    int counted = 0;
    while (counted < characters) {
        const QString &piece = pool.at(int(random() % pool.size()));
        text += piece;
        counted += int(piece.toUcs4().size());
    }
    return text;
}

struct Widget
{
    const char *label;
    // Whether the whole line's extents are asked: the place of each of its
    // characters. Qt's plain text editor takes a time that grows with the
    // line to place one character, so there only the pieces are asked.
    bool wholeExtents;
    std::function<QAccessibleTextInterface *(QWidget *window, const QString &text)> make;
};

QAccessibleTextInterface *readerOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->textInterface() : nullptr;
}

const Widget widgets[] = {
    { "code editor", true,
        [](QWidget *window, const QString &text) {
            auto *view = new CodeEditorView(window);
            view->setGeometry(0, 0, 600, 300);
            view->setText(text);
            return readerOf(view->scintilla());
        } },
    { "plain text editor", false,
        [](QWidget *window, const QString &text) {
            auto *editor = new QPlainTextEdit(window);
            editor->setLineWrapMode(QPlainTextEdit::NoWrap);
            editor->setGeometry(0, 0, 600, 300);
            editor->setPlainText(text);
            return readerOf(editor);
        } },
    // Wrapped: thousands of screen lines, which Qt's own caret place walks
    // one by one (Orca's per-word extents of one long line took minutes).
    { "wrapped plain text editor", false,
        [](QWidget *window, const QString &text) {
            auto *editor = new QPlainTextEdit(window);
            editor->setGeometry(0, 0, 600, 300);
            editor->setPlainText(text);
            return readerOf(editor);
        } },
};

// Positions read by one question.
qint64 costOf(const std::function<void()> &question)
{
    const qint64 before = BoundedText::unitsRead();
    question();
    return BoundedText::unitsRead() - before;
}

TEST(ReadableWidgetsLongLine, EveryAnswerAboutALongLineReadsABoundedStretch)
{
    LineEditAccessible::install();
    const QString text = longLine(300000, 75);
    const int count = int(text.toUcs4().size());
    // Several times the longest walk between two kept places (256
    // characters) and the longest stretch of a line read for its pieces.
    constexpr qint64 bound = 16 * 1024;
    for (const Widget &widget : widgets) {
        QWidget window;
        window.resize(600, 300);
        QAccessibleTextInterface *read = widget.make(&window, text);
        window.show();
        ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
        ASSERT_NE(read, nullptr) << widget.label;
        ASSERT_EQ(read->characterCount(), count) << widget.label;
        int start = 0;
        int end = 0;
        const bool wrapped = QString::fromLatin1(widget.label).startsWith(QStringLiteral("wrapped"));
        if (!wrapped) {
            ASSERT_EQ(read->textAtOffset(count / 2, QAccessible::LineBoundary, &start, &end).size(), text.size());
            ASSERT_EQ(start, 0);
            ASSERT_EQ(end, count);
        }
        // Where the line is drawn is found once, as its text is read once.
        read->characterRect(0);
        // The whole line's extents, as the bridge works them out: each
        // character's place.
        qint64 most = 0;
        int costliest = -1;
        const qint64 extents = costOf([&] {
            for (int offset = 0; offset <= count; offset += widget.wholeExtents ? 1 : 997) {
                const qint64 one = costOf([&] { read->characterRect(offset); });
                if (one > most) {
                    most = one;
                    costliest = offset;
                }
            }
        });
        EXPECT_LE(most, bound) << widget.label << ": the place of character " << costliest;
        EXPECT_LE(extents / count, widget.wholeExtents ? 2048 : 2048 / 997 + 1) << widget.label;
        // The pieces at characters across the line, each holding its offset.
        for (int offset = 0; offset <= count; offset += offset < 3000 ? 1 : 997) {
            for (const auto kind : { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary }) {
                int pieceStart = -1;
                int pieceEnd = -1;
                const qint64 at = costOf([&] { read->textAtOffset(offset, kind, &pieceStart, &pieceEnd); });
                EXPECT_LE(at, bound) << widget.label << ": kind " << kind << " at " << offset;
                if (offset < count) {
                    EXPECT_TRUE(pieceStart <= offset && offset < pieceEnd)
                        << widget.label << ": kind " << kind << " at " << offset << " gave " << pieceStart << "-" << pieceEnd;
                }
                const qint64 before = costOf([&] { read->textBeforeOffset(offset, kind, &pieceStart, &pieceEnd); });
                const qint64 after = costOf([&] { read->textAfterOffset(offset, kind, &pieceStart, &pieceEnd); });
                EXPECT_LE(std::max(before, after), bound) << widget.label << ": kind " << kind << " at " << offset;
            }
            const qint64 run = costOf([&] { read->attributes(offset, &start, &end); });
            EXPECT_LE(run, bound) << widget.label << ": the run at " << offset;
            if (HasFailure())
                return;
        }
    }
}

// A one-line field as full as it takes (32,767 UTF-16 units): each
// character's place, piece and run costs a bounded stretch, as in the
// editors. The field read its whole text again for every question, and laid
// it out again for each character's place: a thousand places took 1.25 s.
TEST(ReadableWidgetsLongLine, AFullOneLineFieldReadsABoundedStretchPerQuestion)
{
    LineEditAccessible::install();
    QWidget window;
    window.resize(600, 60);
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 0, 600, 30);
    QString text = longLine(30000, 7575);
    text.truncate(field->maxLength());
    if (text.at(text.size() - 1).isHighSurrogate())
        text.chop(1);
    field->setText(text);
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    QAccessibleTextInterface *read = readerOf(field);
    ASSERT_NE(read, nullptr);
    const int count = read->characterCount();
    ASSERT_EQ(count, int(text.toUcs4().size()));
    constexpr qint64 bound = 16 * 1024;
    // Laid out once, as it is read once.
    read->characterRect(0);
    for (int offset = 0; offset <= count; offset += offset < 2000 ? 1 : 97) {
        int start = 0;
        int end = 0;
        EXPECT_LE(costOf([&] { read->characterRect(offset); }), bound) << "the place of " << offset;
        EXPECT_LE(costOf([&] { read->textAtOffset(offset, QAccessible::WordBoundary, &start, &end); }), bound)
            << "the word at " << offset;
        EXPECT_LE(costOf([&] { read->attributes(offset, &start, &end); }), bound) << "the run at " << offset;
        if (HasFailure())
            return;
    }
    // Focus leaving and coming back, and the same text set again (a copy,
    // as a screen does when it shows a field anew), change nothing shown:
    // the layout is kept (Orca gave up on a field laid out again on focus).
    for (const QEvent::Type type : { QEvent::FocusOut, QEvent::FocusIn }) {
        QFocusEvent focus(type, Qt::TabFocusReason);
        QApplication::sendEvent(field, &focus);
        if (type == QEvent::FocusOut)
            field->setText(QString(text.constData(), text.size()));
        // A copy is read once more, as any text set; its layout is kept.
        EXPECT_LE(costOf([&] { read->characterRect(count / 2); }), bound + text.size()) << "after focus event " << type;
    }
}

} // namespace
