#include "UI/Skills/SkillsListView.h"

#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/StatusLine.h"
#include "UI/Access/TreeRows.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/NameSheet.h"
#include "UI/Skills/DeleteQuestion.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/LibraryListHeader.h"
#include "UI/Skills/ListContextMenu.h"
#include "UI/Skills/NewCollectionSheet.h"
#include "UI/Skills/SkillsListModel.h"
#include "UI/Skills/SkillsQuery.h"
#include "UI/Skills/WrappingLayout.h"
#include "UI/Text/MnemonicText.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

SkillsListView::SkillsListView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_reveal(DesktopReveal::reveal)
{
    setMinimumWidth(180);
    auto *header = new LibraryListHeader(6, this);
    QVBoxLayout *headerLayout = header->rows();
    auto *titleRow = new QHBoxLayout;
    m_title = new ElidedLabel(header, Qt::ElideRight);
    LibraryStyle::title3(m_title);
    // The title and its buttons share a line where they fit; the buttons wrap below it otherwise.
    auto *titleLine = new QWidget(header);
    auto *titleLineLayout = new WrappingLayout(titleLine, 8, 6);
    titleLineLayout->addWidget(m_title);
    m_newSkill = new QPushButton(
        SymbolIcon::icon(QStringLiteral("plus.square")), QStringLiteral("New Skill"), titleLine);
    m_newSkill->setToolTip(QStringLiteral("Create a blank SKILL.md and open it for editing."));
    m_newCollection = new QPushButton(
        SymbolIcon::icon(QStringLiteral("folder.badge.plus")), QStringLiteral("New Collection"), titleLine);
    m_newCollection->setToolTip(QStringLiteral("Create a new collection to group skills."));
    titleLineLayout->addWidget(m_newSkill);
    titleLineLayout->addWidget(m_newCollection);
    titleRow->addWidget(titleLine, 1);
    headerLayout->addLayout(titleRow);
    m_subtitle = new QLabel(header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    LibraryStyle::caption(m_subtitle);
    LibraryStyle::setTone(m_subtitle, LibraryStyle::Tone::secondary);
    headerLayout->addWidget(m_subtitle);
    m_viewButton
        = new QPushButton(SymbolIcon::icon(QStringLiteral("line.3.horizontal.decrease.circle")), {}, header);
    m_viewMenu = new QMenu(m_viewButton);
    m_viewButton->setMenu(m_viewMenu);
    auto *viewRow = new QHBoxLayout;
    viewRow->addWidget(m_viewButton);
    viewRow->addStretch(1);
    headerLayout->addLayout(viewRow);
    // What the last action of this list did (New Skill, a favourite, a
    // delete), or why it failed: shown under the header and spoken.
    m_status = new StatusLine(header);
    headerLayout->addWidget(m_status);
    m_filter = header->addFilterField(QStringLiteral("Filter skills"));
    QVBoxLayout *layout = header->placeAtTopOf(this);

    m_content = new QStackedWidget(this);
    m_list = new QListView(m_content);
    // Before anything is said about the view: naming it already makes (and
    // keeps) its accessible interface, which would then be the flat list's.
    TreeRows::readAsTree(m_list);
    m_list->setAccessibleName(QStringLiteral("Skills"));
    m_model = new SkillsListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SkillsListDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights follow the width: a description wraps onto a second line in a narrow list.
    m_list->setResizeMode(QListView::Adjust);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_content->addWidget(m_list);

    m_empty = new QWidget(m_content);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    AccessibleKind::hideDecoration(symbol);
    symbol->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("sparkles"), 40));
    symbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(symbol);
    m_emptyHeading = new QLabel(m_empty);
    m_emptyHeading->setAlignment(Qt::AlignCenter);
    LibraryStyle::headline(m_emptyHeading);
    emptyLayout->addWidget(m_emptyHeading);
    m_emptyExplanation = new QLabel(m_empty);
    m_emptyExplanation->setAlignment(Qt::AlignCenter);
    m_emptyExplanation->setWordWrap(true);
    m_emptyExplanation->setContentsMargins(16, 0, 16, 0);
    LibraryStyle::caption(m_emptyExplanation);
    LibraryStyle::setTone(m_emptyExplanation, LibraryStyle::Tone::secondary);
    emptyLayout->addWidget(m_emptyExplanation);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);

    connect(m_filter, &QLineEdit::textChanged, this, [this] {
        refreshNow();
        rebuildRows();
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &SkillsListView::showContextMenu);
    connect(m_viewMenu, &QMenu::aboutToShow, this, &SkillsListView::rebuildViewMenu);
    connect(m_newSkill, &QPushButton::clicked, this, &SkillsListView::createSkill);
    connect(m_newCollection, &QPushButton::clicked, this, &SkillsListView::presentNewCollection);
    // One reload publishes several lists; the list is derived once for all of them.
    for (auto signal : { &LibraryModel::skillsChanged, &LibraryModel::collectionsChanged,
             &LibraryModel::allTagsChanged, &LibraryModel::allBundlesChanged })
        connect(library, signal, this, &SkillsListView::libraryChanged);
    connect(library, &LibraryModel::selectionChanged, this, [this] {
        const std::optional<LibrarySelection> &selection = m_library->selection();
        std::optional<QString> slug;
        if (selection
            && (selection->kind() == LibrarySelection::Case::skill
                || selection->kind() == LibrarySelection::Case::skillFile))
            slug = selection->id();
        if (slug && slug != m_model->selectedSlug()) {
            m_pendingReveal = slug;
            if (!m_catalogStale)
                revealPendingSkill();
        }
        m_model->setSelectedSlug(slug);
    });
    rebuildViewMenu();
    refreshHeader();
    refreshNow();
    rebuildRows();
}

