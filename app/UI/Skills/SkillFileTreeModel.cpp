#include "UI/Skills/SkillFileTreeModel.h"

#include "Library/SkillStore.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Skills/SkillFileIcons.h"
#include "UI/Skills/SkillSymbols.h"

#include <QApplication>

void SkillFileTreeModel::load(const QString &slug)
{
    setNodes(SkillStore::buildFileTree(SkillStore::listSkillFiles(slug), std::nullopt));
}

void SkillFileTreeModel::setNodes(const QList<SkillFileNode> &nodes)
{
    beginResetModel();
    m_top.clear();
    add(nodes, nullptr, m_top);
    endResetModel();
}

void SkillFileTreeModel::add(
    const QList<SkillFileNode> &nodes, Item *parent, std::vector<std::unique_ptr<Item>> &into)
{
    for (const SkillFileNode &node : nodes) {
        auto item = std::make_unique<Item>();
        item->entry = node.entry;
        item->parent = parent;
        item->row = static_cast<int>(into.size());
        if (node.children)
            add(*node.children, item.get(), item->children);
        into.push_back(std::move(item));
    }
}

const std::vector<std::unique_ptr<SkillFileTreeModel::Item>> &SkillFileTreeModel::childrenOf(
    const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_top;
    return static_cast<Item *>(parent.internalPointer())->children;
}

QModelIndex SkillFileTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &children = childrenOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, column, children[static_cast<size_t>(row)].get());
}

QModelIndex SkillFileTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Item *parent = static_cast<Item *>(child.internalPointer())->parent;
    return parent ? createIndex(parent->row, 0, const_cast<Item *>(parent)) : QModelIndex();
}

int SkillFileTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(childrenOf(parent).size());
}

int SkillFileTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SkillFileTreeModel::data(const QModelIndex &index, int role) const
{
    const SkillFileEntry *entry = entryAt(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return entry->name;
    case Qt::ToolTipRole:
        return entry->relativePath;
    case Qt::DecorationRole: {
        const QPalette palette = QApplication::palette();
        return SkillSymbols::tinted(SkillFileIcons::editorRowIcon(*entry), 14,
            entry->isDirectory ? SkillSymbols::accent(palette) : SkillSymbols::secondary(palette));
    }
    case relativePathRole:
        return entry->relativePath;
    default:
        return {};
    }
}

const SkillFileEntry *SkillFileTreeModel::entryAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return &static_cast<Item *>(index.internalPointer())->entry;
}

QModelIndex SkillFileTreeModel::indexOf(const QString &relativePath) const
{
    std::vector<const std::vector<std::unique_ptr<Item>> *> pending { &m_top };
    while (!pending.empty()) {
        const auto *items = pending.back();
        pending.pop_back();
        for (const auto &item : *items) {
            if (item->entry.relativePath == relativePath)
                return createIndex(item->row, 0, item.get());
            pending.push_back(&item->children);
        }
    }
    return {};
}
