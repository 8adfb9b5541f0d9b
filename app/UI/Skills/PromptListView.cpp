#include "UI/Skills/PromptListView.h"

#include "Model/LibraryModel.h"
#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/StatusLine.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/NameSheet.h"
#include "UI/Skills/DeleteQuestion.h"
#include "UI/Skills/LibraryListHeader.h"
#include "UI/Skills/ListContextMenu.h"
#include "UI/Skills/NewCollectionSheet.h"
#include "UI/Skills/PromptListFilter.h"
#include "UI/Skills/SkillSymbols.h"
#include "UI/Skills/WrappingLayout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int rowIndexRole = Qt::UserRole + 1;

// Paints the prompt list's rows from the view's row records.
class PromptListDelegate : public QStyledItemDelegate
{
public:
    PromptListDelegate(const PromptListView *view, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PromptListRow &row = m_view->rows().at(index.data(rowIndexRole).toInt());
        const QFontMetrics metrics(option.font);
        if (row.kind == PromptListRow::Kind::prompt && !row.prompt.metadata.description.isEmpty())
            return { 100, metrics.height() * 2 + 10 };
        if (row.kind == PromptListRow::Kind::sectionHeader)
            return { 100, metrics.height() + 12 };
        return { 100, metrics.height() + 10 };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PromptListRow &row = m_view->rows().at(index.data(rowIndexRole).toInt());
        const QRect rect = option.rect.adjusted(10, 0, -10, 0);
        const QPalette &palette = option.palette;
        const QColor secondary = SkillSymbols::secondary(palette);
        painter->save();
        if (index.row() == m_view->highlightedRow()) {
            QColor fill = SkillSymbols::accent(palette);
            fill.setAlphaF(0.22);
            painter->fillRect(option.rect.adjusted(2, 1, -2, -1), fill);
        }
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        switch (row.kind) {
        case PromptListRow::Kind::sectionHeader: {
            QFont bold = small;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(secondary);
            painter->drawText(rect.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
            break;
        }
        case PromptListRow::Kind::scope: {
            const bool current = row.scope == m_view->scope();
            const QColor colour = current ? SkillSymbols::accent(palette) : palette.color(QPalette::Text);
            painter->drawPixmap(
                rect.left(), rect.center().y() - 7, SkillSymbols::tinted(row.symbol, 14, colour));
            painter->setFont(option.font);
            painter->setPen(colour);
            const QRect title = titleRect(rect);
            painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(option.font).elidedText(row.title, Qt::ElideRight, title.width()));
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QString::number(row.count));
            break;
        }
        case PromptListRow::Kind::prompt: {
            const PromptMetadata &metadata = row.prompt.metadata;
            const QPixmap icon = metadata.isFavourite
                ? SkillSymbols::tinted(QStringLiteral("star.fill"), 14, SkillSymbols::favouriteYellow())
                : SkillSymbols::tinted(QStringLiteral("text.quote"), 14, secondary);
            painter->drawPixmap(
                rect.left() + 1, rect.top() + (option.fontMetrics.height() + 10 - 14) / 2, icon);
            const QRect text = rect.adjusted(26, 5, 0, -5);
            painter->setFont(option.font);
            painter->setPen(palette.color(QPalette::Text));
            const QFontMetrics metrics(option.font);
            painter->drawText(QRect(text.left(), text.top(), text.width(), metrics.height()), Qt::AlignLeft,
                metrics.elidedText(
                    metadata.name.isEmpty() ? metadata.slug : metadata.name, Qt::ElideRight, text.width()));
            if (!metadata.description.isEmpty()) {
                painter->setFont(small);
                painter->setPen(secondary);
                painter->drawText(
                    QRect(text.left(), text.top() + metrics.height(), text.width(), metrics.height()),
                    Qt::AlignLeft,
                    QFontMetrics(small).elidedText(metadata.description, Qt::ElideRight, text.width()));
            }
            break;
        }
        }
        painter->restore();
    }

    // A name cut short with "…" shows whole in its tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const PromptListRow &row = m_view->rows().at(index.data(rowIndexRole).toInt());
        const QRect title = titleRect(option.rect.adjusted(10, 0, -10, 0));
        if (row.kind == PromptListRow::Kind::scope
            && QFontMetrics(option.font).horizontalAdvance(row.title) > title.width()) {
            QToolTip::showText(event->globalPos(), row.title, view->viewport(), option.rect);
            return true;
        }
        QToolTip::hideText();
        return true;
    }