void SkillsListView::setScope(const SkillsScope &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    refreshHeader();
    refreshNow();
    rebuildRows();
}

void SkillsListView::libraryChanged()
{
    m_catalogStale = true;
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            if (!m_catalogStale)
                return;
            refreshNow();
            rebuildRows();
        },
        Qt::QueuedConnection);
}

void SkillsListView::refreshNow()
{
    if (!m_catalogStale)
        return;
    m_catalogStale = false;
    m_catalog = SkillsCatalog::of(*m_library);
}

SkillsListSections SkillsListView::sections()
{
    refreshNow();
    return m_catalog.sections(m_scope, m_filter->text());
}

SkillsListModel *SkillsListView::listModel()
{
    if (m_catalogStale) {
        refreshNow();
        rebuildRows();
    }
    return m_model;
}

bool SkillsListView::showsEmptyState()
{
    listModel();
    return m_content->currentWidget() == m_empty;
}

void SkillsListView::rebuildRows()
{
    const SkillsListSections current = m_catalog.sections(m_scope, m_filter->text());
    m_expansion.filtering = SkillsQuery::isFiltering(m_filter->text());
    m_model->setRows(SkillsListRows::build(current, m_expansion, SkillsListRows::storeTree));
    // The list going away under the keys (its last skill deleted): they go
    // to the filter above it first, not to the explanation, which has no name.
    if (current.isEmpty() && m_list->hasFocus())
        m_filter->setFocus(Qt::OtherFocusReason);
    m_content->setCurrentWidget(current.isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    revealPendingSkill();
}

void SkillsListView::revealPendingSkill()
{
    if (!m_pendingReveal)
        return;
    const QString slug = *m_pendingReveal;
    const SkillsListSections current = m_catalog.sections(m_scope, m_filter->text());
    bool opened = false;
    for (const SkillBundleSection &bundle : current.bundles) {
        for (const Skill *skill : bundle.skills) {
            if (skill->metadata.slug == slug && !m_expansion.bundles.contains(bundle.name)) {
                m_expansion.bundles.insert(bundle.name);
                opened = true;
            }
        }
    }
    for (const SkillGroupSection &group : current.groups) {
        for (const Skill *skill : group.skills) {
            if (skill->metadata.slug == slug && !m_expansion.sources.contains(group.key.id)) {
                m_expansion.sources.insert(group.key.id);
                opened = true;
            }
        }
    }
    if (opened)
        m_model->setRows(SkillsListRows::build(current, m_expansion, SkillsListRows::storeTree));
    // Not in the list yet (the library is still reading it) or filtered out: wait for the next rebuild.
    if (m_model->packageRow(slug) < 0)
        return;
    m_pendingReveal.reset();
    // After the rows are laid out, so the view knows where the row is.
    QMetaObject::invokeMethod(
        this,
        [this, slug] {
            const int row = m_model->packageRow(slug);
            if (row >= 0)
                m_list->scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
        },
        Qt::QueuedConnection);
}

void SkillsListView::refreshHeader()
{
    m_title->setFullText(m_scope.title());
    m_subtitle->setText(m_scope.subtitle());
    m_viewButton->setText(MnemonicText::literal(QStringLiteral("View: ") + m_scope.title()));
    m_emptyHeading->setText(m_scope.emptyHeading());
    m_emptyExplanation->setText(m_scope.emptyExplanation());
}

QString SkillsListView::titleText() const
{
    return m_title->fullText();
}

QString SkillsListView::subtitleText() const
{
    return m_subtitle->text();
}

QString SkillsListView::emptyHeadingText() const
{
    return m_emptyHeading->text();
}

QString SkillsListView::emptyExplanationText() const
{
    return m_emptyExplanation->text();
}

void SkillsListView::rebuildViewMenu()
{
    m_viewMenu->clear();
    const auto item = [this](const QString &title, const LibrarySelection &selection) {
        QAction *action = m_viewMenu->addAction(MnemonicText::literal(title));
        connect(action, &QAction::triggered, this, [this, selection] { m_library->navigate(selection); });
    };
    item(QStringLiteral("All Skills"), LibrarySelection::skillsLibrary());
    item(QStringLiteral("Favourites"), LibrarySelection::favourites());
    if (!m_library->allBundles().isEmpty()) {
        m_viewMenu->addSeparator();
        for (const QString &name : m_library->allBundles())
            item(QStringLiteral("Bundle: ") + name, LibrarySelection::bundle(name));
    }
    if (!m_library->collections().isEmpty()) {
        m_viewMenu->addSeparator();
        for (const QString &name : m_library->collections())
            item(QStringLiteral("Collection: ") + name, LibrarySelection::collection(name));
    }
    if (!m_library->allTags().isEmpty()) {
        m_viewMenu->addSeparator();
        for (const QString &tag : m_library->allTags())
            item(QStringLiteral("#") + tag, LibrarySelection::tag(tag));
    }
}

void SkillsListView::presentNewCollection()
{
    m_collectionSheet = NewCollectionSheet::open(
        QStringLiteral("New Skill Collection"),
        [this](const QString &name) { m_library->createCollection(name); }, this);
}

void SkillsListView::toggleBundle(const QString &name)
{
    if (!m_expansion.bundles.remove(name))
        m_expansion.bundles.insert(name);
    rebuildRows();
}

void SkillsListView::toggleSource(const QString &id)
{
    if (!m_expansion.sources.remove(id))
        m_expansion.sources.insert(id);
    rebuildRows();
}

void SkillsListView::toggleSkill(const QString &slug)
{
    if (m_expansion.skills.remove(slug)) {
        rebuildRows();
        return;
    }
    m_expansion.skills.insert(slug);
    rebuildRows();
    // Opening a package also selects its skill; the package opens even when that is refused.
    m_library->navigate(LibrarySelection::skill(slug));
}

void SkillsListView::toggleFileNode(const QString &key)
{
    if (!m_expansion.fileNodes.remove(key))
        m_expansion.fileNodes.insert(key);
    rebuildRows();
}

void SkillsListView::activate(int index, SkillsListDelegate::Part part)
{
    SkillsListModel *model = listModel();
    if (index < 0 || index >= model->rows().size() || part == SkillsListDelegate::Part::none)
        return;
    const SkillsListRow row = model->row(index);
    switch (row.kind) {
    case SkillsListRow::Kind::bundleHeader:
        toggleBundle(row.key);
        return;
    case SkillsListRow::Kind::sourceHeader:
        toggleSource(row.key);
        return;
    case SkillsListRow::Kind::package:
        if (part == SkillsListDelegate::Part::chevron)
            toggleSkill(row.key);
        else
            m_library->navigate(LibrarySelection::skill(row.key));
        return;
    case SkillsListRow::Kind::file:
        if (part == SkillsListDelegate::Part::chevron)
            toggleFileNode(row.key);
        else
            m_library->navigate(
                LibrarySelection::skillFile(row.skill.metadata.slug, row.file.entry.relativePath));
        return;
    }
}

QMenu *SkillsListView::contextMenuFor(int index, QWidget *parent)
{
    SkillsListModel *model = listModel();
    if (index < 0 || index >= model->rows().size())
        return nullptr;
    const SkillsListRow row = model->row(index);
    const QString slug = row.skill.metadata.slug;
    if (row.kind == SkillsListRow::Kind::package) {
        auto *menu = new QMenu(parent);
        menu->addAction(
            row.skill.metadata.isFavourite ? QStringLiteral("Unfavourite") : QStringLiteral("Favourite"),
            this, [this, slug] { toggleFavourite(slug); });
        menu->addAction(QStringLiteral("Reveal Folder in Files"), this, [this, slug] {
            if (m_reveal)
                m_reveal(QDir(SkillStore::skillsRoot()).filePath(slug));
        });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Skill"), this, [this, slug] { deleteSkill(slug); });
        return menu;
    }
    if (row.kind == SkillsListRow::Kind::file) {
        auto *menu = new QMenu(parent);
        const QString path = row.file.entry.relativePath;
        const QString location = row.file.entry.url;
        menu->addAction(QStringLiteral("Open In Editor"), this,
            [this, slug, path] { m_library->navigate(LibrarySelection::skillFile(slug, path)); });
        menu->addAction(QStringLiteral("Reveal in Files"), this, [this, location] {
            if (m_reveal)
                m_reveal(location);
        });
        return menu;
    }
    return nullptr;
}

namespace {

QString nameOf(const Skill &skill)
{
    return skill.metadata.name.isEmpty() ? skill.metadata.slug : skill.metadata.name;
}

} // namespace

void SkillsListView::createSkill()
{
    const std::optional<Skill> made = m_library->createBlankSkill(QStringLiteral("Untitled Skill"));
    showOutcome(made.has_value(), made ? QStringLiteral("Created ") + nameOf(*made) : QString());
    if (made)
        emit skillCreated(made->metadata.slug);
}

void SkillsListView::toggleFavourite(const QString &slug)
{
    std::optional<Skill> current = m_library->skill(slug);
    if (!current)
        return;
    current->metadata.isFavourite = !current->metadata.isFavourite;
    showOutcome(m_library->saveSkill(*current, false),
        nameOf(*current)
            + (current->metadata.isFavourite ? QStringLiteral(" added to Favourites")
                                             : QStringLiteral(" removed from Favourites")));
}

void SkillsListView::deleteSkill(const QString &slug)
{
    const std::optional<Skill> skill = m_library->skill(slug);
    if (!skill)
        return;
    const DeleteQuestion::Thing thing { QStringLiteral("Skill"), nameOf(*skill),
        QStringLiteral("This removes the skill's folder from the vault. It cannot be undone.") };
    DeleteQuestion::ask(this, thing, m_questionRunner, [this, slug, name = thing.name] {
        const bool deleted = m_library->deleteSkill(slug);
        // The rows settled before the keys come back from the question: a
        // reader hears the row they land on, not the deleted one first.
        listModel();
        showOutcome(deleted, QStringLiteral("Deleted ") + name);
    });
}

void SkillsListView::showOutcome(bool succeeded, const QString &result)
{
    if (succeeded) {
        reportResult(result);
        return;
    }
    m_status->report(
        m_library->lastError().value_or(QStringLiteral("Something went wrong.")), StatusLine::Kind::error);
}

void SkillsListView::reportResult(const QString &result)
{
    if (result.isEmpty())
        m_status->clear();
    else
        m_status->report(result);
}

QString SkillsListView::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->message();
}

