#pragma once

#include "UI/Editors/CodeEditorSurface.h"

class QPlainTextEdit;

// The code editor where its Scintilla library cannot be loaded: the same text,
// editing, selection and monospaced font without colours, so a file can still be
// read and edited.
class PlainCodeEditor final : public CodeEditorSurface
{
    Q_OBJECT

public:
    explicit PlainCodeEditor(QWidget *parent = nullptr);

    QString text() const override;
    void setText(const QString &text) override;
    void setLanguage(SkillFileLanguage) override { }
    void setEditable(bool editable) override;
    QString selectedText() const override { return m_selectedText; }
    int caretPosition() const override;
    QColor foregroundAt(int position) const override;
    QFont fontAt(int position) const override;
    QsciScintilla *scintilla() const override { return nullptr; }

private:
    void updateSelectedText();

    QPlainTextEdit *m_editor;
    QString m_selectedText;
    bool m_replacingText = false;
};
