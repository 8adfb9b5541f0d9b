#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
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

// Where the widget reading the text begins a line, in UTF-16 positions, each
// list ascending. `starts`: where a line begins after a line end as the widget
// itself draws one (Scintilla ends a line at CR, LF or CRLF; a Qt text
// document at the end of a paragraph; a one-line field never); `wraps`:
// where its layout begins a screen line inside one, at least near the offset
// asked. Positions outside the text are passed over.
struct Lines
{
    std::vector<int> starts;
    std::vector<int> wraps;
    // How the widget moves its caret one character: over a whole grapheme
    // (Qt's fields and editors) or over one code point, a line end (CRLF)
    // whole (Scintilla, whose caret stops between a letter and its marks).
    bool codePoints = false;
    // Characters, words and sentences of a line longer than twice this are
    // found in pieces of about this many positions, each begun where one of
    // them begins near it: an answer reads a bounded stretch of the text
    // however long its line (a line of 300,000 characters was read whole
    // for each of its characters).
    int stretch = 2048;
};

// The piece of `text` of that kind before, at or after `offset` (UTF-16
// positions, as Qt counts). Pieces cover the text without gaps: characters
// are what the widget's caret steps over (see Lines::codePoints), never half
// a surrogate pair;
// a word runs from its start to the next word's start; a paragraph runs from
// one of `lines.starts` to the next, its line end included; a line too, and
// also begins at each of `lines.wraps`; no piece runs across a line start
// and no boundary is the whole text. Only the widget's line holding the
// offset (and the one either side) is read, and of a long line only the
// stretch near the offset, so an answer's cost is bounded, whatever the
// text's length. At the end of the text the piece "at" it
// is the last one (an empty one for a character); before the start, past
// the end or in an empty text the answer is empty, at 0 or at the end.
Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side,
    const Lines &lines = {});

// UTF-16 positions read so far by the answers and conversions of this
// process, all kinds together: what an answer costs, counted, for tests and
// benchmarks that hold it to a bound.
qint64 unitsRead();
void countRead(qint64 units);

// Characters (code points, as AT-SPI counts offsets) before UTF-16 position
// `units` of `text`, and back. A position inside a surrogate pair counts its
// character; positions past the end stay as far past it.
int characters(const QString &text, int units);
int units(const QString &text, int characters);

// The character (code point) that begins at UTF-16 position `at` of
// `text`, a lone surrogate as itself; `next` where the one after begins.
char32_t codePointAt(QStringView text, qsizetype at, qsizetype *next);

// Whether a character of `direction` embeds, overrides or isolates a
// direction, or ends such a mark: what follows it is not worked out here.
bool setsDirection(QChar::Direction direction);

// Whether every character of `text` is drawn left to right, one after
// another, in a paragraph laid out left to right: no right-to-left letter or
// number and no mark that embeds, overrides or isolates a direction. Only
// then do a line's characters lie between its first and last character's.
bool onlyLeftToRight(QStringView text);

} // namespace BoundedText

// A text interface that answers in characters, as AT-SPI counts them (Qt's
// bridge hands on whatever offsets it is given; in UTF-16 every offset after
// an emoji was one off, and Orca cut a character from the line for each).
// The widget's side is written in UTF-16 positions, as Qt counts them, and
// converted here, at the edge, in one place. Boundary answers come from
// BoundedText, with lines where the widget says its lines end; attribute
// runs, unless the widget says otherwise, are one run of no attributes over
// the whole text, so a reader that reads a line run by run reads all of it
// (an empty run at each offset made Orca drop a field's last character). -1
// stands for the end and -2 for the caret, as in Qt.
//
// The text, its line starts and a table from characters to UTF-16 positions
// are read once and kept until the widget's text changes (textVersion(), and
// every text change event passing through convertEvents()): a reader's
// flat review asks hundreds of questions, and reading a long text for each
// kept the application from answering for seconds.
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

    // The union of the places of characters `startOffset` to `lastOffset`,
    // both included (-1 the end), as the bridge's range extents: from the
    // widget's lines, at a cost that does not grow with the lines' length.
    QRect rangeExtents(int startOffset, int lastOffset) const;

    // Makes the text events Qt's widgets send (inserted, removed, replaced)
    // carry their place in characters too, for every text read here.
    static void convertEvents();

    // `text` as one read here, or null: found among the live ones without
    // asking `text` its type (the browser engine's accessibles carry none).
    static BoundedTextInterface *readHere(QAccessibleTextInterface *text);

    // Whether the widget's caret steps over one code point at a time (and
    // so does a reader's character), rather than a whole grapheme.
    virtual bool caretStepsOverCodePoints() const { return false; }

    // Whether the widget tells its text changes with their place in
    // characters already (nothing to convert).
    virtual bool changesToldInCharacters() const { return false; }

    // `offset` in characters of the text as a UTF-16 position, -1 the end;
    // a UTF-16 position as characters. From the kept text, in steps that do
    // not grow with its length.
    int unitsOf(int offset) const;
    int charactersOf(int units) const;

    // Forgets the text read: it changed.
    void forget() const { m_read.reset(); }
    // The text last read and kept, whether or not it is still the text.
    QString keptText() const { return m_read ? m_read->all : QString(); }

    // Counts the changes of `object`'s text, told by `changed`, for
    // changesOf(): a cheap text version for a widget whose text is long.
    template <typename Sender, typename Signal>
    static void countChanges(Sender *object, Signal changed)
    {
        if (object->property(countedProperty).toBool())
            return;
        object->setProperty(countedProperty, true);
        QObject::connect(object, changed, object, [object] { bumpChanges(object); });
    }
    static qint64 changesOf(const QObject *object);