void SkillsListView::showContextMenu(const QPoint &position)
{
    ListContextMenu::popup(m_list, position, [this](int row) { return contextMenuFor(row, this); });
}

bool SkillsListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport() && !(watched == m_list && event->type() == QEvent::KeyPress))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint point = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return false;
        const SkillsListRow &row = m_model->row(index.row());
        activate(index.row(), SkillsListDelegate::partAt(row, m_list->visualRect(index), point));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Up and Down move through the rows; Return opens a row, Left and Right close and open it.
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid())
            return false;
        const SkillsListRow &row = m_model->row(current.row());
        const bool isHeader
            = row.kind == SkillsListRow::Kind::bundleHeader || row.kind == SkillsListRow::Kind::sourceHeader;
        const bool canToggle = row.opens();
        const int index = current.row();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            activate(index, SkillsListDelegate::Part::row);
            return true;
        }
        // Down from a closed section at the end of the list opens it and goes
        // to its first skill: otherwise the key would do nothing at all.
        const bool downIntoLast = key->key() == Qt::Key_Down && isHeader && !row.isExpanded && row.count > 0
            && index == m_model->rowCount() - 1;
        if (downIntoLast) {
            activate(index, SkillsListDelegate::Part::row);
            m_list->setCurrentIndex(m_model->index(qMin(index + 1, m_model->rowCount() - 1)));
            return true;
        }
        // As in any tree: Left on a closed row or a leaf goes to its parent,
        // Right on an open row to its first child.
        if (key->key() == Qt::Key_Left && !row.isExpanded) {
            for (int above = index - 1; above >= 0; --above) {
                if (m_model->row(above).level() < row.level()) {
                    m_list->setCurrentIndex(m_model->index(above));
                    break;
                }
            }
            return true;
        }
        if (key->key() == Qt::Key_Right && row.isExpanded) {
            if (index + 1 < m_model->rowCount() && m_model->row(index + 1).level() > row.level())
                m_list->setCurrentIndex(m_model->index(index + 1));
            return true;
        }
        if ((key->key() == Qt::Key_Right && !row.isExpanded)
            || (key->key() == Qt::Key_Left && row.isExpanded)) {
            if (canToggle)
                activate(index, isHeader ? SkillsListDelegate::Part::row : SkillsListDelegate::Part::chevron);
            m_list->setCurrentIndex(m_model->index(qMin(index, m_model->rowCount() - 1)));
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_list->indexAt(help->pos());
        if (index.isValid()) {
            const SkillsListRow &row = m_model->row(index.row());
            const QRect rect = m_list->visualRect(index);
            const bool onChevron
                = SkillsListDelegate::partAt(row, rect, help->pos()) == SkillsListDelegate::Part::chevron;
            const bool isHeader = row.kind == SkillsListRow::Kind::bundleHeader
                || row.kind == SkillsListRow::Kind::sourceHeader;
            if (onChevron || isHeader) {
                QToolTip::showText(
                    help->globalPos(), SkillsListDelegate::chevronHelp(row), m_list->viewport());
                return true;
            }
            const QRect packageLabel = SkillsListDelegate::packageLabelRect(row, rect, m_list->font());
            if (packageLabel.adjusted(-2, 0, 2, 0).contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                    QStringLiteral("This skill keeps its nested folder structure."), m_list->viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
