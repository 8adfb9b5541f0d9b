#include "UI/Skills/SkillFolderSection.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/SkillFilePane.h"
#include "UI/Skills/SkillFileTreeView.h"
#include "UI/Skills/SymbolButton.h"
#include "UI/Skills/WrappingLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

SkillFolderSection::SkillFolderSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skillFolder"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#skillFolder { background: rgba(128,128,128,0.06); border-radius: 6px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    // The title and the buttons wrap onto further lines rather than widen a narrow pane.
    auto *header = new QWidget(this);
    auto *headerLayout = new WrappingLayout(header, 6, 6);
    auto *titleBox = new QWidget(header);
    auto *titleLayout = new QHBoxLayout(titleBox);
    titleLayout->setContentsMargins(0, 0, 4, 0);
    titleLayout->setSpacing(10);
    auto *icon = new QLabel(titleBox);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("folder"), 16));
    auto *title = new QLabel(QStringLiteral("Skill folder"), titleBox);
    LibraryStyle::headline(title);
    titleLayout->addWidget(icon);
    titleLayout->addWidget(title);
    headerLayout->addWidget(titleBox);
    QPushButton *newFile
        = SymbolButton::create(QStringLiteral("doc.badge.plus"), QStringLiteral("New File"), header);
    QPushButton *newFolder
        = SymbolButton::create(QStringLiteral("folder.badge.plus"), QStringLiteral("New Folder"), header);
    m_rename = SymbolButton::create(QStringLiteral("pencil"), QStringLiteral("Rename"), header);
    m_delete = SymbolButton::create(QStringLiteral("trash"), QStringLiteral("Delete"), header);
    QPushButton *reveal
        = SymbolButton::create(QStringLiteral("arrow.up.right.square"), QStringLiteral("Reveal"), header);
    for (QPushButton *button : { newFile, newFolder, m_rename, m_delete, reveal })
        headerLayout->addWidget(button);
    layout->addWidget(header);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setMinimumHeight(420);
    m_split->setChildrenCollapsible(false);
    m_tree = new SkillFileTreeView(m_split);
    m_tree->setAccessibleName(QStringLiteral("Skill files"));
    m_tree->setMinimumSize(120, 120);
    m_tree->setMaximumWidth(320);
    m_pane = new SkillFilePane(m_split);
    m_pane->setMinimumSize(180, 300);
    m_split->addWidget(m_tree);
    m_split->addWidget(m_pane);
    m_split->setSizes({ 230, 500 });
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    layout->addWidget(m_split, 1);

    connect(newFile, &QPushButton::clicked, this, &SkillFolderSection::newFileRequested);
    connect(newFolder, &QPushButton::clicked, this, &SkillFolderSection::newFolderRequested);
    connect(m_rename, &QPushButton::clicked, this, &SkillFolderSection::renameRequested);
    connect(m_delete, &QPushButton::clicked, this, &SkillFolderSection::deleteRequested);
    connect(reveal, &QPushButton::clicked, this, &SkillFolderSection::revealRequested);
}

void SkillFolderSection::setEntryActionsEnabled(bool enabled)
{
    m_rename->setEnabled(enabled);
    m_delete->setEnabled(enabled);
}

void SkillFolderSection::setStacked(bool stacked)
{
    const Qt::Orientation orientation = stacked ? Qt::Vertical : Qt::Horizontal;
    if (m_split->orientation() == orientation)
        return;
    m_split->setOrientation(orientation);
    m_split->setMinimumHeight(stacked ? 560 : 420);
    m_tree->setMaximumWidth(stacked ? QWIDGETSIZE_MAX : 320);
    m_tree->setMaximumHeight(stacked ? 200 : QWIDGETSIZE_MAX);
}
