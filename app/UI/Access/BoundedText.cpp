#include "UI/Access/BoundedText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

bool endsALine(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Every place a piece of that kind begins, in order, from 0 to the end of
// the text both included. The finder is asked at most once per position and
// only ever forwards: nothing it answers can keep the walk going.
std::vector<int> starts(const QString &text, QAccessible::TextBoundaryType kind)
{
    const int length = int(text.size());
    std::vector<int> found { 0 };
    auto add = [&](int position) {
        if (position > found.back() && position < length)
            found.push_back(position);
    };
    switch (kind) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        for (int i = 0; i < length; ++i) {
            if (endsALine(text.at(i)))
                add(i + 1);
        }
        break;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto type = kind == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
            : kind == QAccessible::WordBoundary             ? QTextBoundaryFinder::Word
                                                            : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(type, text);
        if (!finder.isValid())
            break;
        finder.toStart();
        for (int step = 0; step < length; ++step) {
            const int position = int(finder.toNextBoundary());
            if (position <= found.back() || position >= length)
                break;
            // A word begins where a word starts: the space and marks after
            // it belong to it, as a reader moving word by word expects.
            if (type != QTextBoundaryFinder::Word
                || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                add(position);
        }
        break;
    }
    default:
        break;
    }
    // A piece never ends inside a surrogate pair.
    found.erase(std::remove_if(found.begin() + 1, found.end(),
                    [&](int position) { return text.at(position).isLowSurrogate(); }),
        found.end());
    if (length > 0)
        found.push_back(length);
    return found;
}

} // namespace

namespace BoundedText {

Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side)
{
    const int length = int(text.size());
    if (length == 0 || offset < 0)
        return {};
    if (offset > length)
        return { length, length };
    const std::vector<int> bounds = starts(text, kind);
    // bounds holds 0 and the end at least; the piece at the end is the last
    // one, save a character, which is nothing there.
    Span at;
    if (offset == length) {
        at = kind == QAccessible::CharBoundary ? Span { length, length }
                                               : Span { bounds[bounds.size() - 2], length };
    } else {
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), offset);
        at = { *(next - 1), *next };
    }
    switch (side) {
    case Side::At:
        return at;
    case Side::Before: {
        if (at.start == 0)
            return {};
        const auto here = std::lower_bound(bounds.begin(), bounds.end(), at.start);
        return { *(here - 1), at.start };
    }
    case Side::After: {
        if (at.end >= length)
            return { length, length };
        const auto here = std::lower_bound(bounds.begin(), bounds.end(), at.end);
        return { at.end, *(here + 1) };
    }
    }
    return at;
}

} // namespace BoundedText

QString BoundedTextInterface::piece(int offset, QAccessible::TextBoundaryType boundaryType,
    BoundedText::Side side, int *startOffset, int *endOffset) const
{
    const QString all = text(0, characterCount());
    if (offset == -1)
        offset = int(all.size());
    else if (offset == -2)
        offset = cursorPosition();
    const BoundedText::Span found = BoundedText::span(all, offset, boundaryType, side);
    *startOffset = found.start;
    *endOffset = found.end;
    return all.mid(found.start, found.end - found.start);
}

QString BoundedTextInterface::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::Before, startOffset, endOffset);
}

QString BoundedTextInterface::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::After, startOffset, endOffset);
}

QString BoundedTextInterface::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::At, startOffset, endOffset);
}

QString BoundedTextInterface::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
