#pragma once

#include "Library/SkillFileLanguage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QsciScintilla;

// The widget that does the code editor's editing and colouring, behind
// CodeEditorView. The Scintilla one lives in a library of its own that is loaded
// when the first editor is shown; where that library is missing a plain one
// stands in. The texts and positions are those CodeEditorView documents.
class CodeEditorSurface : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    virtual void setLanguage(SkillFileLanguage language) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual QString selectedText() const = 0;
    virtual int caretPosition() const = 0;
    virtual QColor foregroundAt(int position) const = 0;
    virtual QFont fontAt(int position) const = 0;
    // Null for the plain stand-in.
    virtual QsciScintilla *scintilla() const = 0;

signals:
    void textEdited(const QString &text);
    void selectedTextChanged(const QString &selectedText);
};

// The one symbol the Scintilla editor's library exports: makes a surface.
extern "C" {
using CodeEditorSurfaceFactory = CodeEditorSurface *(*)(QWidget *parent);
}
#define TANDREL_CODE_EDITOR_ENTRY "tandrelCodeEditorSurface"
