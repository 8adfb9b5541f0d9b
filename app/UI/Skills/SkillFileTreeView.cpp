#include "UI/Skills/SkillFileTreeView.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Skills/SkillFileRowDelegate.h"
#include "UI/Skills/SkillFileTreeModel.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <functional>

SkillFileTreeView::SkillFileTreeView(QWidget *parent)
    : FocusTruthfulTreeView(parent)
    , m_model(new SkillFileTreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new SkillFileRowDelegate(this));
    viewport()->installEventFilter(this);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (m_syncing || !current.isValid())
            return;
        emit fileRequested(current.data(SkillFileTreeModel::relativePathRole).toString());
    });
    connect(this, &QTreeView::customContextMenuRequested, this, &SkillFileTreeView::showContextMenu);
}

void SkillFileTreeView::showPackage(const std::optional<QString> &slug, const QString &selectedPath)
{
    m_syncing = true;
    QStringList open;
    const std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            if (isExpanded(index))
                open.append(index.data(SkillFileTreeModel::relativePathRole).toString());
            collect(index);
        }
    };
    collect({});
    if (slug)
        m_model->load(*slug);
    else
        m_model->setNodes({});
    for (const QString &path : open)
        setExpanded(m_model->indexOf(path), true);
    const QModelIndex selected = m_model->indexOf(selectedPath);
    if (selected.isValid()) {
        setCurrentIndex(selected);
        scrollTo(selected);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void SkillFileTreeView::showContextMenu(const QPoint &position)
{
    const SkillFileEntry *entry = m_model->entryAt(indexAt(position));
    if (!entry)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString location = entry->url;
    menu->addAction(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
        QStringLiteral("Reveal in Files"), this, [this, location] { emit revealRequested(location); });
    menu->popup(viewport()->mapToGlobal(position));
}

bool SkillFileTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewport())
        return QTreeView::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = indexAt(point);
        const SkillFileEntry *entry = m_model->entryAt(index);
        if (!entry || !SkillFileRowDelegate::revealRect(visualRect(index)).contains(point))
            return false;
        // The symbol reveals its own row's entry, whatever the selection.
        if (event->type() == QEvent::MouseButtonRelease)
            emit revealRequested(entry->url);
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && SkillFileRowDelegate::revealRect(visualRect(index)).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Reveal in Files."), viewport());
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}
