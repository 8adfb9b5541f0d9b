#include "Support/Capture/WindowWaits.h"
#include "UI/Access/BoundedText.h"
#include "UI/Access/LineEditAccessible.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

// A range's place in a plain or rich editor over text drawn in both
// directions: paragraphs that begin right to left, isolates and embeddings,
// numbers after Arabic letters, wrapped lines. Where a stretch is not surely
// drawn in its order, its characters are asked one by one; every range's
// answer is then each character's place united, as the bridge would have it.
namespace {

// Short paragraphs of seeded pieces in both directions, a few wrapped.
QString mixedText(std::mt19937 &random)
{
    const QStringList pieces = { QStringLiteral("word"), QStringLiteral("x"), QStringLiteral("42"), QStringLiteral("3.5"),
        QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(", "), QStringLiteral("("), QStringLiteral(")"),
        QStringLiteral("-"), QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), QString::fromUtf8("\xD7\xA9"),
        QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"), QString::fromUtf8("\xD9\xA1\xD9\xA2"),
        QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xF0\x9D\x94\x98"), QString::fromUtf8("\xE2\x80\x8D"),
        // Isolates and an embedding, each closed.
        QString::fromUtf8("\xE2\x81\xA7" "ab" "\xE2\x81\xA9"), QString::fromUtf8("\xE2\x81\xA6\xD7\xA9 1\xE2\x81\xA9"),
        QString::fromUtf8("\xE2\x80\xAB" "cd\xE2\x80\xAC") };
    QStringList paragraphs;
    const int count = 1 + int(random() % 3);
    for (int p = 0; p < count; ++p) {
        QString paragraph;
        const int length = 2 + int(random() % 14);
        for (int i = 0; i < length; ++i)
            paragraph += pieces.at(int(random() % pieces.size()));
        paragraphs << paragraph;
    }
    return paragraphs.join(QLatin1Char('\n'));
}

std::string placeOf(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

struct Editor
{
    const char *label;
    std::function<QWidget *(QWidget *window, const QString &text)> make;
};

const Editor editors[] = {
    { "plain text editor",
        [](QWidget *window, const QString &text) {
            auto *editor = new QPlainTextEdit(window);
            editor->setPlainText(text);
            return editor;
        } },
    { "rich text editor",
        [](QWidget *window, const QString &text) {
            auto *editor = new QTextEdit(window);
            editor->setPlainText(text);
            return editor;
        } },
};

TEST(ReadableWidgetsRange, ARangeInAnEditorOfBothDirectionsIsItsCharactersPlacesUnited)
{
    LineEditAccessible::install();
    std::mt19937 random(7575);
    for (const Editor &editor : editors) {
        for (int round = 0; round < 12; ++round) {
            const QString text = mixedText(random);
            QWidget window;
            window.resize(260, 300);
            QWidget *widget = editor.make(&window, text);
            // Narrow enough that a long paragraph wraps.
            widget->setGeometry(0, 0, 160 + int(random() % 100), 300);
            window.show();
            ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(element, nullptr);
            auto *read = dynamic_cast<BoundedTextInterface *>(element->textInterface());
            ASSERT_NE(read, nullptr) << editor.label;
            const int count = read->characterCount();
            std::vector<QRect> places;
            for (int offset = 0; offset < count; ++offset)
                places.push_back(read->characterRect(offset));
            const QList<uint> codes = text.toUcs4();
            QStringList shown;
            for (const uint code : codes)
                shown << QString::number(code, 16);
            // Every range of the text.
            for (int start = 0; start < count; ++start) {
                QRect united;
                for (int last = start; last < count; ++last) {
                    united |= places.at(size_t(last));
                    ASSERT_EQ(placeOf(read->rangeExtents(start, last)), placeOf(united))
                        << editor.label << ": " << start << "-" << last << " of " << shown.join(' ').toStdString();
                }
            }
        }
    }
}

} // namespace
