#include "UI/Editors/CodeEditorView.h"

#include "Platform/PluginLibrary.h"
#include "UI/Editors/CodeEditorSurface.h"
#include "UI/Editors/PlainCodeEditor.h"

#include <QVBoxLayout>

namespace {

// The Scintilla editor's library, opened at the first editor that is shown.
CodeEditorSurfaceFactory scintillaFactory()
{
    static const CodeEditorSurfaceFactory factory = reinterpret_cast<CodeEditorSurfaceFactory>(
        PluginLibrary(QStringLiteral("libtandrel_codeeditor.so"), TANDREL_CODE_EDITOR_ENTRY).entry());
    return factory;
}

} // namespace

CodeEditorView::CodeEditorView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes the focus for the editing widget until it exists.
    setFocusPolicy(Qt::StrongFocus);
}

CodeEditorSurface &CodeEditorView::surface() const
{
    if (m_surface)
        return *m_surface;
    auto *self = const_cast<CodeEditorView *>(this);
    const CodeEditorSurfaceFactory factory = scintillaFactory();
    m_surface = factory ? factory(self) : new PlainCodeEditor(self);
    m_surface->setLanguage(m_language);
    m_surface->setEditable(m_editable);
    m_surface->setText(m_text);
    layout()->addWidget(m_surface);
    // A screen reader reads the widget that takes the typing: it carries the editor's name.
    QWidget *typing = m_surface->focusProxy() ? m_surface->focusProxy() : m_surface;
    if (!accessibleName().isEmpty())
        typing->setAccessibleName(accessibleName());
    if (!accessibleDescription().isEmpty())
        typing->setAccessibleDescription(accessibleDescription());
    const bool hadFocus = hasFocus();
    self->setFocusProxy(m_surface);
    connect(m_surface, &CodeEditorSurface::textEdited, self, [self](const QString &text) {
        self->m_text = text;
        emit self->textEdited(text);
    });
    connect(m_surface, &CodeEditorSurface::selectedTextChanged, self, &CodeEditorView::followSelection);
    if (isVisible())
        m_surface->show();
    if (hadFocus)
        m_surface->setFocus();
    return *m_surface;
}

QString CodeEditorView::text() const
{
    return m_surface ? m_surface->text() : m_text;
}

void CodeEditorView::setText(const QString &text)
{
    m_text = text;
    if (m_surface)
        m_surface->setText(text);
}

void CodeEditorView::setLanguage(SkillFileLanguage language)
{
    m_language = language;
    if (m_surface)
        m_surface->setLanguage(language);
}

void CodeEditorView::setEditable(bool editable)
{
    m_editable = editable;
    if (m_surface)
        m_surface->setEditable(editable);
}

int CodeEditorView::caretPosition() const
{
    return m_surface ? m_surface->caretPosition() : 0;
}

QColor CodeEditorView::foregroundAt(int position) const
{
    return surface().foregroundAt(position);
}

QFont CodeEditorView::fontAt(int position) const
{
    return surface().fontAt(position);
}

QsciScintilla *CodeEditorView::scintilla() const
{
    return surface().scintilla();
}

void CodeEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    surface();
}

void CodeEditorView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    surface().setFocus();
}

void CodeEditorView::followSelection(const QString &selected)
{
    if (selected == m_selectedText)
        return;
    m_selectedText = selected;
    emit selectedTextChanged(m_selectedText);
}
