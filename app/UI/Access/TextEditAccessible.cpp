#include "UI/Access/TextEditAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QHashFunctions>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

QPlainTextEdit *plainOf(QObject *object)
{
    return qobject_cast<QPlainTextEdit *>(object);
}

QTextEdit *richOf(QObject *object)
{
    return qobject_cast<QTextEdit *>(object);
}

} // namespace

TextEditAccessible::TextEditAccessible(QWidget *editor, QAccessible::Role role)
    : EditorAccessible(editor, role)
{
}

bool TextEditAccessible::reads(QObject *object)
{
    return plainOf(object) || richOf(object);
}

QTextDocument *TextEditAccessible::document() const
{
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->document();
    return richOf(object())->document();
}

QTextCursor TextEditAccessible::cursor() const
{
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->textCursor();
    return richOf(object())->textCursor();
}

void TextEditAccessible::setCursor(const QTextCursor &cursor)
{
    if (QPlainTextEdit *plain = plainOf(object()))
        plain->setTextCursor(cursor);
    else
        richOf(object())->setTextCursor(cursor);
}

bool TextEditAccessible::readOnly() const
{
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->isReadOnly();
    return richOf(object())->isReadOnly();
}

QRect TextEditAccessible::cursorRect(const QTextCursor &at) const
{
    // Qt measures the screen lines of the paragraph one after another: each
    // counted as a position read.
    const QTextLayout *lines = at.block().layout();
    BoundedText::countRead(lines ? lines->lineCount() : 0);
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->cursorRect(at);
    return richOf(object())->cursorRect(at);
}

QWidget *TextEditAccessible::viewport() const
{
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->viewport();
    return richOf(object())->viewport();
}

int TextEditAccessible::unitLength() const
{
    // Qt's document counts one more: the end of its last paragraph.
    return std::max(0, document()->characterCount() - 1);
}

QTextCursor TextEditAccessible::span(int startOffset, int endOffset) const
{
    const int length = unitLength();
    QTextCursor over(document());
    over.setPosition(std::clamp(startOffset, 0, length));
    over.setPosition(std::clamp(endOffset < 0 ? length : endOffset, 0, length), QTextCursor::KeepAnchor);
    return over;
}

QString TextEditAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return document()->toPlainText();
    return QAccessibleWidget::text(kind);
}

void TextEditAccessible::unitSelection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor now = cursor();
    if (selectionIndex != 0 || !now.hasSelection())
        return;
    *startOffset = now.selectionStart();
    *endOffset = now.selectionEnd();
}

int TextEditAccessible::unitSelectionCount() const
{
    return cursor().hasSelection() ? 1 : 0;
}

void TextEditAccessible::removeUnitSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor now = cursor();
    now.clearSelection();
    setCursor(now);
}

void TextEditAccessible::setUnitSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        setCursor(span(startOffset, endOffset));
}

int TextEditAccessible::unitCursor() const
{
    return cursor().position();
}

void TextEditAccessible::setUnitCursor(int position)
{
    setCursor(span(position, position));
}

QString TextEditAccessible::unitText() const
{
    // A paragraph ends in a line feed to a reader, not Qt's separator.
    return span(0, -1).selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

std::vector<int> TextEditAccessible::unitLineStarts(const QString &all) const
{
    // Each paragraph of the document after the first; a line break inside
    // one (U+2028) is where its layout begins a line, told by unitWraps().
    std::vector<int> starts;
    for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next()) {
        if (block.position() <= all.size())
            starts.push_back(block.position());
    }
    return starts;
}

qint64 TextEditAccessible::textVersion() const
{
    QTextDocument *text = document();
    countChanges(text, &QTextDocument::contentsChanged);
    const size_t version = qHashMulti(0, changesOf(text), text->characterCount(), text->blockCount());
    return qint64(version & 0x7fffffffffffffffULL);
}