protected:
    BoundedTextInterface();
    ~BoundedTextInterface() override;
    BoundedTextInterface(const BoundedTextInterface &) = delete;
    BoundedTextInterface &operator=(const BoundedTextInterface &) = delete;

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
    // The union of the places of every character over [start, end), as
    // the bridge would have it from each character's: here, one character's
    // place after another; a widget that knows its lines answers from the
    // first and last character of each screen line, at a cost that grows
    // with the lines and not with their length.
    virtual QRect unitRangeRect(int start, int end) const;
    virtual int unitOffsetAtPoint(const QPoint &point) const = 0;
    virtual void unitScrollTo(int, int) { }
    virtual QString unitAttributes(int offset, int *startOffset, int *endOffset) const;
    // Where the widget begins a line after a line end it draws, ascending,
    // in positions of `all` (its text now): a one-line field has none.
    virtual std::vector<int> unitLineStarts(const QString &all) const
    {
        Q_UNUSED(all);
        return {};
    }
    // Where the layout starts a screen line inside a paragraph, at least
    // for the paragraph holding `offset` and those either side of it.
    virtual std::vector<int> unitWraps(int) const { return {}; }
    // A value that differs whenever the text or its line starts may have
    // changed; the text read is kept while it stays the same. -1: read the
    // text again for every question (a short field).
    virtual qint64 textVersion() const { return -1; }

    // The text as read now and kept (see textVersion()): the text, where the
    // widget begins its lines, and where every 256th character begins.
    struct Read
    {
        qint64 version = -1;
        QString all;
        std::vector<int> lineStarts;
        std::vector<int> checkpoints;
        int characters = 0;
    };
    std::shared_ptr<const Read> read() const;

    // `offset` in characters of `all` as a UTF-16 position, -1 the end.
    static int unitsOf(const QString &all, int offset);

private:
    QString piece(int offset, QAccessible::TextBoundaryType boundaryType, BoundedText::Side side,
        int *startOffset, int *endOffset) const;
    static void bumpChanges(QObject *object);
    // The characters of a range whose whole place was told with its first,
    // still to be asked one by one by the bridge: answered at once.
    struct RangeRest
    {
        bool asking = false;
        bool told = false;
        int next = 0;
        int last = -1;
        // Events delivered when its last character was answered.
        quint64 events = 0;
    };
    // One character's place, as asked.
    QRect characterRectAsked(int offset) const;
    mutable RangeRest m_rangeRest;

    static constexpr const char *countedProperty = "_tandrel_text_changes_counted";
    mutable std::shared_ptr<const Read> m_read;
};

// An editor of several lines read through BoundedTextInterface and edited
// (the code editors, the plain and rich text editors): the text and editing
// interfaces, and an editor's states, read-only or editable.
class EditorAccessible : public QAccessibleWidget,
                         public BoundedTextInterface,
                         public QAccessibleEditableTextInterface
{
public:
    EditorAccessible(QWidget *editor, QAccessible::Role role);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    using QAccessibleWidget::text;
    using BoundedTextInterface::text;

protected:
    virtual bool readOnly() const = 0;
};
