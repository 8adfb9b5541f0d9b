#include "UI/Skills/ReviewFindingsTab.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/RowIdentity.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/FindingDetail.h"
#include "UI/Skills/FindingRowDelegate.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

ReviewFindingsTab::ReviewFindingsTab(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(12, 12, 12, 0);
    filterRow->setSpacing(8);
    auto *glass = new QLabel(this);
    AccessibleKind::hideDecoration(glass);
    glass->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("magnifyingglass"), 14));
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Filter findings"));
    m_filter->setAccessibleName(QStringLiteral("Filter findings"));
    m_filter->setClearButtonEnabled(true);
    filterRow->addWidget(glass);
    filterRow->addWidget(m_filter, 1);
    layout->addLayout(filterRow);

    m_stack = new QStackedWidget(this);
    m_noFindings = new UnavailableContentView(
        QStringLiteral("No findings"), QStringLiteral("checkmark.shield"), {}, m_stack);
    m_split = new QSplitter(Qt::Horizontal, m_stack);
    m_split->setChildrenCollapsible(false);
    m_list = new QListWidget(m_split);
    m_list->setAccessibleName(QStringLiteral("Findings"));
    m_list->setMinimumWidth(220);
    m_list->setMaximumWidth(480);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setItemDelegate(new FindingRowDelegate(
        [this](int row) { return row >= 0 && row < m_listed.size() ? &m_listed.at(row) : nullptr; }, m_list));
    m_detail = new FindingDetail(m_split);
    m_split->addWidget(m_list);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({ 270, 500 });
    m_stack->addWidget(m_noFindings);
    m_stack->addWidget(m_split);
    layout->addWidget(m_stack, 1);

    connect(m_filter, &QLineEdit::textEdited, this, &ReviewFindingsTab::queryEdited);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_updating)
            return;
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        if (selected.isEmpty()) {
            emit rowPicked(std::nullopt);
            return;
        }
        const int row = m_list->row(selected.first());
        emit rowPicked(m_listed.value(row).id);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        QMenu *menu = contextMenuFor(index.row(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_detail, &FindingDetail::openRequested, this, &ReviewFindingsTab::openRequested);
}

void ReviewFindingsTab::render(const QList<SecurityFinding> &findings, const QString &query,
    const std::optional<SecurityFinding> &selected)
{
    m_updating = true;
    if (m_filter->text() != query)
        m_filter->setText(query);
    const QList<SecurityFinding> listed = FindingRules::filtered(findings, query);
    if (listed != m_listed)
        showRows(listed);
    int highlighted = -1;
    for (int i = 0; selected && i < m_listed.size(); ++i) {
        if (m_listed.at(i).id == selected->id) {
            highlighted = i;
            break;
        }
    }
    if (highlighted >= 0) {
        m_list->setCurrentRow(highlighted);
    } else {
        m_list->clearSelection();
    }
    m_updating = false;
    m_stack->setCurrentWidget(m_listed.isEmpty() ? static_cast<QWidget *>(m_noFindings) : m_split);
    m_detail->render(selected);
}

void ReviewFindingsTab::showRows(const QList<SecurityFinding> &listed)
{
    bool sameRows = m_list->count() == listed.size();
    for (int row = 0; sameRows && row < listed.size(); ++row)
        sameRows = m_list->item(row)->data(RowIdentity::identityRole).toString()
            == FindingRules::stableKey(listed.at(row));
    if (!sameRows) {
        m_listed = listed;
        m_list->clear();
        for (const SecurityFinding &finding : m_listed) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(RowIdentity::identityRole, FindingRules::stableKey(finding));
            item->setData(Qt::AccessibleTextRole, FindingRowDelegate::accessibleText(finding));
        }
        return;
    }
    // The same findings found again (a rescan gives each a new id): every row
    // stays as it is, and only one whose words changed is drawn and told anew.
    const QList<SecurityFinding> before = std::exchange(m_listed, listed);
    bool reshaped = false;
    for (int row = 0; row < m_listed.size(); ++row) {
        const SecurityFinding &now = m_listed.at(row);
        const QString spoken = FindingRowDelegate::accessibleText(now);
        QListWidgetItem *item = m_list->item(row);
        if (item->data(Qt::AccessibleTextRole).toString() != spoken)
            item->setData(Qt::AccessibleTextRole, spoken);
        if (FindingRowDelegate::shownWords(before.at(row)) != FindingRowDelegate::shownWords(now)) {
            reshaped = true;
            m_list->update(m_list->model()->index(row, 0));
        }
    }
    if (reshaped)
        m_list->doItemsLayout();
}

bool ReviewFindingsTab::showsList() const
{
    return m_stack->currentWidget() == m_split;
}

QMenu *ReviewFindingsTab::contextMenuFor(int index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const SecurityFinding finding = m_listed.value(index);
    menu->addAction(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Open File"), this,
        [this, finding] { emit openRequested(finding); });
    return menu;
}
