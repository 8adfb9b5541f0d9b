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
std::vector<int> starts(const QString &text, QAccessible::TextBoundaryType kind, const std::vector<int> &wraps)
{
    const int length = int(text.size());
    std::vector<int> found { 0 };
    auto add = [&](int position) {
        if (position > found.back() && position < length)
            found.push_back(position);
    };
    switch (kind) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
        std::vector<int> wrapped;
        if (kind == QAccessible::LineBoundary) {
            wrapped = wraps;
            std::sort(wrapped.begin(), wrapped.end());
        }
        auto wrap = wrapped.cbegin();
        for (int i = 0; i < length; ++i) {
            for (; wrap != wrapped.cend() && *wrap <= i; ++wrap)
                add(*wrap);
            if (endsALine(text.at(i)))
                add(i + 1);
        }
        break;
    }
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

Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side,
    const std::vector<int> &wraps)
{
    const int length = int(text.size());
    if (length == 0 || offset < 0)
        return {};
    if (offset > length)
        return { length, length };
    const std::vector<int> bounds = starts(text, kind, wraps);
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

int characters(const QString &text, int units)
{
    const int length = int(text.size());
    if (units <= 0)
        return units;
    int counted = 0;
    const int upTo = std::min(units, length);
    for (int i = 0; i < upTo; ++i) {
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++counted;
    }
    return units > length ? counted + (units - length) : counted;
}

int units(const QString &text, int characters)
{
    const int length = int(text.size());
    if (characters <= 0)
        return characters;
    int i = 0;
    for (int counted = 0; i < length && counted < characters; ++counted) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
    }
    if (i < length)
        return i;
    return length + std::max(0, characters - BoundedText::characters(text, length));
}

} // namespace BoundedText

int BoundedTextInterface::unitsOf(const QString &all, int offset)
{
    return offset == -1 ? int(all.size()) : BoundedText::units(all, offset);
}

QString BoundedTextInterface::piece(int offset, QAccessible::TextBoundaryType boundaryType,
    BoundedText::Side side, int *startOffset, int *endOffset) const
{
    const QString all = unitText();
    int at = offset;
    if (offset == -1)
        at = int(all.size());
    else if (offset == -2)
        at = unitCursor();
    else
        at = BoundedText::units(all, offset);
    const std::vector<int> wraps
        = boundaryType == QAccessible::LineBoundary ? unitWraps(std::clamp(at, 0, int(all.size()))) : std::vector<int>();
    const BoundedText::Span found = BoundedText::span(all, at, boundaryType, side, wraps);
    *startOffset = BoundedText::characters(all, found.start);
    *endOffset = BoundedText::characters(all, found.end);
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

QString BoundedTextInterface::attributes(int offset, int *startOffset, int *endOffset) const
{
    const QString all = unitText();
    int start = 0;
    int end = int(all.size());
    const QString said = unitAttributes(unitsOf(all, offset), &start, &end);
    *startOffset = BoundedText::characters(all, start);
    *endOffset = BoundedText::characters(all, end);
    return said;
}

QString BoundedTextInterface::unitAttributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = int(unitText().size());
    return {};
}

void BoundedTextInterface::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void BoundedTextInterface::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    int start = 0;
    int end = 0;
    unitSelection(selectionIndex, &start, &end);
    const QString all = unitText();
    *startOffset = BoundedText::characters(all, start);
    *endOffset = BoundedText::characters(all, end);
}

int BoundedTextInterface::selectionCount() const
{
    return unitSelectionCount();
}

void BoundedTextInterface::removeSelection(int selectionIndex)
{
    removeUnitSelection(selectionIndex);
}

void BoundedTextInterface::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const QString all = unitText();
    const int length = int(all.size());
    setUnitSelection(selectionIndex, std::clamp(unitsOf(all, startOffset), 0, length),
        std::clamp(unitsOf(all, endOffset), 0, length));
}

