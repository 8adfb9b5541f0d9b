#include "UI/Skills/EntryFieldsForm.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/EntryMetadataEdits.h"
#include "UI/Skills/WrappingLayout.h"
#include "UI/Text/MnemonicText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Below this width the collection and tags columns go one above the other.
constexpr int sideBySideMinimumWidth = 2 * 280 + 16;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    LibraryStyle::caption(label);
    LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
    return label;
}

QVBoxLayout *column(QLabel *label, QWidget *field)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(4);
    layout->addWidget(label);
    if (field) {
        // The caption names the field for assistive technology too.
        label->setBuddy(field);
        layout->addWidget(field);
    }
    return layout;
}

} // namespace

EntryFieldsForm::EntryFieldsForm(
    const QString &namePlaceholder, std::function<QStringList()> collectionNames, QWidget *parent)
    : QWidget(parent)
    , m_collectionNames(std::move(collectionNames))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(namePlaceholder);
    auto *nameLabel = fieldLabel(QStringLiteral("Name"), this);
    nameLabel->setBuddy(m_name);
    layout->addLayout(column(nameLabel, m_name));
    m_description = new QLineEdit(this);
    m_description->setPlaceholderText(QStringLiteral("One-line description shown in lists"));
    auto *descriptionLabel = fieldLabel(QStringLiteral("Description"), this);
    descriptionLabel->setBuddy(m_description);
    layout->addLayout(column(descriptionLabel, m_description));

    auto *metadata = new QBoxLayout(QBoxLayout::LeftToRight);
    m_metadata = metadata;
    metadata->setSpacing(16);
    auto *collectionLabel = fieldLabel(QStringLiteral("Collection"), this);
    auto *collectionColumn = column(collectionLabel, nullptr);
    auto *collectionRow = new QHBoxLayout;
    m_collection = new QLineEdit(this);
    m_collection->setPlaceholderText(QStringLiteral("Collection"));
    collectionLabel->setBuddy(m_collection);
    m_pick = new QPushButton(QStringLiteral("Pick…"), this);
    m_pick->setAccessibleName(QStringLiteral("Pick Collection"));
    m_pick->setFixedWidth(90);
    m_pickMenu = new QMenu(m_pick);
    m_pick->setMenu(m_pickMenu);
    collectionRow->addWidget(m_collection, 1);
    collectionRow->addWidget(m_pick);
    collectionColumn->addLayout(collectionRow);
    collectionColumn->addStretch(1);
    metadata->addLayout(collectionColumn, 1);

    auto *tagsColumn = column(fieldLabel(QStringLiteral("Tags"), this), nullptr);
    m_chips = new QWidget(this);
    m_chipsLayout = new WrappingLayout(m_chips, 6, 4);
    tagsColumn->addWidget(m_chips);
    auto *tagRow = new QHBoxLayout;
    m_tag = new QLineEdit(this);
    m_tag->setPlaceholderText(QStringLiteral("Add tag"));
    m_tag->setAccessibleName(QStringLiteral("Add tag"));
    m_addTag = new QPushButton(QStringLiteral("Add"), this);
    m_addTag->setAccessibleName(QStringLiteral("Add Tag"));
    m_addTag->setEnabled(false);
    tagRow->addWidget(m_tag, 1);
    tagRow->addWidget(m_addTag);
    tagsColumn->addLayout(tagRow);
    metadata->addLayout(tagsColumn, 1);
    layout->addLayout(metadata);

    connect(m_name, &QLineEdit::textEdited, this, &EntryFieldsForm::nameEdited);
    connect(m_description, &QLineEdit::textEdited, this, &EntryFieldsForm::descriptionEdited);
    connect(m_collection, &QLineEdit::returnPressed, this, &EntryFieldsForm::collectionCommitRequested);
    connect(m_pickMenu, &QMenu::aboutToShow, this, &EntryFieldsForm::rebuildPickMenu);
    connect(m_tag, &QLineEdit::returnPressed, this, &EntryFieldsForm::tagCommitRequested);
    connect(m_addTag, &QPushButton::clicked, this, &EntryFieldsForm::tagCommitRequested);
    connect(m_tag, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_addTag->setEnabled(EntryMetadataEdits::canAddTag(text)); });
    rebuildPickMenu();
    rebuildChips({});
}

