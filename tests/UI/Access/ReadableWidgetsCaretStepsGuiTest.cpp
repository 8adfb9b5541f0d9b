#include "Support/Capture/WindowWaits.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/PlainCodeEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <random>

// A reader's character is what the widget's caret steps over: Right and Left
// in each text widget stop exactly where the character pieces a reader gets
// begin and end, so the character spoken at each stop is the one the caret
// passed (Scintilla stops between a letter and its combining mark; read as
// one grapheme there, Orca spoke "é" twice).
namespace {

struct Widget
{
    const char *label;
    // Makes the widget in `window` holding `text`; the widget the keys go to.
    std::function<QWidget *(QWidget *window, const QString &text)> make;
};

const Widget widgets[] = {
    { "code editor",
        [](QWidget *window, const QString &text) -> QWidget * {
            auto *view = new CodeEditorView(window);
            view->setGeometry(0, 0, 500, 200);
            view->setText(text);
            return view->scintilla();
        } },
    { "plain code editor",
        [](QWidget *window, const QString &text) -> QWidget * {
            auto *view = new PlainCodeEditor(window);
            view->setGeometry(0, 0, 500, 200);
            view->setText(text);
            return view->findChild<QPlainTextEdit *>();
        } },
    { "line edit",
        [](QWidget *window, const QString &text) -> QWidget * {
            auto *field = new QLineEdit(text, window);
            field->setGeometry(0, 0, 500, 30);
            return field;
        } },
};

// Letters with marks, a family joined by ZWJ, flags, Hangul jamo, an emoji
// with its skin tone, and a CRLF; then texts made of them at random.
QStringList texts()
{
    const QStringList pieces = { QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("n\xCC\x83\xCC\x83"),
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"),
        QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"),
        QString::fromUtf8("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
        QStringLiteral("ab"), QStringLiteral(" "), QString::fromUtf8("\xE6\xBC\xA2") };
    QStringList made { pieces.join(QString()), QString::fromUtf8("caf\xC3\xA9 cafe\xCC\x81") };
    std::mt19937 random(75);
    for (int i = 0; i < 4; ++i) {
        QString text;
        for (int piece = 0; piece < 12; ++piece)
            text += pieces.at(int(random() % pieces.size()));
        made << text;
    }
    return made;
}

QString described(const QString &text)
{
    QStringList codes;
    for (const char32_t code : text.toUcs4())
        codes << QString::number(code, 16);
    return codes.join(QLatin1Char(' '));
}

TEST(ReadableWidgetsCaretSteps, EveryCharacterReadIsTheStepTheCaretTakes)
{
    LineEditAccessible::install();
    for (const Widget &widget : widgets) {
        for (const QString &text : texts()) {
            QWidget window;
            window.resize(500, 200);
            QWidget *field = widget.make(&window, text);
            window.show();
            ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
            field->setFocus();
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
            ASSERT_TRUE(iface && iface->textInterface()) << widget.label;
            QAccessibleTextInterface *read = iface->textInterface();
            const int count = read->characterCount();
            const std::string where = std::string(widget.label) + " in [" + described(text).toStdString() + "]";
            read->setCursorPosition(0);
            ASSERT_EQ(read->cursorPosition(), 0) << where;
            // Right to the end, then Left back to the start: at each stop the
            // character at the caret runs to the next stop, the one before it
            // from the last stop.
            std::vector<int> stops { 0 };
            for (int step = 0; step <= count && stops.back() < count; ++step) {
                QTest::keyClick(field, Qt::Key_Right);
                stops.push_back(read->cursorPosition());
                ASSERT_GT(stops.back(), stops[stops.size() - 2]) << where << ": Right did not move";
            }
            ASSERT_EQ(stops.back(), count) << where;
            for (size_t i = 0; i + 1 < stops.size(); ++i) {
                int start = -1;
                int end = -1;
                const QString at = read->textAtOffset(stops[i], QAccessible::CharBoundary, &start, &end);
                EXPECT_TRUE(start == stops[i] && end == stops[i + 1])
                    << where << ": the character at " << stops[i] << " is " << start << "-" << end << " ["
                    << described(at).toStdString() << "]; the caret steps to " << stops[i + 1];
                const QString before = read->textBeforeOffset(stops[i + 1], QAccessible::CharBoundary, &start, &end);
                EXPECT_TRUE(start == stops[i] && end == stops[i + 1])
                    << where << ": the character before " << stops[i + 1] << " is " << start << "-" << end;
            }
            for (size_t i = stops.size() - 1; i > 0; --i) {
                QTest::keyClick(field, Qt::Key_Left);
                EXPECT_EQ(read->cursorPosition(), stops[i - 1]) << where << ": Left";
            }
        }
    }
}

} // namespace
