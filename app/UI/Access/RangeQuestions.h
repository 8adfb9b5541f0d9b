#pragma once

#include <QtGlobal>

#include <optional>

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

} // namespace RangeQuestions