namespace {

// The screen line of `layout` holding `position` (relative to its
// paragraph), found by halves: lines follow one another without gaps, so it
// is the last that begins at or before it.
int lineHolding(const QTextLayout &layout, int position)
{
    int low = 0;
    int high = layout.lineCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout.lineAt(middle).textStart() <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Paragraphs of fewer screen lines are left to Qt's own walk.
constexpr int linesWalked = 32;

// How far from an offset its paragraph's screen lines are told: beyond
// the stretch a boundary answer reads (BoundedText::Lines::stretch).
constexpr int wrapsNear = 8 * 1024;

} // namespace

QRect TextEditAccessible::caretRectAt(int position) const
{
    position = std::clamp(position, 0, unitLength());
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() <= linesWalked || layout->preeditAreaText().size() > 0)
        return cursorRect(span(position, position));
    // Qt's caret place is the paragraph's place plus the line's and the
    // position's within it: the paragraph's is read from its first line.
    const auto *scrolled = static_cast<const QAbstractScrollArea *>(object());
    const ParagraphPlace now { document()->revision(), block.blockNumber(), scrolled->horizontalScrollBar()->value(),
        scrolled->verticalScrollBar()->value(), viewport()->width(), layout->lineCount(), {} };
    if (std::tie(now.revision, now.block, now.horizontal, now.vertical, now.width, now.lines)
        != std::tie(m_paragraphPlace.revision, m_paragraphPlace.block, m_paragraphPlace.horizontal,
            m_paragraphPlace.vertical, m_paragraphPlace.width, m_paragraphPlace.lines)) {
        const QTextLine first = layout->lineAt(0);
        const QRect start = cursorRect(span(block.position(), block.position()));
        m_paragraphPlace = now;
        m_paragraphPlace.origin = QPointF(start.topLeft()) - QPointF(first.cursorToX(0), first.y());
    }
    const QPointF paragraph = m_paragraphPlace.origin;
    const QTextLine line = layout->lineAt(lineHolding(*layout, position - block.position()));
    // Qt's caret is as wide as the layout says (1 unless told otherwise).
    bool told = false;
    const int caretWidth = document()->documentLayout()->property("cursorWidth").toInt(&told);
    const QRectF place(paragraph.x() + line.cursorToX(position - block.position()), paragraph.y() + line.y(),
        told ? caretWidth : 1, line.height());
    return place.toRect();
}

QRect TextEditAccessible::unitCharacterRect(int start, int end) const
{
    const QRect here = caretRectAt(start);
    const QRect next = caretRectAt(end);
    const int width = next.top() == here.top() ? std::max(1, next.left() - here.left()) : 1;
    const QRect cell(here.left(), here.top(), width, here.height());
    return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QRect TextEditAccessible::cellAt(int position) const
{
    const QChar here = document()->characterAt(position);
    return unitCharacterRect(position, position + (here.isHighSurrogate() ? 2 : 1));
}

const std::vector<RangeQuestions::Stretch> &TextEditAccessible::unorderedIn(const QTextBlock &block) const
{
    const int revision = document()->revision();
    if (m_unordered.revision != revision)
        m_unordered = { revision, {} };
    const auto kept = m_unordered.blocks.find(block.blockNumber());
    if (kept != m_unordered.blocks.end())
        return kept->second;
    const QString text = block.text();
    BoundedText::countRead(text.size());
    return m_unordered.blocks[block.blockNumber()] = block.textDirection() == Qt::LeftToRight
        ? RangeQuestions::unordered(text)
        : std::vector<RangeQuestions::Stretch> { { 0, int(text.size()) } };
}

QRect TextEditAccessible::unitRangeRect(int start, int end) const
{
    QTextDocument *text = document();
    start = std::max(0, start);
    end = std::min(end, unitLength());
    if (start >= end)
        return {};
    // Each screen line of the range is united from its stretches drawn in
    // order and its other characters one by one; a paragraph's end is its
    // last line's last character.
    QAbstractTextDocumentLayout *layout = text->documentLayout();
    const qint64 readLimit = BoundedText::unitsRead() + RangeQuestions::rangeBudget;
    QRect united;
    for (QTextBlock block = text->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        if (layout)
            layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        const int paragraph = block.position();
        const int paragraphEnd = paragraph + block.length() - 1;
        const int lineCount = lines ? lines->lineCount() : 0;
        if (lineCount == 0) {
            united |= cellAt(std::max(start, paragraph));
            continue;
        }
        // The paragraph's text and its end, read as one character.
        const QString shown = block.text() + QLatin1Char(' ');
        const std::vector<RangeQuestions::Stretch> &unordered = unorderedIn(block);
        const int local = std::max(start, paragraph) - paragraph;
        for (int i = lineHolding(*lines, local); i < lineCount; ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = paragraph + line.textStart();
            const int lineEnd = i + 1 < lineCount ? paragraph + lines->lineAt(i + 1).textStart() : paragraphEnd + 1;
            if (lineStart >= end)
                break;
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineEnd);
            if (from >= to)
                continue;
            RangeQuestions::Places places;
            places.character = [&](int at) { return cellAt(paragraph + at); };
            places.between = [&](int at, int until) { return unitCharacterRect(paragraph + at, paragraph + until); };
            places.whole = [&] {
                // The line's caret places and a pixel past them.
                const QRect first = caretRectAt(lineStart);
                const qreal origin = first.left() - line.cursorToX(lineStart - paragraph);
                const QRectF drawn = line.naturalTextRect();
                const int left = int(std::floor(origin + drawn.left()));
                const int right = int(std::ceil(origin + drawn.right())) + 1;
                const QRect cell(left, first.top(), right - left + 1, first.height());
                return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
            };
            united |= RangeQuestions::unitedByDirection(
                shown, from - paragraph, to - paragraph, unordered, places, readLimit);
        }
    }
    return united;
}