void EntryFieldsForm::setEntry(const EntryFields &fields)
{
    // A field the user is not typing in shows the start of its text.
    if (m_name->text() != fields.name) {
        m_name->setText(fields.name);
        if (!m_name->hasFocus())
            m_name->setCursorPosition(0);
    }
    if (m_description->text() != fields.description) {
        m_description->setText(fields.description);
        if (!m_description->hasFocus())
            m_description->setCursorPosition(0);
    }
    if (fields.tags != m_shownTags || m_chipsLayout->count() == 0)
        rebuildChips(fields.tags);
}

void EntryFieldsForm::setEnabledForDraft(bool hasDraft)
{
    setEnabled(hasDraft);
}

QString EntryFieldsForm::collectionDraft() const
{
    return m_collection->text();
}

void EntryFieldsForm::setCollectionDraft(const QString &text)
{
    m_collection->setText(text);
    if (!m_collection->hasFocus())
        m_collection->setCursorPosition(0);
}

QString EntryFieldsForm::newTag() const
{
    return m_tag->text();
}

void EntryFieldsForm::setNewTag(const QString &text)
{
    m_tag->setText(text);
}

void EntryFieldsForm::rebuildPickMenu()
{
    m_pickMenu->clear();
    const QStringList names = m_collectionNames ? m_collectionNames() : QStringList();
    for (const QString &name : names) {
        m_pickMenu->addAction(MnemonicText::literal(name), this, [this, name] {
            m_collection->setText(name);
            emit collectionCommitRequested();
        });
    }
    if (!names.isEmpty())
        m_pickMenu->addSeparator();
    m_pickMenu->addAction(QStringLiteral("Clear"), this, [this] {
        m_collection->clear();
        emit collectionCommitRequested();
    });
}

void EntryFieldsForm::rebuildChips(const QStringList &tags)
{
    m_shownTags = tags;
    // A chip's own remove button may be the one asking: its widgets go later.
    while (QLayoutItem *item = m_chipsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (tags.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No tags"), m_chips);
        LibraryStyle::caption(none);
        LibraryStyle::setTone(none, LibraryStyle::Tone::tertiary);
        m_chipsLayout->addWidget(none);
    }
    for (const QString &tag : tags) {
        auto *chip = new QWidget(m_chips);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(
            QStringLiteral("#tagChip { background: rgba(128,128,128,0.15); border-radius: 9px; }"));
        auto *chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(8, 3, 8, 3);
        chipLayout->setSpacing(4);
        auto *text = new ElidedLabel(QStringLiteral("#") + tag, chip, Qt::ElideRight);
        LibraryStyle::caption(text);
        auto *remove = new QPushButton(chip);
        remove->setObjectName(QStringLiteral("remove:") + tag);
        remove->setFlat(true);
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill")));
        remove->setIconSize(QSize(10, 10));
        remove->setFixedSize(14, 14);
        remove->setToolTip(QStringLiteral("Remove tag"));
        remove->setAccessibleName(QStringLiteral("Remove tag ") + tag);
        chipLayout->addWidget(text);
        chipLayout->addWidget(remove);
        connect(remove, &QPushButton::clicked, this, [this, tag] { emit tagRemoveRequested(tag); });
        m_chipsLayout->addWidget(chip);
    }
}

bool EntryFieldsForm::showsMetadataSideBySide() const
{
    return m_metadata->direction() == QBoxLayout::LeftToRight;
}

void EntryFieldsForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto direction
        = event->size().width() >= sideBySideMinimumWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_metadata->direction() != direction)
        m_metadata->setDirection(direction);
}

QStringList EntryFieldsForm::tagTexts() const
{
    QStringList texts;
    for (QLabel *label : m_chips->findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        texts.append(elided ? elided->fullText() : label->text());
    }
    return texts;
}

QPushButton *EntryFieldsForm::removeButton(const QString &tag) const
{
    return m_chips->findChild<QPushButton *>(QStringLiteral("remove:") + tag);
}

void EntryFieldsForm::focusNameOnceShown(QObject *context, std::function<EntryFieldsForm *()> shown)
{
    QMetaObject::invokeMethod(
        context,
        [shown = std::move(shown)] {
            if (EntryFieldsForm *form = shown())
                form->nameField()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}
