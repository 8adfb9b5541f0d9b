#include "UI/Skills/SkillFilePane.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/SymbolButton.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

SkillFilePane::SkillFilePane(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *headerRow = new QHBoxLayout;
    m_headerIcon = new QLabel(this);
    AccessibleKind::hideDecoration(m_headerIcon);
    m_header = new ElidedLabel(this, Qt::ElideMiddle);
    LibraryStyle::caption(m_header);
    LibraryStyle::setTone(m_header, LibraryStyle::Tone::secondary);
    m_unsaved = new QLabel(QStringLiteral("Unsaved"), this);
    LibraryStyle::caption(m_unsaved);
    LibraryStyle::setTone(m_unsaved, LibraryStyle::Tone::orange);
    headerRow->addWidget(m_headerIcon);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    headerRow->addWidget(m_unsaved);
    layout->addLayout(headerRow);

    m_pages = new QStackedWidget(this);
    m_folderSelected = new UnavailableContentView(
        QStringLiteral("Folder selected"), QStringLiteral("folder"), QString(), m_pages);
    m_editor = new CodeEditorView(m_pages);
    m_editor->setAccessibleName(QStringLiteral("File text"));
    m_editor->setEditable(true);
    m_unavailablePage = new QWidget(m_pages);
    auto *unavailableLayout = new QVBoxLayout(m_unavailablePage);
    m_unavailable = new UnavailableContentView(QStringLiteral("Preview unavailable"),
        QStringLiteral("doc.badge.ellipsis"), QString(), m_unavailablePage);
    unavailableLayout->addWidget(m_unavailable, 1);
    QPushButton *reveal = SymbolButton::create(
        QStringLiteral("arrow.up.right.square"), QStringLiteral("Reveal in Files"), m_unavailablePage);
    unavailableLayout->addWidget(reveal, 0, Qt::AlignHCenter);
    unavailableLayout->addStretch(1);
    m_pages->addWidget(m_editor);
    m_pages->addWidget(m_folderSelected);
    m_pages->addWidget(m_unavailablePage);
    layout->addWidget(m_pages, 1);

    connect(reveal, &QPushButton::clicked, this, &SkillFilePane::revealRequested);
    connect(m_editor, &CodeEditorView::textEdited, this, &SkillFilePane::textEdited);
    connect(m_editor, &CodeEditorView::selectedTextChanged, this, &SkillFilePane::selectedTextChanged);
}

void SkillFilePane::setHeader(const QString &relativePath, bool isFolder)
{
    m_header->setFullText(relativePath);
    m_headerIcon->setPixmap(
        LibraryStyle::symbolPixmap(isFolder ? QStringLiteral("folder") : QStringLiteral("doc.text"), 12));
}

void SkillFilePane::showFolder(const QString &relativePath)
{
    setHeader(relativePath, true);
    m_pages->setCurrentWidget(m_folderSelected);
}

void SkillFilePane::showUnavailable(const QString &relativePath, const QString &reason)
{
    setHeader(relativePath, false);
    m_unavailable->setDescription(reason);
    m_pages->setCurrentWidget(m_unavailablePage);
}

void SkillFilePane::showText(const QString &relativePath, SkillFileLanguage language, const QString &text)
{
    setHeader(relativePath, false);
    m_editor->setLanguage(language);
    m_editor->setText(text);
    m_pages->setCurrentWidget(m_editor);
}

void SkillFilePane::replaceText(const QString &text)
{
    m_editor->setText(text);
}

void SkillFilePane::setUnsavedShown(bool shown)
{
    m_unsaved->setVisible(shown);
}

QString SkillFilePane::state() const
{
    if (m_pages->currentWidget() == m_folderSelected)
        return QStringLiteral("folder");
    if (m_pages->currentWidget() == m_unavailablePage)
        return QStringLiteral("unavailable");
    return QStringLiteral("editor");
}

QString SkillFilePane::header() const
{
    return m_header->fullText();
}

bool SkillFilePane::unsavedShown() const
{
    return !m_unsaved->isHidden();
}
