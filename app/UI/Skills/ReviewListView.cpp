#include "UI/Skills/ReviewListView.h"

#include "UI/Access/AccessibleRows.h"
#include "UI/Access/RowIdentity.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Skills/ReviewListRow.h"
#include "UI/Skills/ReviewReveal.h"

#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

ReviewListView::ReviewListView(QWidget *parent)
    : QWidget(parent)
    , m_list(new QListWidget(this))
    , m_reveal(&DesktopReveal::reveal)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list->setAccessibleName(QStringLiteral("Reviews"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_updating || row < 0 || row >= m_reviews.size())
            return;
        emit selectedReviewIDChanged(m_reviews.at(row).id);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        QMenu *menu = contextMenuFor(index.row(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
}

void ReviewListView::setReviews(const QList<ExternalSkillReview> &reviews)
{
    const std::optional<QUuid> selected = selectedReviewID();
    m_updating = true;
    m_reviews = reviews;
    m_list->clear();
    for (const ExternalSkillReview &review : reviews) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(RowIdentity::identityRole, uuidText(review.id));
        AccessibleRows::setRowWidget(
            m_list, item, new ReviewListRow(review), ReviewListRow::accessibleText(review));
    }
    m_updating = false;
    setSelectedReviewID(selected);
}

void ReviewListView::setSelectedReviewID(const std::optional<QUuid> &id)
{
    int row = -1;
    for (int i = 0; id && i < m_reviews.size(); ++i) {
        if (m_reviews.at(i).id == *id)
            row = i;
    }
    m_updating = true;
    m_list->setCurrentRow(row);
    if (row < 0)
        m_list->clearSelection();
    m_updating = false;
}

std::optional<QUuid> ReviewListView::selectedReviewID() const
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_reviews.size() || !m_list->item(row)->isSelected())
        return std::nullopt;
    return m_reviews.at(row).id;
}

ReviewListRow *ReviewListView::row(int index) const
{
    return qobject_cast<ReviewListRow *>(m_list->itemWidget(m_list->item(index)));
}

QMenu *ReviewListView::contextMenuFor(int index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QString folder = m_reviews.value(index).packagePath;
    menu->addAction(
        SymbolIcon::icon(QStringLiteral("folder")), ReviewReveal::revealInFilesTitle(), this, [this, folder] {
            if (m_reveal)
                m_reveal(folder);
        });
    return menu;
}
