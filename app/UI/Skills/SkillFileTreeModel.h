#pragma once

#include "Library/SkillFileEntry.h"
#include "Library/SkillFileNode.h"

#include <QAbstractItemModel>
#include <QList>

#include <memory>
#include <vector>

// A skill package's files for a tree view, from the store's listing and its
// tree (the store decides what is listed and in which order).
class SkillFileTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int relativePathRole = Qt::UserRole + 1;

    using QAbstractItemModel::QAbstractItemModel;

    // Lists the package again.
    void load(const QString &slug);
    void setNodes(const QList<SkillFileNode> &nodes);

    // The index of an entry by its package path; invalid when not listed.
    QModelIndex indexOf(const QString &relativePath) const;
    const SkillFileEntry *entryAt(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Item
    {
        SkillFileEntry entry;
        Item *parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;
    };

    void add(const QList<SkillFileNode> &nodes, Item *parent, std::vector<std::unique_ptr<Item>> &into);
    const std::vector<std::unique_ptr<Item>> &childrenOf(const QModelIndex &parent) const;

    std::vector<std::unique_ptr<Item>> m_top;
};
