#include "UI/Access/BoundedText.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

// The pieces of a text a reader asks for (character, word, sentence, line),
// worked out once per question. The answers for texts made at random from
// hard pieces (spaces, marks, line feeds and separators, emoji of two UTF-16
// units, letters with combining marks) must tile the text and agree with
// one another at every offset, past both ends too.
namespace {

using BoundedText::Side;
using BoundedText::Span;

const QAccessible::TextBoundaryType kinds[]
    = { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary };

// Line starts as Scintilla has them: after CR, LF or CRLF, never after
// U+2028 or U+2029 (the widget tells them; this stands in for it here).
BoundedText::Lines scintillaLines(const QString &text)
{
    BoundedText::Lines lines;
    for (int i = 0; i < text.size(); ++i) {
        const bool crBeforeLf = text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if ((text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')) && !crBeforeLf)
            lines.starts.push_back(i + 1);
    }
    return lines;
}

// What is wrong with the answers for `text`, read with the widget's line
// starts `lines`, one line each.
QStringList faultsOf(const QString &text, const BoundedText::Lines &lines)
{
    QStringList faults;
    const int length = int(text.size());
    // Where the character holding each position begins, as the widget's
    // caret steps: a code point (a CRLF whole) or a grapheme of the whole
    // text. Checked where no line the widget begins cuts a grapheme (which
    // changes how the rest of it is read).
    std::vector<int> characterStarts(size_t(length) + 1, 0);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Graphemes are checked where the widgets step over them, by the caret
    // test: Qt's finder reads a flag after an emoji differently in a whole
    // text and in a piece of it.
    const bool checkCharacters = lines.codePoints;
    std::vector<bool> graphemeStarts(size_t(length) + 1, false);
    graphemes.toStart();
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary())
        graphemeStarts[size_t(next)] = true;
    for (int i = 1; i <= length; ++i) {
        const bool begins = i == length
            || (lines.codePoints ? !(text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
                    && !(text.at(i) == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r'))
                                 : bool(graphemeStarts[size_t(i)]));
        characterStarts[size_t(i)] = begins ? i : characterStarts[size_t(i - 1)];
    }
    const auto characterEnd = [&](int offset) {
        int end = offset + 1;
        while (end < length && characterStarts[size_t(end)] != end)
            ++end;
        return end;
    };
    for (const QAccessible::TextBoundaryType kind : kinds) {
        auto fault = [&](int offset, const QString &what, Span span) {
            faults << QStringLiteral("[%1] kind %2 offset %3: %4 (%5-%6)")
                          .arg(text)
                          .arg(int(kind))
                          .arg(offset)
                          .arg(what)
                          .arg(span.start)
                          .arg(span.end);
        };
        for (int offset = -3; offset <= length + 3; ++offset) {
            const Span at = BoundedText::span(text, offset, kind, Side::At, lines);
            const Span before = BoundedText::span(text, offset, kind, Side::Before, lines);
            const Span after = BoundedText::span(text, offset, kind, Side::After, lines);
            for (const Span span : { at, before, after }) {
                if (!(0 <= span.start && span.start <= span.end && span.end <= length))
                    fault(offset, QStringLiteral("outside the text"), span);
                for (const int edge : { span.start, span.end }) {
                    if (edge > 0 && edge < length && text.at(edge).isLowSurrogate())
                        fault(offset, QStringLiteral("splits a surrogate pair"), span);
                }
            }
            if (offset < 0 || offset > length || length == 0) {
                if (at.start != at.end)
                    fault(offset, QStringLiteral("text outside the text"), at);
                continue;
            }
            if (offset < length && !(at.start <= offset && offset < at.end))
                fault(offset, QStringLiteral("does not hold the offset"), at);
            if (offset == length) {
                const bool rightEnd = kind == QAccessible::CharBoundary
                    ? at.start == length && at.end == length
                    : at.start < length && at.end == length;
                if (!rightEnd)
                    fault(offset, QStringLiteral("not the last piece at the end"), at);
            }
            // Every offset in a piece gives that piece.
            for (int inside = at.start; inside < at.end; ++inside) {
                const Span again = BoundedText::span(text, inside, kind, Side::At, lines);
                if (again.start != at.start || again.end != at.end) {
                    fault(inside, QStringLiteral("another piece inside the piece at %1").arg(offset), again);
                    break;
                }
            }
            if (at.start > 0 ? before.end != at.start || before.start >= before.end
                             : before.start != before.end)
                fault(offset, QStringLiteral("the piece before does not end where this one starts"), before);
            if (at.end < length ? after.start != at.end || after.start >= after.end
                                : after.start != after.end)
                fault(offset, QStringLiteral("the piece after does not start where this one ends"), after);
            // No piece but the whole text runs across a line the widget
            // begins (unless it begins inside a surrogate pair, which
            // nothing may split); a line or paragraph ends at the next one.
            const auto inPair = [&](int position) {
                return text.at(position).isLowSurrogate() && text.at(position - 1).isHighSurrogate();
            };
            std::vector<int> begun;
            for (const int start : lines.starts) {
                if (start > 0 && start < length && !inPair(start))
                    begun.push_back(start);
            }
            if (kind != QAccessible::NoBoundary) {
                for (const int start : begun) {
                    if (at.start < start && start < at.end) {
                        fault(offset, QStringLiteral("runs across the line beginning at %1").arg(start), at);
                        break;
                    }
                }
            }
            if (kind == QAccessible::ParagraphBoundary || (kind == QAccessible::LineBoundary && lines.wraps.empty())) {
                const auto next = std::upper_bound(begun.begin(), begun.end(), at.start);
                const int lineEnd = next == begun.end() ? length : *next;
                if (at.end != lineEnd)
                    fault(offset, QStringLiteral("ends before the widget's line does at %1").arg(lineEnd), at);
            }
            if (kind == QAccessible::NoBoundary && (at.start != 0 || at.end != length))
                fault(offset, QStringLiteral("not the whole text"), at);
            if (kind == QAccessible::CharBoundary && offset < length && checkCharacters
                && !(at.start == characterStarts[size_t(offset)] && at.end == characterEnd(offset)))
                fault(offset, QStringLiteral("not the character the caret steps over"), at);
        }
        // The pieces tile the text, one after another, in at most one step a unit.
        int steps = 0;
        for (int at = 0; at < length && steps <= length; ++steps)
            at = BoundedText::span(text, at, kind, Side::At, lines).end;
        if (steps > length)
            fault(0, QStringLiteral("the pieces do not reach the end"), {});
    }
    return faults;
}

struct Piece
{
    const char *label;
    const char *text;
    QAccessible::TextBoundaryType kind;
    int offset;
    Side side;
    const char *expected;
    // Read as Scintilla moves its caret: a code point at a time.
    bool codePoints = false;
};

const Piece pieces[] = {
    { "the first word and its space", "Untitled Skill", QAccessible::WordBoundary, 0, Side::At, "Untitled " },
    { "the word at the end is the last", "Untitled Skill", QAccessible::WordBoundary, 14, Side::At, "Skill" },
    { "the line at the end is the whole field", "Untitled Skill", QAccessible::LineBoundary, 14, Side::At,
        "Untitled Skill" },
    { "the line at the start is the whole field", "Untitled Skill", QAccessible::LineBoundary, 0, Side::At,
        "Untitled Skill" },
    { "no character at the end", "Untitled Skill", QAccessible::CharBoundary, 14, Side::At, "" },
    { "the last character before the end", "Untitled Skill", QAccessible::CharBoundary, 14, Side::Before,
        "l" },
    { "the word before the last", "Untitled Skill", QAccessible::WordBoundary, 12, Side::Before,
        "Untitled " },
    { "spaces only are one piece", "    ", QAccessible::WordBoundary, 0, Side::At, "    " },
    { "marks only are one piece", "...,;!?", QAccessible::WordBoundary, 3, Side::At, "...,;!?" },
    { "an emoji is one character", "a\xF0\x9F\x99\x82z", QAccessible::CharBoundary, 1, Side::At,
        "\xF0\x9F\x99\x82" },
    { "a letter with its mark is one character", "e\xCC\x81t", QAccessible::CharBoundary, 0, Side::At,
        "e\xCC\x81" },
    { "a line with its line feed", "one\ntwo\n\nfour", QAccessible::LineBoundary, 5, Side::At, "two\n" },
    { "the empty line", "one\ntwo\n\nfour", QAccessible::LineBoundary, 8, Side::At, "\n" },
    { "the line after", "one\ntwo\n\nfour", QAccessible::LineBoundary, 1, Side::After, "two\n" },
    { "a sentence", "First one. Second one!", QAccessible::SentenceBoundary, 13, Side::At, "Second one!" },
    { "nothing past the end", "abc", QAccessible::WordBoundary, 9, Side::At, "" },
    { "nothing in an empty text", "", QAccessible::LineBoundary, 0, Side::At, "" },
    // Lines where Scintilla ends them, not where a character might.
    { "a line ended by CR alone", "Old Mac notes\rline two\rline three", QAccessible::LineBoundary, 16, Side::At,
        "line two\r" },
    { "the line after a CR line", "#!/bin/sh\recho one\recho two\r", QAccessible::LineBoundary, 0, Side::After,
        "echo one\r" },
    { "CRLF ends one line", "one\r\ntwo", QAccessible::LineBoundary, 0, Side::At, "one\r\n" },
    { "LF then CR: an empty line between", "alpha\n\rbeta", QAccessible::LineBoundary, 6, Side::At, "\r" },
    { "U+2028 inside a line", "sep one\xE2\x80\xA8sep two\nlast", QAccessible::LineBoundary, 9, Side::At,
        "sep one\xE2\x80\xA8sep two\n" },
    { "U+2029 inside a line", "para one\xE2\x80\xA9para two\nend", QAccessible::LineBoundary, 0, Side::At,
        "para one\xE2\x80\xA9para two\n" },
    { "the word before a line's first", "one\rtwo", QAccessible::WordBoundary, 4, Side::Before, "one\r" },
    { "the character before a line", "ab\r\ncd", QAccessible::CharBoundary, 4, Side::Before, "\r\n" },
    { "the sentence after a CR", "Go now.\rThen stop.", QAccessible::SentenceBoundary, 0, Side::After,
        "Then stop." },
    // Characters as the widget's caret steps over them: Qt's widgets over a
    // whole grapheme, Scintilla over a code point (its caret stops between
    // a letter and its mark, and the mark is then the character there).
    { "a mark alone where the caret stops before it", "e\xCC\x81t", QAccessible::CharBoundary, 1, Side::At,
        "\xCC\x81", true },
    { "the letter without its mark", "e\xCC\x81t", QAccessible::CharBoundary, 0, Side::At, "e", true },
    { "the mark before the next letter", "e\xCC\x81t", QAccessible::CharBoundary, 2, Side::Before, "\xCC\x81",
        true },
    { "half a flag where the caret stops in it", "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", QAccessible::CharBoundary, 2,
        Side::At, "\xF0\x9F\x87\xA7", true },
    { "CRLF is one step", "ab\r\ncd", QAccessible::CharBoundary, 3, Side::At, "\r\n", true },
    { "a jamo of a syllable", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", QAccessible::CharBoundary, 1, Side::At,
        "\xE1\x85\xA1", true },
    { "a whole syllable of jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", QAccessible::CharBoundary, 1, Side::At,
        "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB" },
    { "a whole family joined by ZWJ", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", QAccessible::CharBoundary, 2,
        Side::At, "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" },
    { "the joiner alone", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", QAccessible::CharBoundary, 2,
        Side::At, "\xE2\x80\x8D", true },
};

void PrintTo(const Piece &piece, std::ostream *out)
{
    *out << piece.label;
}

class ReadableWidgetsBoundedTextTest : public ::testing::TestWithParam<Piece>
{
};

TEST_P(ReadableWidgetsBoundedTextTest, ThePieceIsTheOneAReaderExpects)
{
    const Piece &piece = GetParam();
    const QString text = QString::fromUtf8(piece.text);
    BoundedText::Lines lines = scintillaLines(text);
    lines.codePoints = piece.codePoints;
    const Span span = BoundedText::span(text, piece.offset, piece.kind, piece.side, lines);
    EXPECT_EQ(text.mid(span.start, span.end - span.start).toStdString(), piece.expected)
        << span.start << "-" << span.end;
    EXPECT_TRUE(faultsOf(text, lines).isEmpty()) << faultsOf(text, lines).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pieces, ReadableWidgetsBoundedTextTest, ::testing::ValuesIn(pieces),
    [](const ::testing::TestParamInfo<Piece> &info) {
        std::string name;
        for (const char *c = info.param.label; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Texts made at random of up to `most` of `parts` each, a new one per call.
class GeneratedTexts
{
public:
    GeneratedTexts(QStringList parts, int most)
        : m_parts(std::move(parts))
        , m_most(most)
    {
    }

    QString next()
    {
        QString text;
        const int count = int(m_random.bounded(m_most + 1));
        for (int i = 0; i < count; ++i)
            text += m_parts.at(int(m_random.bounded(int(m_parts.size()))));
        return text;
    }

    QRandomGenerator &random() { return m_random; }

private:
    QStringList m_parts;
    int m_most;
    QRandomGenerator m_random { 75 };
};

const QStringList hardParts { QStringLiteral("a"), QStringLiteral("Zw"), QStringLiteral(" "), QStringLiteral("  "),
    QStringLiteral("."), QStringLiteral("!?"), QStringLiteral(","), QStringLiteral("\n"), QString(QChar::LineSeparator),
    QString(QChar::ParagraphSeparator), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\t"),
    QString::fromUtf8("\xF0\x9F\x99\x82"), QString::fromUtf8("\xF0\x9D\x84\x9E"), QString::fromUtf8("e\xCC\x81"),
    QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"), QStringLiteral("'"),
    QStringLiteral("-"), QString::fromUtf8("\xE2\x80\x94"), QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"),
    QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"),
    QString::fromUtf8("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), QString::fromUtf8("n\xCC\x83\xCC\x83") };

TEST(ReadableWidgetsBoundedTextGenerated, TextsMadeOfHardPiecesAreAnsweredWholeAndAlike)
{
    GeneratedTexts texts(hardParts, 8);
    QStringList faults;
    for (int round = 0; round < 1500 && faults.size() < 20; ++round) {
        const QString text = texts.next();
        // Scintilla's line ends, read by graphemes and by code points, and
        // line starts anywhere at all (inside a pair or a CRLF too), with
        // wraps: whatever a widget says, the pieces still tile the text and
        // keep to its lines.
        BoundedText::Lines lines = scintillaLines(text);
        faults << faultsOf(text, lines);
        lines.codePoints = true;
        faults << faultsOf(text, lines);
        BoundedText::Lines anywhere;
        for (int i = 1; i < text.size(); ++i) {
            if (texts.random().bounded(3) == 0)
                anywhere.starts.push_back(i);
            else if (texts.random().bounded(5) == 0)
                anywhere.wraps.push_back(i);
        }
        faults << faultsOf(text, anywhere);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join('\n').toStdString();
}

// Long lines are read in stretches: here stretches of 16 positions, so that
// lines of a few hundred cross many of them. The pieces must be the same
// as if each line were read whole: tiling it, alike at every offset of a
// piece, and each character the one the caret steps over.
TEST(ReadableWidgetsBoundedTextGenerated, ALongLineReadInStretchesIsReadAsIfWhole)
{
    QStringList parts = hardParts;
    parts.removeIf([](const QString &part) {
        return part == QStringLiteral("\n") || part == QStringLiteral("\r") || part == QStringLiteral("\r\n");
    });
    GeneratedTexts texts(parts, 160);
    QStringList faults;
    for (int round = 0; round < 60 && faults.size() < 20; ++round) {
        const QString text = texts.next() + QStringLiteral("\n") + texts.next();
        for (const bool codePoints : { false, true }) {
            BoundedText::Lines lines = scintillaLines(text);
            lines.stretch = 16;
            lines.codePoints = codePoints;
            faults << faultsOf(text, lines);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join('\n').toStdString();
}

// Places in characters, as a reader counts them, and in UTF-16, as Qt
// does: the same place both ways, for every place of texts made at random
// from pieces of one and two units (and past both ends).
TEST(ReadableWidgetsBoundedTextGenerated, CharactersAndUnitsNameTheSamePlaces)
{
    const QString rocket = QString::fromUtf8("\xF0\x9F\x9A\x80");
    const QString name = QStringLiteral("Deploy ") + rocket + rocket + QStringLiteral(" helper");
    // Units, characters: the end, within, after the emoji and past the end.
    const std::pair<int, int> places[] = { { 18, 16 }, { 9, 8 }, { 20, 18 } };
    for (const auto &[units, characters] : places) {
        EXPECT_EQ(BoundedText::characters(name, units), characters) << units;
        EXPECT_EQ(BoundedText::units(name, characters), units) << characters;
    }
    GeneratedTexts texts({ QStringLiteral("a"), QStringLiteral(" "), rocket,
                             QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"), QString::fromUtf8("e\xCC\x81"),
                             QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), QStringLiteral("\n") },
        8);
    QStringList faults;
    for (int round = 0; round < 500 && faults.size() < 20; ++round) {
        const QString text = texts.next();
        const int characters = int(text.toUcs4().size());
        if (BoundedText::characters(text, int(text.size())) != characters)
            faults << QStringLiteral("[%1]: not %2 characters").arg(text).arg(characters);
        for (int at = 0; at <= characters + 2; ++at) {
            const int units = BoundedText::units(text, at);
            if (BoundedText::characters(text, units) != at
                || (at <= characters && QString(text.left(units)).toUcs4().size() != at))
                faults << QStringLiteral("[%1]: character %2 is not unit %3").arg(text).arg(at).arg(units);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join('\n').toStdString();
}

// Lines as the editor lays them out: a line also begins where the layout
// wraps a paragraph, and the pieces either side of it are lines too.
TEST(ReadableWidgetsBoundedText, AWrappedParagraphIsLinesWhereItWraps)
{
    const QString text = QStringLiteral("aaa bbb ccc\nddd");
    BoundedText::Lines lines;
    lines.starts = { 12 };
    lines.wraps = { 4, 8 };
    struct Asked
    {
        int offset;
        Side side;
        QAccessible::TextBoundaryType kind;
        const char *expected;
    };
    const Asked asked[] = {
        { 5, Side::At, QAccessible::LineBoundary, "bbb " },
        { 5, Side::Before, QAccessible::LineBoundary, "aaa " },
        { 5, Side::After, QAccessible::LineBoundary, "ccc\n" },
        { 9, Side::After, QAccessible::LineBoundary, "ddd" },
        { 12, Side::Before, QAccessible::LineBoundary, "ccc\n" },
        // A paragraph is still a paragraph.
        { 5, Side::At, QAccessible::ParagraphBoundary, "aaa bbb ccc\n" },
    };
    for (const Asked &each : asked) {
        const Span found = BoundedText::span(text, each.offset, each.kind, each.side, lines);
        EXPECT_EQ(text.mid(found.start, found.end - found.start).toStdString(), each.expected)
            << each.offset << " side " << int(each.side) << " kind " << int(each.kind);
    }
}

} // namespace
