#include "UI/Skills/ReviewFilesTab.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/FocusTruthfulTreeView.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/ReviewFileLoader.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewReveal.h"
#include "UI/Skills/ReviewSymbols.h"
#include "UI/Skills/TintedPanel.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int pathRole = Qt::UserRole + 1;

QString treeSymbol(const ReviewFileEntry &entry)
{
    if (entry.isDirectory)
        return entry.containsSkill ? QStringLiteral("folder.badge.gearshape") : QStringLiteral("folder");
    return entry.containsSkill ? QStringLiteral("doc.badge.gearshape") : QStringLiteral("doc.text");
}

// The mark after a skill's name: a small orange hammer.
QIcon skillMark()
{
    return QIcon(ReviewSymbols::tinted(QStringLiteral("hammer"), 12, LibraryStyle::Tone::orange, QPalette()));
}

// The cell beside a name: the hammer for a skill. A screen reader reads it
// as a cell of the row, so it says in words what the mark shows (or its absence).
QStandardItem *markFor(const ReviewFileEntry &entry)
{
    auto *mark = new QStandardItem;
    mark->setEditable(false);
    if (entry.containsSkill)
        mark->setIcon(skillMark());
    mark->setData(entry.containsSkill ? QStringLiteral("contains a skill") : QStringLiteral("no skill"),
        Qt::AccessibleTextRole);
    return mark;
}

QStandardItem *itemFor(const ReviewFileNode &node)
{
    auto *item = new QStandardItem(SymbolIcon::icon(treeSymbol(node.entry)), node.entry.name);
    item->setEditable(false);
    item->setData(node.entry.relativePath, pathRole);
    item->setToolTip(node.entry.relativePath);
    // A skill's mark (the hammer) sits in the row's second column.
    if (node.children) {
        for (const ReviewFileNode &child : *node.children) {
            item->appendRow({ itemFor(child), markFor(child.entry) });
        }
    }
    return item;
}

} // namespace

