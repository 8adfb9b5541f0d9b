#pragma once

#include "UI/Editors/CodeEditorSurface.h"

class CodeEditorLexer;

// The code editor on Scintilla: a monospaced text without wrapping, coloured by
// CodeEditorLexer. Built into the code editor's own library with QScintilla.
class ScintillaCodeEditor final : public CodeEditorSurface
{
    Q_OBJECT

public:
    explicit ScintillaCodeEditor(QWidget *parent = nullptr);

    QString text() const override;
    void setText(const QString &text) override;
    void setLanguage(SkillFileLanguage language) override;
    void setEditable(bool editable) override;
    QString selectedText() const override { return m_selectedText; }
    int caretPosition() const override;
    QColor foregroundAt(int position) const override;
    QFont fontAt(int position) const override;
    QsciScintilla *scintilla() const override { return m_editor; }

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