private:
    // Where a scope's name goes: after its symbol, before its count.
    static QRect titleRect(const QRect &row) { return row.adjusted(22, 0, -40, 0); }

    const PromptListView *m_view;
};

// What a reader says for a row: a scope with the count shown beside it.
QString spokenRow(const PromptListRow &row)
{
    switch (row.kind) {
    case PromptListRow::Kind::scope:
        return row.title + QStringLiteral(", ")
            + (row.count == 1 ? QStringLiteral("1 prompt") : QStringLiteral("%1 prompts").arg(row.count));
    case PromptListRow::Kind::sectionHeader:
        return row.title;
    case PromptListRow::Kind::prompt:
        return row.prompt.metadata.name.isEmpty() ? row.prompt.metadata.slug : row.prompt.metadata.name;
    }
    return row.title;
}

QString nameOf(const Prompt &prompt)
{
    return prompt.metadata.name.isEmpty() ? prompt.metadata.slug : prompt.metadata.name;
}

} // namespace

PromptListView::PromptListView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    setMinimumWidth(240);
    auto *header = new LibraryListHeader(8, this);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Prompts Library"), header);
    LibraryStyle::title3(title);
    titleRow->addWidget(title, 1);
    m_newPrompt = new QPushButton(
        SymbolIcon::icon(QStringLiteral("plus.square")), QStringLiteral("New Prompt"), header);
    m_newCollection = new QPushButton(
        SymbolIcon::icon(QStringLiteral("folder.badge.plus")), QStringLiteral("New Collection"), header);
    header->rows()->addLayout(titleRow);
    // The buttons wrap rather than widen a narrow list.
    auto *buttons = new QWidget(header);
    auto *buttonsLayout = new WrappingLayout(buttons, 6, 6);
    m_newPrompt->setParent(buttons);
    m_newCollection->setParent(buttons);
    buttonsLayout->addWidget(m_newPrompt);
    buttonsLayout->addWidget(m_newCollection);
    header->rows()->addWidget(buttons);
    // What the last action of this list (New Prompt, a collection, a
    // favourite, a delete) did, or why it failed, red as a failed save is:
    // wrapped inside the list's width, and spoken.
    m_error = new StatusLine(header);
    header->rows()->addWidget(m_error);
    m_filter = header->addFilterField(QStringLiteral("Filter prompts"));
    QVBoxLayout *layout = header->placeAtTopOf(this);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Prompts"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(new PromptListDelegate(this, m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);

    connect(m_filter, &QLineEdit::textChanged, this, &PromptListView::rebuild);
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { activate(m_list->row(item)); });
    // Return opens the row the keys are on, as a click does.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            activate(m_list->row(item));
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, &PromptListView::showContextMenu);
    connect(m_newPrompt, &QPushButton::clicked, this, [this] {
        const std::optional<Prompt> made = m_library->createBlankPrompt(QStringLiteral("Untitled Prompt"));
        showOutcome(made.has_value(), made ? QStringLiteral("Created ") + nameOf(*made) : QString());
        if (made)
            emit promptCreated(made->metadata.slug);
    });
    connect(m_newCollection, &QPushButton::clicked, this, &PromptListView::presentNewCollection);
    for (auto signal : { &LibraryModel::promptsChanged, &LibraryModel::promptCollectionsChanged,
             &LibraryModel::promptTagsChanged })
        connect(library, signal, this, &PromptListView::rebuild);
    connect(library, &LibraryModel::selectionChanged, this, &PromptListView::followSelection);
    rebuild();
}

void PromptListView::setScope(const PromptScope &scope)
{
    m_scope = scope;
    rebuild();
}

