#include "UI/Skills/PromptsHomeView.h"

#include "Model/LibraryModel.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>

PromptsHomeView::PromptsHomeView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_list = new PromptListView(library, m_split);
    m_detail = new QStackedWidget(m_split);
    m_placeholder = new UnavailableContentView(
        QStringLiteral("Pick a prompt"), QStringLiteral("text.quote"), QString(), m_detail);
    m_editor = new PromptEditorView(library, m_detail);
    m_detail->addWidget(m_placeholder);
    m_detail->addWidget(m_editor);
    m_split->addWidget(m_list);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    arrangeSplit();
    layout->addWidget(m_split);
    connect(library, &LibraryModel::selectionChanged, this, &PromptsHomeView::followSelection);
    followSelection();
}

void PromptsHomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeSplit();
}

// The list beside the editor while both fit; in a narrow window (the smallest
// sizes, beside the sidebar) the list goes above the editor, which then has
// the screen's whole width, as the review screen does.
void PromptsHomeView::arrangeSplit()
{
    constexpr int sideBySideWidth = 700;
    const bool narrow = width() < sideBySideWidth;
    const Qt::Orientation wanted = narrow ? Qt::Vertical : Qt::Horizontal;
    if (m_split->orientation() == wanted && m_arranged)
        return;
    m_arranged = true;
    m_split->setOrientation(wanted);
    m_list->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 420);
    m_list->setMinimumHeight(narrow ? 150 : 0);
    m_list->setMaximumHeight(narrow ? 240 : QWIDGETSIZE_MAX);
    m_detail->setMinimumWidth(narrow ? 0 : 360);
    m_split->setSizes(narrow ? QList<int> { 180, 600 } : QList<int> { 300, 700 });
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
