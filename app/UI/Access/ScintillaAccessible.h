#pragma once

#include "UI/Access/BoundedText.h"

#include <QByteArray>

class QsciScintillaBase;

// A Scintilla editor (the prompt body, a skill's file text) in place of
// QScintilla's own interface, which took the application down when a reader
// asked about the end of the text (Orca's flat review asks for the extents of
// a whole line) and placed every character at one spot. It answers through the
// editor's own messages: positions where Scintilla draws the text, counted in
// the document's UTF-8 bytes and converted to characters at the edge, and
// boundaries from BoundedText. The same role, name and states as before.
class ScintillaAccessible final : public EditorAccessible
{
public:
    explicit ScintillaAccessible(QsciScintillaBase *editor);

    // Once per application, before the first editor is made.
    static void install();


    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // QScintilla tells its inserted and removed text in characters itself.
    bool changesToldInCharacters() const override { return true; }
    // Scintilla's caret stops between a letter and its marks, and a
    // reader's character is what it steps over.
    bool caretStepsOverCodePoints() const override { return true; }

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
    std::vector<int> unitWraps(int offset) const override;
    std::vector<int> unitLineStarts(const QString &all) const override;
    qint64 textVersion() const override;

private:
    QsciScintillaBase *editor() const;
    QByteArray bytes() const;
    QString decoded(const QByteArray &bytes) const;
    bool readOnly() const override;
    // A UTF-16 position of the text as the document's byte position, and back;
    // both held to the text.
    long byteOf(int units) const;
    int unitOf(long byte) const;
    // The byte position of each of `text`'s checkpoints.
    const std::vector<long> &checkpointBytes(const std::shared_ptr<const Read> &text) const;
    mutable std::shared_ptr<const Read> m_bytesRead;
    mutable std::vector<long> m_checkpointBytes;
    void replaceBytes(long start, long end, const QString &text);
    // The place of the character over the document's bytes [from, to).
    QRect byteCellRect(long from, long to) const;
    // Whether the lines of [start, end) are drawn left to right with every
    // character in order, so each line's first and last bound the rest.
    bool lineEdgesBound(int start, int end) const;
    struct LeftToRight
    {
        std::shared_ptr<const Read> text;
        bool ordered = false;
    };
    mutable LeftToRight m_leftToRight;
};