void PromptListView::rebuild()
{
    QList<PromptListRow> rows;
    const auto scopeRow
        = [&](const QString &title, const QString &symbol, int count, const PromptScope &scope) {
              rows.append({ PromptListRow::Kind::scope, title, symbol, count, scope, {} });
          };
    const auto header = [&](const QString &title) {
        rows.append({ PromptListRow::Kind::sectionHeader, title, {}, 0, PromptScope::all(), {} });
    };
    scopeRow(QStringLiteral("All Prompts"), QStringLiteral("text.quote"),
        static_cast<int>(m_library->prompts().size()), PromptScope::all());
    scopeRow(QStringLiteral("Favourites"), QStringLiteral("star.fill"),
        static_cast<int>(m_library->favouritePrompts().size()), PromptScope::favourites());
    if (!m_library->promptCollections().isEmpty()) {
        header(QStringLiteral("Collections"));
        for (const QString &name : m_library->promptCollections())
            scopeRow(name, QStringLiteral("folder"),
                static_cast<int>(m_library->promptsInCollection(name).size()), PromptScope::collection(name));
    }
    if (!m_library->promptTags().isEmpty()) {
        header(QStringLiteral("Tags"));
        for (const QString &tag : m_library->promptTags())
            scopeRow(QStringLiteral("#") + tag, QStringLiteral("tag"),
                static_cast<int>(m_library->promptsWithTag(tag).size()), PromptScope::tag(tag));
    }
    header(m_scope.title());
    for (const Prompt &prompt : PromptListFilter::filteredPrompts(*m_library, m_scope, m_filter->text()))
        rows.append({ PromptListRow::Kind::prompt, {}, {}, 0, PromptScope::all(), prompt });
    m_rows = std::move(rows);
    const QListWidgetItem *was = m_list->currentItem();
    const QString keptIdentity = was ? was->data(RowMenuKeeper::identityRole).toString() : QString();
    const QString keptWords = was ? was->text() : QString();
    const int keptRow = m_list->currentRow();
    m_list->clear();
    for (int index = 0; index < m_rows.size(); ++index) {
        auto *item = new QListWidgetItem(m_list);
        const PromptListRow &row = m_rows.at(index);
        item->setText(row.kind == PromptListRow::Kind::prompt
                ? (row.prompt.metadata.name.isEmpty() ? row.prompt.metadata.slug : row.prompt.metadata.name)
                : row.title);
        item->setData(rowIndexRole, index);
        item->setData(Qt::AccessibleTextRole, spokenRow(row));
        // A prompt is itself wherever the list shows it; a scope row is its words.
        if (row.kind == PromptListRow::Kind::prompt)
            item->setData(RowMenuKeeper::identityRole, QStringLiteral("prompt:") + row.prompt.metadata.slug);
        // A heading titles the rows below it and opens nothing: not a place for the keys.
        if (row.kind == PromptListRow::Kind::sectionHeader)
            item->setFlags(Qt::ItemIsEnabled);
    }
    keepCurrentRow(keptIdentity, keptWords, keptRow);
    followSelection();
}

void PromptListView::keepCurrentRow(const QString &identity, const QString &words, int row)
{
    // Filled again, the list keeps the keys on the row they were on, or the
    // nearest row in its place that opens something: left to Qt, the keys
    // coming back would land on the first row, then be moved on, and a
    // reader would hear both.
    if (row < 0 || m_list->count() == 0)
        return;
    for (int index = 0; index < m_list->count(); ++index) {
        const QListWidgetItem *item = m_list->item(index);
        const bool same = identity.isEmpty() ? item->text() == words && (item->flags() & Qt::ItemIsSelectable)
                                             : item->data(RowMenuKeeper::identityRole).toString() == identity;
        if (same) {
            m_list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
            return;
        }
    }
    const int last = m_list->count() - 1;
    const int from = qMin(row, last);
    for (int distance = 0; distance <= last; ++distance) {
        for (const int index : { from - distance, from + distance }) {
            if (index >= 0 && index <= last && (m_list->item(index)->flags() & Qt::ItemIsSelectable)) {
                m_list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
                return;
            }
        }
    }
}

int PromptListView::highlightedRow() const
{
    return m_highlightedRow;
}

