#include "UI/Skills/PromptsHomeView.h"

#include "Model/LibraryModel.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>

PromptsHomeView::PromptsHomeView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen scrolls as a whole only where the list sits above the
    // editor: a short window then shows each at a usable height.
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_split = new QSplitter(Qt::Horizontal, m_scroll);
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
    m_scroll->setWidget(m_split);
    arrangeSplit();
    layout->addWidget(m_scroll);
    connect(library, &LibraryModel::selectionChanged, this, &PromptsHomeView::followSelection);
    // A new prompt opens with the keys on its name, the first thing to give it.
    connect(m_list, &PromptListView::promptCreated, this, [this] {
        EntryFieldsForm::focusNameOnceShown(
            this, [this] { return m_detail->currentWidget() == m_editor ? m_editor->form() : nullptr; });
    });
    connect(m_editor, &PromptEditorView::promptDeleted, this,
        [this](const QString &name) { m_list->reportResult(QStringLiteral("Deleted ") + name); });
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
    // Stacked: the list's title, buttons, a wrapped error, the filter and a
    // few rows; the editor's toolbar, header and the top of its fields.
    constexpr int kStackedListHeight = 300;
    constexpr int kStackedEditorHeight = 520;
    const bool narrow = width() < sideBySideWidth;
    const Qt::Orientation wanted = narrow ? Qt::Vertical : Qt::Horizontal;
    if (m_split->orientation() == wanted && m_arranged)
        return;
    m_arranged = true;
    m_split->setOrientation(wanted);
    m_list->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 420);
    m_list->setMinimumHeight(narrow ? kStackedListHeight : 0);
    m_detail->setMinimumWidth(narrow ? 0 : 360);
    m_detail->setMinimumHeight(narrow ? kStackedEditorHeight : 0);
    m_split->setSizes(
        narrow ? QList<int> { kStackedListHeight, kStackedEditorHeight } : QList<int> { 300, 700 });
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
    // Another screen is shown: the editor stays as it was, with the field the
    // person left, for their way back.
    if (!selection || selection->kind() != LibrarySelection::Case::promptsLibrary)
        return;
    m_detail->setCurrentWidget(m_placeholder);
}
