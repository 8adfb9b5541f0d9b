#include "UI/Skills/PromptsHomeView.h"

#include "Model/LibraryModel.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>

PromptsHomeView::PromptsHomeView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    m_list = new PromptListView(library, split);
    m_list->setMaximumWidth(420);
    m_detail = new QStackedWidget(split);
    m_detail->setMinimumWidth(360);
    m_placeholder = new UnavailableContentView(
        QStringLiteral("Pick a prompt"), QStringLiteral("text.quote"), QString(), m_detail);
    m_editor = new PromptEditorView(library, m_detail);
    m_detail->addWidget(m_placeholder);
    m_detail->addWidget(m_editor);
    split->addWidget(m_list);
    split->addWidget(m_detail);
    split->setStretchFactor(1, 1);
    split->setSizes({ 300, 700 });
    layout->addWidget(split);
    connect(library, &LibraryModel::selectionChanged, this, &PromptsHomeView::followSelection);
    followSelection();
}

bool PromptsHomeView::showsPlaceholder() const
{
    return m_detail->currentWidget() == m_placeholder;
}

void PromptsHomeView::followSelection()
{
    const std::optional<LibrarySelection> &selection = m_library->selection();
    if (selection && selection->kind() == LibrarySelection::Case::prompt) {
        m_editor->setSlug(selection->id());
        m_detail->setCurrentWidget(m_editor);
        return;
    }
    m_detail->setCurrentWidget(m_placeholder);
}
