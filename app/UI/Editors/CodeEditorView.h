#pragma once

#include "Session/SkillFileLanguage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class CodeEditorLexer;
class QsciScintilla;

// The application's plain-text editor: a monospaced text, no wrapping (long
// lines scroll sideways), coloured by the file's language. It never reads or
// writes files; its owner keeps the string.
//
//   auto *editor = new CodeEditorView(this);
//   editor->setLanguage(SkillFileLanguage::markdown);
//   editor->setEditable(true);
//   editor->setText(loaded);                       // from the owner, no textEdited
//   connect(editor, &CodeEditorView::textEdited, owner, &Owner::setDraft);
//   connect(editor, &CodeEditorView::selectedTextChanged, owner, &Owner::setSelection);
//
// Read-only (setEditable(false)) still lets the user select and copy.
class CodeEditorView : public QWidget
{
    Q_OBJECT

public:
    explicit CodeEditorView(QWidget *parent = nullptr);

    QString text() const;
    // Replaces the text from outside without emitting textEdited. The caret stays
    // where it was, or goes to the new end when that comes first, with nothing
    // selected; an equal text leaves caret and selection alone. The new text is
    // the start of the undo history.
    void setText(const QString &text);

    SkillFileLanguage language() const;
    void setLanguage(SkillFileLanguage language);

    bool isEditable() const;
    void setEditable(bool editable);

    // The selected text, empty when nothing is selected.
    QString selectedText() const { return m_selectedText; }

    // Where the caret is, in UTF-16 code units of text().
    int caretPosition() const;
    // How the character at a UTF-16 position is drawn (the highlighting is
    // brought up to date first); tests and screenshots read these.
    QColor foregroundAt(int position) const;
    QFont fontAt(int position) const;

    // The Scintilla widget itself, for focus and key handling by the owner.
    QsciScintilla *scintilla() const { return m_editor; }

signals:
    // Every change the user makes, with the whole new text.
    void textEdited(const QString &text);
    // The selection changed; the empty string when it was cleared.
    void selectedTextChanged(const QString &selectedText);

protected:
    void changeEvent(QEvent *event) override;

private:
    void userChangedText();
    void updateSelectedText();
    void rehighlight();
    void applyPalette();
    int bytePosition(int utf16Position) const;
    int styleAt(int utf16Position) const;

    QsciScintilla *m_editor;
    CodeEditorLexer *m_lexer;
    QString m_selectedText;
    bool m_replacingText = false;
};
