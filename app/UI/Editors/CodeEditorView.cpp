#include "UI/Editors/CodeEditorView.h"

#include "UI/Editors/CodeEditorLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QVBoxLayout>

CodeEditorView::CodeEditorView(QWidget *parent)
    : QWidget(parent)
    , m_editor(new QsciScintilla(this))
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

    connect(m_editor, &QsciScintilla::textChanged, this, &CodeEditorView::userChangedText);
    connect(m_editor, &QsciScintilla::selectionChanged, this, &CodeEditorView::updateSelectedText);
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, &CodeEditorView::updateSelectedText);
}

QString CodeEditorView::text() const
{
    return m_editor->text();
}

void CodeEditorView::setText(const QString &text)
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

SkillFileLanguage CodeEditorView::language() const
{
    return m_lexer->highlightLanguage();
}

void CodeEditorView::setLanguage(SkillFileLanguage language)
{
    if (language == m_lexer->highlightLanguage())
        return;
    m_lexer->setHighlightLanguage(language);
    rehighlight();
}

bool CodeEditorView::isEditable() const
{
    return !m_editor->isReadOnly();
}

void CodeEditorView::setEditable(bool editable)
{
    m_editor->setReadOnly(!editable);
}

int CodeEditorView::caretPosition() const
{
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    return static_cast<int>(
        QString::fromUtf8(m_editor->bytes(0, static_cast<int>(start)).left(start)).size());
}

QColor CodeEditorView::foregroundAt(int position) const
{
    return m_lexer->color(styleAt(position));
}

QFont CodeEditorView::fontAt(int position) const
{
    return m_lexer->font(styleAt(position));
}

void CodeEditorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void CodeEditorView::userChangedText()
{
    if (m_replacingText)
        return;
    emit textEdited(m_editor->text());
    updateSelectedText();
}

void CodeEditorView::updateSelectedText()
{
    const QString selected = m_editor->hasSelectedText() ? m_editor->selectedText() : QString();
    if (selected == m_selectedText)
        return;
    m_selectedText = selected;
    emit selectedTextChanged(m_selectedText);
}

// Styles the whole text now instead of at the next paint.
void CodeEditorView::rehighlight()
{
    m_editor->recolor();
}

void CodeEditorView::applyPalette()
{
    const QPalette colours = palette();
    m_lexer->applyPalette(colours);
    m_editor->setCaretForegroundColor(colours.color(QPalette::Text));
    m_editor->setSelectionBackgroundColor(colours.color(QPalette::Highlight));
    m_editor->resetSelectionForegroundColor();
    m_editor->setPaper(colours.color(QPalette::Base));
    rehighlight();
}

int CodeEditorView::bytePosition(int utf16Position) const
{
    return static_cast<int>(m_editor->text().left(utf16Position).toUtf8().size());
}

int CodeEditorView::styleAt(int utf16Position) const
{
    // Scintilla styles on paint; a hidden editor may not have been painted yet.
    const long styledTo = m_editor->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styledTo < m_editor->length())
        m_editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(styledTo), -1);
    return static_cast<int>(m_editor->SendScintilla(
        QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(bytePosition(utf16Position))));
}
