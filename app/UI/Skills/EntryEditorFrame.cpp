#include "UI/Skills/EntryEditorFrame.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

EntryEditorFrame::EntryEditorFrame(const Look &look, const ToolbarButtons &toolbarButtons, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_notFound = new UnavailableContentView(
        look.notFoundTitle, QStringLiteral("questionmark.folder"), QString(), m_pages);
    m_pages->addWidget(m_notFound);

    m_editor = new QWidget(m_pages);
    auto *editorLayout = new QVBoxLayout(m_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(12);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 0);
    toolbar->addStretch(1);
    // Made here, before the rest, so that Tab reaches them first.
    for (QPushButton *button : toolbarButtons(m_editor))
        toolbar->addWidget(button);
    editorLayout->addLayout(toolbar);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(12, 0, 12, 0);
    m_recoveryNotice = new DraftRecoveryNotice(look.noun, m_editor);
    noticeRow->addWidget(m_recoveryNotice);
    editorLayout->addLayout(noticeRow);
    m_header = new EntryHeaderView(look.marker, m_editor);
    editorLayout->addWidget(m_header);
    editorLayout->addWidget(LibraryStyle::divider(m_editor));
    auto *scroll = new QScrollArea(m_editor);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The fields inside take Tab; the area itself would be a stop without a name.
    scroll->setFocusPolicy(Qt::NoFocus);
    if (look.scrollBarAlwaysOn)
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content = new QWidget(scroll);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setSpacing(14);
    m_form = new EntryFieldsForm(look.namePlaceholder, look.collectionNames, m_content);
    m_contentLayout->addWidget(m_form);
    scroll->setWidget(m_content);
    editorLayout->addWidget(scroll, 1);
    m_pages->addWidget(m_editor);
}

void EntryEditorFrame::addContent(QWidget *widget, int stretch)
{
    m_contentLayout->addWidget(widget, stretch);
}

void EntryEditorFrame::addContentStretch()
{
    m_contentLayout->addStretch(1);
}

void EntryEditorFrame::showEntry(bool found)
{
    m_pages->setCurrentWidget(found ? m_editor : static_cast<QWidget *>(m_notFound));
}

bool EntryEditorFrame::showsNotFound() const
{
    return m_pages->currentWidget() == m_notFound;
}