void PromptListView::followSelection()
{
    m_highlightedRow = -1;
    const std::optional<LibrarySelection> &selection = m_library->selection();
    const bool isPrompt = selection && selection->kind() == LibrarySelection::Case::prompt;
    const QString slug = isPrompt ? selection->id() : QString();
    if (slug != m_followedSlug) {
        m_followedSlug = slug;
        m_pendingReveal = isPrompt ? std::optional<QString>(slug) : std::nullopt;
    }
    if (isPrompt) {
        for (int index = 0; index < m_rows.size(); ++index) {
            const PromptListRow &row = m_rows.at(index);
            if (row.kind == PromptListRow::Kind::prompt && row.prompt.metadata.slug == selection->id()) {
                m_highlightedRow = index;
                break;
            }
        }
    }
    m_list->viewport()->update();
    revealPendingPrompt();
}

void PromptListView::revealPendingPrompt()
{
    if (!m_pendingReveal)
        return;
    if (m_highlightedRow < 0) {
        // Not read into the library yet, or outside the scope: the whole library holds it.
        if (!m_library->prompt(*m_pendingReveal) || m_scope == PromptScope::all())
            return;
        m_scope = PromptScope::all();
        rebuild();
        return;
    }
    m_pendingReveal.reset();
    // After the rows are laid out, so the view knows where the row is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QListWidgetItem *item = m_list->item(m_highlightedRow))
                m_list->scrollToItem(item, QAbstractItemView::EnsureVisible);
        },
        Qt::QueuedConnection);
}

void PromptListView::activate(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const PromptListRow row = m_rows.at(index);
    if (row.kind == PromptListRow::Kind::scope)
        setScope(row.scope);
    else if (row.kind == PromptListRow::Kind::prompt)
        m_library->navigate(LibrarySelection::prompt(row.prompt.metadata.slug));
}

QMenu *PromptListView::contextMenuFor(int index, QWidget *parent)
{
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).kind != PromptListRow::Kind::prompt)
        return nullptr;
    const Prompt prompt = m_rows.at(index).prompt;
    auto *menu = new QMenu(parent);
    menu->addAction(prompt.metadata.isFavourite ? QStringLiteral("Unfavourite") : QStringLiteral("Favourite"),
        this, [this, prompt] {
            Prompt copy = prompt;
            copy.metadata.isFavourite = !copy.metadata.isFavourite;
            showOutcome(m_library->savePrompt(copy, false),
                nameOf(prompt)
                    + (copy.metadata.isFavourite ? QStringLiteral(" added to Favourites")
                                                 : QStringLiteral(" removed from Favourites")));
        });
    menu->addAction(QStringLiteral("Delete Prompt"), this, [this, prompt] { deletePrompt(prompt); });
    return menu;
}

void PromptListView::showContextMenu(const QPoint &position)
{
    ListContextMenu::popup(m_list, position, [this](int row) { return contextMenuFor(row, this); });
}

void PromptListView::presentNewCollection()
{
    m_collectionSheet = NewCollectionSheet::open(
        QStringLiteral("New Prompt Collection"),
        [this](const QString &name) {
            // An empty name creates nothing and is no failure.
            if (!m_library->createPromptCollection(name) && !m_library->lastError())
                return;
            showOutcome(!m_library->lastError());
        },
        this);
}

void PromptListView::deletePrompt(const Prompt &prompt)
{
    const DeleteQuestion::Thing thing { QStringLiteral("Prompt"), nameOf(prompt),
        QStringLiteral("This removes the prompt from the library. It cannot be undone.") };
    const QString slug = prompt.metadata.slug;
    DeleteQuestion::ask(this, thing, m_questionRunner, [this, slug, name = thing.name] {
        showOutcome(m_library->deletePrompt(slug), QStringLiteral("Deleted ") + name);
    });
}

void PromptListView::showOutcome(bool succeeded, const QString &result)
{
    if (succeeded) {
        if (result.isEmpty())
            m_error->clear();
        else
            m_error->report(result);
        return;
    }
    const QString message = m_library->lastError().value_or(QStringLiteral("Something went wrong."));
    m_error->report(message, StatusLine::Kind::error);
}

QString PromptListView::errorText() const
{
    return m_error->isHidden() || !m_error->isError() ? QString() : m_error->fullText();
}

QString PromptListView::statusText() const
{
    return m_error->isHidden() ? QString() : m_error->message();
}
