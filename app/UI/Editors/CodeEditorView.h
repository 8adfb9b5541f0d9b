#pragma once

#include "Library/SkillFileLanguage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class CodeEditorSurface;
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
//
// Screens keep their editors from start-up on, but the editing widget (and the
// Scintilla library behind it) is made only when the editor is first shown or
// asked for something only it knows; until then the editor keeps the text,
// language and editability it was given.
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

    SkillFileLanguage language() const { return m_language; }
    void setLanguage(SkillFileLanguage language);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // The selected text, empty when nothing is selected.
    QString selectedText() const { return m_selectedText; }

    // Where the caret is, in UTF-16 code units of text().
    int caretPosition() const;
    // How the character at a UTF-16 position is drawn (the highlighting is
    // brought up to date first); tests and screenshots read these.
    QColor foregroundAt(int position) const;
    QFont fontAt(int position) const;

    // The Scintilla widget itself, for focus and key handling by the owner; null
    // where the Scintilla library is missing and a plain editor stands in.
    QsciScintilla *scintilla() const;
    // Whether the editing widget has been made yet.
    bool hasSurface() const { return m_surface != nullptr; }

signals:
    // Every change the user makes, with the whole new text.
    void textEdited(const QString &text);
    // The selection changed; the empty string when it was cleared.
    void selectedTextChanged(const QString &selectedText);

protected:
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Makes the editing widget at the first need and hands it what was kept.
    CodeEditorSurface &surface() const;
    void followSelection(const QString &selected);

    mutable CodeEditorSurface *m_surface = nullptr;
    QString m_text;
    SkillFileLanguage m_language = SkillFileLanguage::plainText;
    bool m_editable = true;
    QString m_selectedText;
};