int BoundedTextInterface::cursorPosition() const
{
    return BoundedText::characters(unitText(), unitCursor());
}

void BoundedTextInterface::setCursorPosition(int position)
{
    const QString all = unitText();
    setUnitCursor(std::clamp(unitsOf(all, position), 0, int(all.size())));
}

QString BoundedTextInterface::text(int startOffset, int endOffset) const
{
    const QString all = unitText();
    const int length = int(all.size());
    int end = endOffset < 0 ? length : std::min(length, BoundedText::units(all, endOffset));
    int start = std::clamp(BoundedText::units(all, startOffset), 0, end);
    return all.mid(start, end - start);
}

int BoundedTextInterface::characterCount() const
{
    const QString all = unitText();
    return BoundedText::characters(all, int(all.size()));
}

QRect BoundedTextInterface::characterRect(int offset) const
{
    const QString all = unitText();
    const int start = BoundedText::units(all, offset);
    if (start < 0 || start >= all.size())
        return {};
    return unitCharacterRect(start, BoundedText::units(all, offset + 1));
}

int BoundedTextInterface::offsetAtPoint(const QPoint &point) const
{
    const int at = unitOffsetAtPoint(point);
    return at < 0 ? at : BoundedText::characters(unitText(), at);
}

void BoundedTextInterface::scrollToSubstring(int startIndex, int endIndex)
{
    const QString all = unitText();
    const int length = int(all.size());
    unitScrollTo(std::clamp(unitsOf(all, startIndex), 0, length), std::clamp(unitsOf(all, endIndex), 0, length));
}

namespace {

QAccessible::UpdateHandler passedTo = nullptr;

// Hands `event` on as Qt would have: through whoever handled it before.
void handOn(QAccessibleEvent *event)
{
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// A widget says where its text changed in UTF-16 positions; the bridge hands
// that on as is. The text before the change is the same before and after
// it, so the place in characters can be counted in the text as it is now.
void changesInCharacters(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved
        && type != QAccessible::TextUpdated) {
        handOn(event);
        return;
    }
    QAccessibleInterface *iface = event->accessibleInterface();
    auto *read = iface ? dynamic_cast<BoundedTextInterface *>(iface->textInterface()) : nullptr;
    if (!read) {
        handOn(event);
        return;
    }
    const QString all = read->text(0, -1);
    auto *change = static_cast<QAccessibleTextCursorEvent *>(event);
    int position = 0;
    if (type == QAccessible::TextInserted)
        position = static_cast<QAccessibleTextInsertEvent *>(event)->changePosition();
    else if (type == QAccessible::TextRemoved)
        position = static_cast<QAccessibleTextRemoveEvent *>(event)->changePosition();
    else
        position = static_cast<QAccessibleTextUpdateEvent *>(event)->changePosition();
    const int atCharacter = read->changesToldInCharacters() ? position : BoundedText::characters(all, position);
    const int caret = read->cursorPosition();
    if (atCharacter == position && caret == change->cursorPosition()) {
        handOn(event);
        return;
    }
    if (type == QAccessible::TextInserted) {
        QAccessibleTextInsertEvent told(
            iface, atCharacter, static_cast<QAccessibleTextInsertEvent *>(event)->textInserted());
        told.setCursorPosition(caret);
        handOn(&told);
    } else if (type == QAccessible::TextRemoved) {
        QAccessibleTextRemoveEvent told(
            iface, atCharacter, static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved());
        told.setCursorPosition(caret);
        handOn(&told);
    } else {
        auto *replaced = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent told(iface, atCharacter, replaced->textRemoved(), replaced->textInserted());
        told.setCursorPosition(caret);
        handOn(&told);
    }
}

} // namespace

void BoundedTextInterface::convertEvents()
{
    static const bool installed = [] {
        passedTo = QAccessible::installUpdateHandler(&changesInCharacters);
        return true;
    }();
    Q_UNUSED(installed);
}
