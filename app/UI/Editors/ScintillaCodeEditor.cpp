#include "UI/Editors/ScintillaCodeEditor.h"

#include "UI/Access/ScintillaAccessible.h"
#include "UI/Editors/CodeEditorLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QVBoxLayout>

ScintillaCodeEditor::ScintillaCodeEditor(QWidget *parent)
    : CodeEditorSurface(parent)
    // Ours answers a reader before QScintilla's own is ever asked.
    , m_editor((ScintillaAccessible::install(), new QsciScintilla(this)))
    , m_lexer(new CodeEditorLexer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);

    m_editor->setUtf8(true);
    m_editor->setLexer(m_lexer);
    m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setMargins(0);
    m_editor->setTabWidth(4);
    // The horizontal scroller follows the longest line instead of a fixed width.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    applyPalette();

    connect(m_editor, &QsciScintilla::textChanged, this, &ScintillaCodeEditor::userChangedText);
    connect(m_editor, &QsciScintilla::selectionChanged, this, &ScintillaCodeEditor::updateSelectedText);
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, &ScintillaCodeEditor::updateSelectedText);
}

QString ScintillaCodeEditor::text() const
{
    return m_editor->text();
}

void ScintillaCodeEditor::setText(const QString &text)
{
    if (text == m_editor->text())
        return;
    const int caret = std::min<qsizetype>(caretPosition(), text.size());
    int target = caret;
    if (target > 0 && target < text.size() && text.at(target).isLowSurrogate())
        --target;
    m_replacingText = true;
    m_editor->setText(text);
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The scroll width only ever grows while tracking; a new text starts narrow.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    m_replacingText = false;
    m_editor->SendScintilla(
        QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(bytePosition(target)));
    rehighlight();
    updateSelectedText();
}

void ScintillaCodeEditor::setLanguage(SkillFileLanguage language)
{
    if (language == m_lexer->highlightLanguage())
        return;
    m_lexer->setHighlightLanguage(language);
    rehighlight();
}

void ScintillaCodeEditor::setEditable(bool editable)
{
    m_editor->setReadOnly(!editable);
}

int ScintillaCodeEditor::caretPosition() const
{
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    return static_cast<int>(
        QString::fromUtf8(m_editor->bytes(0, static_cast<int>(start)).left(start)).size());
}

QColor ScintillaCodeEditor::foregroundAt(int position) const
{
    return m_lexer->color(styleAt(position));
}

QFont ScintillaCodeEditor::fontAt(int position) const
{
    return m_lexer->font(styleAt(position));
}

void ScintillaCodeEditor::changeEvent(QEvent *event)
{
    CodeEditorSurface::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void ScintillaCodeEditor::userChangedText()
{
    if (m_replacingText)
        return;
    emit textEdited(m_editor->text());
    updateSelectedText();
}

void ScintillaCodeEditor::updateSelectedText()
{
    const QString selected = m_editor->hasSelectedText() ? m_editor->selectedText() : QString();
    if (selected == m_selectedText)
        return;
    m_selectedText = selected;
    emit selectedTextChanged(m_selectedText);
}

// Styles the whole text now instead of at the next paint.
void ScintillaCodeEditor::rehighlight()
{
    m_editor->recolor();
}

void ScintillaCodeEditor::applyPalette()
{
    const QPalette colours = palette();
    m_lexer->applyPalette(colours);
    m_editor->setCaretForegroundColor(colours.color(QPalette::Text));
    m_editor->setSelectionBackgroundColor(colours.color(QPalette::Highlight));
    m_editor->resetSelectionForegroundColor();
    m_editor->setPaper(colours.color(QPalette::Base));
    rehighlight();
}

int ScintillaCodeEditor::bytePosition(int utf16Position) const
{
    return static_cast<int>(m_editor->text().left(utf16Position).toUtf8().size());
}

int ScintillaCodeEditor::styleAt(int utf16Position) const
{
    // Scintilla styles on paint; a hidden editor may not have been painted yet.
    const long styledTo = m_editor->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styledTo < m_editor->length())
        m_editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(styledTo), -1);
    return static_cast<int>(m_editor->SendScintilla(
        QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(bytePosition(utf16Position))));
}

extern "C" __attribute__((visibility("default"))) CodeEditorSurface *tandrelCodeEditorSurface(QWidget *parent)
{
    return new ScintillaCodeEditor(parent);
}
