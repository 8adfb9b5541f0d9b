#include "UI/Editors/PlainCodeEditor.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

PlainCodeEditor::PlainCodeEditor(QWidget *parent)
    : CodeEditorSurface(parent)
    , m_editor(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_replacingText)
            emit textEdited(text());
    });
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &PlainCodeEditor::updateSelectedText);
}

QString PlainCodeEditor::text() const
{
    return m_editor->toPlainText();
}

void PlainCodeEditor::setText(const QString &text)
{
    if (text == this->text())
        return;
    const int caret = std::min<int>(caretPosition(), static_cast<int>(text.size()));
    m_replacingText = true;
    m_editor->setPlainText(text);
    m_replacingText = false;
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(caret);
    m_editor->setTextCursor(cursor);
    updateSelectedText();
}

void PlainCodeEditor::setEditable(bool editable)
{
    m_editor->setReadOnly(!editable);
}

int PlainCodeEditor::caretPosition() const
{
    return m_editor->textCursor().selectionStart();
}

QColor PlainCodeEditor::foregroundAt(int) const
{
    return m_editor->palette().color(QPalette::Text);
}

QFont PlainCodeEditor::fontAt(int) const
{
    return m_editor->font();
}

void PlainCodeEditor::updateSelectedText()
{
    // QTextCursor marks line ends with U+2029; the editor's text has "\n".
    const QString selected
        = m_editor->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (selected == m_selectedText)
        return;
    m_selectedText = selected;
    emit selectedTextChanged(m_selectedText);
}