ReviewFilesTab::ReviewFilesTab(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_model = new QStandardItemModel(this);
    m_tree = new FocusTruthfulTreeView(split);
    m_tree->setAccessibleName(QStringLiteral("Files"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(220);
    m_tree->setMaximumWidth(360);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    split->addWidget(m_tree);

    auto *viewer = new QWidget(split);
    viewer->setMinimumWidth(360);
    auto *column = new QVBoxLayout(viewer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_pathIcon = new QLabel(viewer);
    AccessibleKind::hideDecoration(m_pathIcon);
    m_path = new ElidedLabel(viewer);
    LibraryStyle::caption(m_path);
    LibraryStyle::setTone(m_path, LibraryStyle::Tone::secondary);
    m_caption = new ElidedLabel(viewer, Qt::ElideRight);
    LibraryStyle::caption(m_caption);
    header->addWidget(m_pathIcon);
    header->addWidget(m_path, 1);
    header->addWidget(m_caption);
    column->addLayout(header);

    m_contextBox = new TintedPanel(viewer, 6, 8);
    auto *boxLayout = new QVBoxLayout(m_contextBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_context = new QLabel(m_contextBox);
    m_context->setTextFormat(Qt::PlainText);
    m_context->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::monospacedCaption(m_context);
    LibraryStyle::setTone(m_context, LibraryStyle::Tone::secondary);
    boxLayout->addWidget(m_context);
    column->addWidget(m_contextBox);

    m_body = new QStackedWidget(viewer);
    m_folder
        = new UnavailableContentView(QStringLiteral("Folder selected"), QStringLiteral("folder"), {}, m_body);
    m_unavailableBox = new QWidget(m_body);
    auto *unavailableLayout = new QVBoxLayout(m_unavailableBox);
    unavailableLayout->setSpacing(10);
    m_unavailable = new UnavailableContentView(
        QStringLiteral("Preview unavailable"), QStringLiteral("doc.badge.ellipsis"), {}, m_unavailableBox);
    m_reveal = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
        ReviewReveal::revealInFilesTitle(), m_unavailableBox);
    unavailableLayout->addWidget(m_unavailable, 1);
    unavailableLayout->addWidget(m_reveal, 0, Qt::AlignHCenter);
    unavailableLayout->addStretch(1);
    m_editor = new CodeEditorView(m_body);
    m_editor->setAccessibleName(QStringLiteral("File text"));
    m_editor->setEditable(false);
    m_body->addWidget(m_folder);
    m_body->addWidget(m_unavailableBox);
    m_body->addWidget(m_editor);
    column->addWidget(m_body, 1);
    split->addWidget(viewer);
    split->setStretchFactor(1, 1);
    split->setSizes({ 240, 600 });

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (m_updating || !current.isValid())
                return;
            const QModelIndex first = current.siblingAtColumn(0);
            emit pathPicked(first.data(pathRole).toString());
        });
    connect(m_editor, &CodeEditorView::selectedTextChanged, this, &ReviewFilesTab::selectedTextChanged);
    connect(m_reveal, &QPushButton::clicked, this, &ReviewFilesTab::revealRequested);
}

void ReviewFilesTab::render(const ReviewDetailState &state)
{
    m_updating = true;
    // The tree is built from the listing, so an equal listing means an equal tree.
    if (!m_treeFilled || state.fileEntries != m_shownEntries) {
        m_shownEntries = state.fileEntries;
        m_treeFilled = true;
        fillTree(state.fileTree);
    }
    selectTreeRow(state.selectedRelativePath);
    m_updating = false;

    const std::optional<ReviewFileEntry> entry = ReviewFileLoader::selectedEntry(state);
    const bool folder = entry && entry->isDirectory;
    m_pathIcon->setPixmap(
        LibraryStyle::symbolPixmap(folder ? QStringLiteral("folder") : QStringLiteral("doc.text"), 14));
    m_path->setFullText(state.selectedRelativePath.value_or(QStringLiteral("No file selected")));

    const bool findingsFile = state.selectedFinding && state.selectedRelativePath
        && state.selectedFinding->filePath == *state.selectedRelativePath;
    m_caption->setVisible(findingsFile);
    m_contextBox->setVisible(findingsFile && !state.selectedFinding->context.isEmpty());
    if (findingsFile) {
        m_caption->setFullText(FindingRules::fileCaption(*state.selectedFinding));
        LibraryStyle::setTone(m_caption, ReviewPresentation::severity(state.selectedFinding->severity).tone);
        m_context->setText(state.selectedFinding->context);
    }

    if (folder) {
        m_body->setCurrentWidget(m_folder);
    } else if (state.fileError) {
        m_unavailable->setDescription(*state.fileError);
        m_body->setCurrentWidget(m_unavailableBox);
    } else {
        m_editor->setLanguage(state.fileLanguage);
        m_editor->setText(state.fileDraft);
        m_body->setCurrentWidget(m_editor);
    }
}

QString ReviewFilesTab::shownBody() const
{
    if (m_body->currentWidget() == m_folder)
        return QStringLiteral("folder");
    if (m_body->currentWidget() == m_unavailableBox)
        return QStringLiteral("unavailable");
    return QStringLiteral("editor");
}

void ReviewFilesTab::fillTree(const QList<ReviewFileNode> &tree)
{
    m_model->clear();
    m_model->setColumnCount(2);
    for (const ReviewFileNode &node : tree) {
        m_model->appendRow({ itemFor(node), markFor(node.entry) });
    }
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 22);
}

void ReviewFilesTab::selectTreeRow(const std::optional<QString> &path)
{
    QModelIndex found;
    if (path) {
        const QModelIndexList matches = m_model->match(m_model->index(0, 0), pathRole, *path, 1,
            Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
        if (!matches.isEmpty())
            found = matches.first();
    }
    if (found.isValid()) {
        for (QModelIndex parent = found.parent(); parent.isValid(); parent = parent.parent())
            m_tree->expand(parent);
        m_tree->selectionModel()->setCurrentIndex(
            found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        m_tree->selectionModel()->clearSelection();
        m_tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}