int TextEditAccessible::unitOffsetAtPoint(const QPoint &point) const
{
    const QPoint local = viewport()->mapFromGlobal(point);
    if (QPlainTextEdit *plain = plainOf(object()))
        return plain->cursorForPosition(local).position();
    return richOf(object())->cursorForPosition(local).position();
}

void TextEditAccessible::unitScrollTo(int startIndex, int endIndex)
{
    const QTextCursor before = cursor();
    setCursor(span(endIndex, endIndex));
    setCursor(span(startIndex, startIndex));
    setCursor(before);
}

QString TextEditAccessible::unitAttributes(int offset, int *startOffset, int *endOffset) const
{
    const int length = unitLength();
    *startOffset = 0;
    *endOffset = length;
    if (offset < 0 || offset >= length)
        return {};
    // The run of one format that holds the offset; a paragraph's end is a
    // run of its own.
    const QTextBlock block = document()->findBlock(offset);
    if (!block.isValid())
        return {};
    *startOffset = offset;
    *endOffset = offset + 1;
    QTextCharFormat format = block.charFormat();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.position() <= offset
            && offset < fragment.position() + fragment.length()) {
            *startOffset = fragment.position();
            *endOffset = std::min(length, fragment.position() + fragment.length());
            format = fragment.charFormat();
            break;
        }
    }
    QStringList said;
    if (format.fontWeight() > QFont::Normal)
        said << QStringLiteral("font-weight:%1").arg(format.fontWeight());
    if (format.fontItalic())
        said << QStringLiteral("font-style:italic");
    if (format.fontUnderline())
        said << QStringLiteral("text-underline-style:single");
    return said.join(QLatin1Char(';'));
}

std::vector<int> TextEditAccessible::unitWraps(int offset) const
{
    std::vector<int> wraps;
    const QTextBlock at = document()->findBlock(offset);
    if (!at.isValid())
        return wraps;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block : { at.previous(), at, at.next() }) {
        if (!block.isValid() || !block.isVisible() || !layout)
            continue;
        // Laid out now if the editor has not yet (a plain text editor lays
        // out what it shows).
        layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 2)
            continue;
        // Only the lines near the offset (a paragraph either side measured
        // from its end nearest it): a long paragraph has thousands.
        const int count = lines->lineCount();
        const int local = std::clamp(offset - block.position(), 0, block.length());
        const int holding = lineHolding(*lines, local);
        int first = holding;
        while (first > 1 && local - lines->lineAt(first - 1).textStart() <= wrapsNear)
            --first;
        int last = holding;
        while (last + 1 < count && lines->lineAt(last + 1).textStart() - local <= wrapsNear)
            ++last;
        if (block == at.next())
            last = std::max(last, 1);
        for (int i = std::max(1, first); i <= last; ++i)
            wraps.push_back(block.position() + lines->lineAt(i).textStart());
    }
    return wraps;
}

void TextEditAccessible::deleteText(int startOffset, int endOffset)
{
    if (readOnly())
        return;
    span(unitsOf(startOffset), unitsOf(endOffset)).removeSelectedText();
}

void TextEditAccessible::insertText(int offset, const QString &text)
{
    if (readOnly())
        return;
    const int at = unitsOf(offset);
    span(at, at).insertText(text);
}

void TextEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (readOnly())
        return;
    span(unitsOf(startOffset), unitsOf(endOffset)).insertText(text);
}
