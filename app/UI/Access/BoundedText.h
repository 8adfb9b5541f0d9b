#pragma once

#include <QAccessible>
#include <QString>

#include <vector>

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
// a word runs from its start to the next word's start; a paragraph runs to
// and with its line feed, and so does a line, which also begins at each of
// `wraps` (where the editor's layout starts a screen line inside a
// paragraph); no boundary is the whole text. At the end of the text the
// piece "at" it is the last one (an empty one for a character); before the
// start, past the end or in an empty text the answer is empty, at 0 or at
// the end.
Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side,
    const std::vector<int> &wraps = {});

// Characters (code points, as AT-SPI counts offsets) before UTF-16 position
// `units` of `text`, and back. A position inside a surrogate pair counts its
// character; positions past the end stay as far past it.
int characters(const QString &text, int units);
int units(const QString &text, int characters);

} // namespace BoundedText

// A text interface that answers in characters, as AT-SPI counts them (Qt's
// bridge hands on whatever offsets it is given; in UTF-16 every offset after
// an emoji was one off, and Orca cut a character from the line for each).
// The widget's side is written in UTF-16 positions, as Qt counts them, and
// converted here, at the edge, in one place. Boundary answers come from
// BoundedText over the whole text; attribute runs, unless the widget says
// otherwise, are one run of no attributes over the whole text, so a reader
// that reads a line run by run reads all of it (an empty run at each offset
// made Orca drop a field's last character). -1 stands for the end and -2
// for the caret, as in Qt.
class BoundedTextInterface : public QAccessibleTextInterface
{
public:
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const final;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const final;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const final;
    QString attributes(int offset, int *startOffset, int *endOffset) const final;

    void addSelection(int startOffset, int endOffset) final;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const final;
    int selectionCount() const final;
    void removeSelection(int selectionIndex) final;
    void setSelection(int selectionIndex, int startOffset, int endOffset) final;
    int cursorPosition() const final;
    void setCursorPosition(int position) final;
    QString text(int startOffset, int endOffset) const final;
    int characterCount() const final;
    QRect characterRect(int offset) const final;
    int offsetAtPoint(const QPoint &point) const final;
    void scrollToSubstring(int startIndex, int endIndex) final;

    // Makes the text events Qt's widgets send (inserted, removed, replaced)
    // carry their place in characters too, for every text read here.
    static void convertEvents();

    // Whether the widget tells its text changes with their place in
    // characters already (nothing to convert).
    virtual bool changesToldInCharacters() const { return false; }

protected:
    // The whole text, and everything below, in UTF-16 positions.
    virtual QString unitText() const = 0;
    virtual int unitCursor() const = 0;
    virtual void setUnitCursor(int) { }
    virtual int unitSelectionCount() const { return 0; }
    virtual void unitSelection(int, int *start, int *end) const { *start = *end = 0; }
    virtual void setUnitSelection(int, int, int) { }
    virtual void removeUnitSelection(int) { }
    // The place on screen of the character over [start, end).
    virtual QRect unitCharacterRect(int start, int end) const = 0;
    virtual int unitOffsetAtPoint(const QPoint &point) const = 0;
    virtual void unitScrollTo(int, int) { }
    virtual QString unitAttributes(int offset, int *startOffset, int *endOffset) const;
    // Where the layout starts a screen line inside a paragraph, at least
    // for the paragraph holding `offset` and those either side of it.
    virtual std::vector<int> unitWraps(int) const { return {}; }

    // `offset` in characters of `all` as a UTF-16 position, -1 the end.
    static int unitsOf(const QString &all, int offset);

private:
    QString piece(int offset, QAccessible::TextBoundaryType boundaryType, BoundedText::Side side,
        int *startOffset, int *endOffset) const;
};
