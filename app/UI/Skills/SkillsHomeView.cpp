#include "UI/Skills/SkillsHomeView.h"

#include "Model/LibraryModel.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsEmptyDetailView.h"
#include "UI/Skills/SkillsListView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>

SkillsHomeView::SkillsHomeView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_list = new SkillsListView(library, m_split);
    m_detail = new QStackedWidget(m_split);
    m_editor = new SkillEditorView(library, m_detail);
    m_emptyDetail = new SkillsEmptyDetailView(m_detail);
    m_detail->addWidget(m_emptyDetail);
    m_detail->addWidget(m_editor);
    m_split->addWidget(m_list);
    m_split->addWidget(m_detail);
    // Both panes give way as the window narrows, the editor more than the list.
    m_list->setMaximumWidth(440);
    m_split->setChildrenCollapsible(false);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 3);
    m_split->setSizes({ 360, 640 });
    layout->addWidget(m_split);
    connect(library, &LibraryModel::selectionChanged, this, &SkillsHomeView::followSelection);
    // A new skill opens with the keys on its name, the first thing to give it.
    connect(m_list, &SkillsListView::skillCreated, this, [this] {
        EntryFieldsForm::focusNameOnceShown(
            this, [this] { return m_detail->currentWidget() == m_editor ? m_editor->form() : nullptr; });
    });
    connect(m_editor, &SkillEditorView::skillDeleted, this,
        [this](const QString &name) { m_list->reportResult(QStringLiteral("Deleted ") + name); });
    followSelection();
}

void SkillsHomeView::setPublishSheetFactory(PublishSheetFactory factory)
{
    m_editor->setPublishSheetFactory(std::move(factory));
}

QWidget *SkillsHomeView::currentDetail() const
{
    return m_detail->currentWidget();
}

void SkillsHomeView::followSelection()
{
    const std::optional<LibrarySelection> &selection = m_library->selection();
    const std::optional<SkillsScope> scope = SkillsScope::forSelection(selection);
    if (!scope)
        return; // another screen is shown

    m_list->setScope(*scope);
    const LibrarySelection::Case kind = selection->kind();
    if (kind == LibrarySelection::Case::skill || kind == LibrarySelection::Case::skillFile) {
        m_editor->openSkill(selection->id(),
            kind == LibrarySelection::Case::skillFile ? std::optional<QString>(selection->relativePath())
                                                      : std::nullopt);
        m_detail->setCurrentWidget(m_editor);
        return;
    }
    m_detail->setCurrentWidget(m_emptyDetail);
}
