#pragma once

#include <QAccessible>
#include <QString>

// Where a character, word, sentence or line of a text begins and ends, as a
// screen reader asks for it. Qt's own answer walks a boundary finder that
// never stops at the end of a text, or in text without a word in it: the
// application froze at 100 % CPU on "the word at the end of this field".
// Here every answer is worked out from the boundaries found once, in one pass
// that cannot run past the text, and every offset has one.
namespace BoundedText {

struct Span
{
    int start = 0;
    int end = 0;
};

enum class Side { Before, At, After };

// The piece of `text` of that kind before, at or after `offset` (UTF-16
// positions, as Qt counts). Pieces cover the text without gaps: characters
// are whole graphemes (a surrogate pair or a letter with its marks is one);
// a word runs from its start to the next word's start; a line or paragraph
// runs to and with its line feed; no boundary is the whole text. At the end
// of the text the piece "at" it is the last one (an empty one for a
// character); before the start, past the end or in an empty text the answer
// is empty, at 0 or at the end.
Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side);

} // namespace BoundedText

// A text interface whose boundary answers (textBefore/At/AfterOffset) and
// attribute runs come from BoundedText over text(0, characterCount()): one
// run of no attributes over the whole text, so a reader that reads a line
// run by run reads all of it (an empty run at each offset made Orca drop a
// field's last character). -1 stands for the end and -2 for the caret, as
// in Qt.
class BoundedTextInterface : public QAccessibleTextInterface
{
public:
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QString piece(int offset, QAccessible::TextBoundaryType boundaryType, BoundedText::Side side,
        int *startOffset, int *endOffset) const;
};
