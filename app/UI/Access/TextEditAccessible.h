#pragma once

#include "UI/Access/BoundedText.h"
#include "UI/Access/RangeQuestions.h"

#include <QPointF>
#include <QTextBlock>

#include <map>


class QTextCursor;
class QTextDocument;

// A plain or rich text editor or browser (QPlainTextEdit, QTextEdit,
// QTextBrowser) in place of Qt's own interface: the same role, states, name
// and editing, with boundaries that BoundedText answers (Qt's gave nothing
// for a word or sentence between words and the word at the offset as the
// one after it) and attribute runs that hold their offset: one per run of
// one format, saying its weight, slant and underline; a line is a line as
// the editor lays it out.
class TextEditAccessible final : public EditorAccessible
{
public:
    TextEditAccessible(QWidget *editor, QAccessible::Role role);

    // Whether `object` is an editor this interface reads.
    static bool reads(QObject *object);

    QString text(QAccessible::Text kind) const override;
    using EditorAccessible::text;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

protected:
    QString unitText() const override;
    int unitCursor() const override;
    void setUnitCursor(int position) override;
    int unitSelectionCount() const override;
    void unitSelection(int selectionIndex, int *startOffset, int *endOffset) const override;
    void setUnitSelection(int selectionIndex, int startOffset, int endOffset) override;
    void removeUnitSelection(int selectionIndex) override;
    QRect unitCharacterRect(int start, int end) const override;
    QRect unitRangeRect(int start, int end) const override;
    int unitOffsetAtPoint(const QPoint &point) const override;
    void unitScrollTo(int startIndex, int endIndex) override;
    QString unitAttributes(int offset, int *startOffset, int *endOffset) const override;
    // The editor's screen lines: a paragraph the editor wraps is read line
    // by line, as it shows it, not whole on every Down.
    std::vector<int> unitWraps(int offset) const override;
    std::vector<int> unitLineStarts(const QString &all) const override;
    qint64 textVersion() const override;

private:
    QTextDocument *document() const;
    int unitLength() const;
    QTextCursor cursor() const;
    void setCursor(const QTextCursor &cursor);
    bool readOnly() const override;
    QRect cursorRect(const QTextCursor &at) const;
    // The caret's place at `position`, as cursorRect() has it, found in a
    // number of steps that does not grow with its paragraph's lines (Qt
    // walks every screen line before it: a flat review asking each word of
    // a long line grew with its length).
    QRect caretRectAt(int position) const;
    QWidget *viewport() const;
    // The place of the character that begins at `position`.
    QRect cellAt(int position) const;
    // Where a paragraph's characters may be drawn out of their order
    // (RangeQuestions::unordered), kept for the paragraphs asked until the
    // text changes (a flat review asks one long line's words one by one).
    const std::vector<RangeQuestions::Stretch> &unorderedIn(const QTextBlock &block) const;
    struct Unordered
    {
        int revision = -1;
        std::map<int, std::vector<RangeQuestions::Stretch>> blocks;
    };
    mutable Unordered m_unordered;
    // Where the last paragraph asked is drawn, kept while the text, the
    // scrolling, the width and the paragraph's screen lines stay (Qt's answer measures every screen line
    // of the paragraphs down to it).
    struct ParagraphPlace
    {
        int revision = -1;
        int block = -1;
        int horizontal = 0;
        int vertical = 0;
        int width = -1;
        int lines = -1;
        QPointF origin;
    };
    mutable ParagraphPlace m_paragraphPlace;
    // A cursor over [start, end), both held to the text.
    QTextCursor span(int startOffset, int endOffset) const;
};
