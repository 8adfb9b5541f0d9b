#pragma once

#include <QRect>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class QAccessibleInterface;

// The ranges a screen reader asks the extents of, seen on the accessibility
// bus before Qt's bridge answers them. The bridge works a range's extents out
// as the union of each of its characters' places, one question per
// character: Orca asks a whole line's for every flat-review key, and on a
// line of 300,000 characters the answer came after Orca had stopped waiting.
// Knowing the range, a text interface answers its first character's question
// with the whole range's place, found from its lines, and the rest at once.
namespace RangeQuestions {

// Starts watching the bus's incoming calls; once per process, from the main
// thread.
void watch();

// How many events the main thread has delivered, asked from it: a range's
// rest is answered at once only while no event came between two of its
// characters (one call is being answered). Nothing when not counted.
std::optional<quint64> eventsSoFar();

// Whether the bridge is about to ask `reader`'s places from `start` on for a
// range's extents: the range's last character (AT-SPI characters, -1 the end),
// taken from the call being answered, and only by its first character asked.
// Nothing when that call was not this range's.
std::optional<int> rangeFrom(QAccessibleInterface *reader, int start);

// A stretch of a paragraph's UTF-16 positions, [start, end).
struct Stretch
{
    int start = 0;
    int end = 0;
};

// Where `paragraph`, laid out left to right, holds characters that may be
// drawn out of their order: right-to-left letters, Arabic digits, numbers
// after them, and what lies between such characters and takes their
// direction; ascending and apart. Every character outside them is surely
// drawn at the paragraph's own level, so a stretch of them is drawn in
// order, left to right. All of it when it holds a mark that embeds,
// overrides or isolates a direction (not worked out here).
std::vector<Stretch> unordered(QStringView paragraph);

// How a widget tells the places of one screen line's characters.
struct Places
{
    // The place of the character that begins at `at`.
    std::function<QRect(int at)> character;
    // From the caret's place at `from` to the caret's at `to`, both on
    // the line and inside a stretch drawn in order.
    std::function<QRect(int from, int to)> between;
    // A place holding every character of the line: the answer for what is
    // not asked once the budget is spent.
    std::function<QRect()> whole;
};

// The union of the places of the characters over [start, end) of one
// screen line of `paragraph` (positions in it), equal to each character's
// place united: a stretch drawn in order from its ends and the caret's
// places between them (its first and last character may touch a run drawn
// the other way, where the caret's place is the other run's); a character
// of `unorderedStretches` by itself. Once the answer has read `readLimit`
// positions in all (BoundedText::unitsRead()), the line's whole place
// stands for the rest, so an answer's cost stays bounded however many runs
// the line holds.
QRect unitedByDirection(QStringView paragraph, int start, int end, const std::vector<Stretch> &unorderedStretches,
    const Places &places, qint64 readLimit);

// Positions one range's answer reads asking places, at most (and a few
// past it, for the last stretch asked).
constexpr qint64 rangeBudget = 8 * 1024;

} // namespace RangeQuestions
