#pragma once

#include "UI/Access/BoundedText.h"

#include <QAccessibleWidget>

class QTextCursor;
class QTextDocument;

// A plain or rich text editor or browser (QPlainTextEdit, QTextEdit,
// QTextBrowser) in place of Qt's own interface: the same role, states, name
// and editing, with boundaries that BoundedText answers (Qt's gave nothing
// for a word or sentence between words and the word at the offset as the
// one after it) and attribute runs that hold their offset: one per run of
// one format, saying its weight, slant and underline.
class TextEditAccessible final : public QAccessibleWidget,
                                 public BoundedTextInterface,
                                 public QAccessibleEditableTextInterface
{
public:
    TextEditAccessible(QWidget *editor, QAccessible::Role role);

    // Whether `object` is an editor this interface reads.
    static bool reads(QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    using BoundedTextInterface::text;

    void addSelection(int startOffset, int endOffset) override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QTextDocument *document() const;
    QTextCursor cursor() const;
    void setCursor(const QTextCursor &cursor);
    bool readOnly() const;
    QRect cursorRect(const QTextCursor &at) const;
    QWidget *viewport() const;
    // A cursor over [start, end), both held to the text.
    QTextCursor span(int startOffset, int endOffset) const;
};
