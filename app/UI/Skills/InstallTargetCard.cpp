#include "UI/Skills/InstallTargetCard.h"

#include "Skills/InstallInstructionBuilder.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString kindSymbol(InstallTargetKind kind)
{
    switch (kind) {
    case InstallTargetKind::claude:
        return QStringLiteral("sparkles");
    case InstallTargetKind::codex:
        return QStringLiteral("terminal");
    case InstallTargetKind::agentsShared:
        return QStringLiteral("person.2");
    case InstallTargetKind::cursor:
        return QStringLiteral("cursorarrow");
    case InstallTargetKind::gemini:
        return QStringLiteral("diamond");
    case InstallTargetKind::chatGPT:
        return QStringLiteral("bubble.left.and.bubble.right");
    }
    return {};
}

void putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

InstallTargetCard::InstallTargetCard(
    const InstallTargetDefinition &target, OpenActions actions, QWidget *parent)
    : TintedPanel(parent)
    , m_target(target)
    , m_actions(std::move(actions))
{
    setAccessibleName(target.title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(kindSymbol(target.kind), 18));
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = plainLabel(target.title, this);
    LibraryStyle::headline(title);
    auto *subtitle = plainLabel(target.subtitle, this);
    subtitle->setWordWrap(true);
    LibraryStyle::caption(subtitle);
    LibraryStyle::setTone(subtitle, LibraryStyle::Tone::secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    column->addLayout(header);

    if (target.folderURL) {
        auto *status = new QHBoxLayout;
        status->setSpacing(4);
        m_statusIcon = new QLabel(this);
        AccessibleKind::hideDecoration(m_statusIcon);
        m_statusText = plainLabel(QString(), this);
        LibraryStyle::caption(m_statusText);
        status->addWidget(m_statusIcon);
        status->addWidget(m_statusText);
        status->addStretch(1);
        column->addLayout(status);
        m_folderPath = new ElidedLabel(*target.folderURL, this);
        LibraryStyle::caption(m_folderPath);
        LibraryStyle::setTone(m_folderPath, LibraryStyle::Tone::tertiary);
        column->addWidget(m_folderPath);
    } else {
        m_hint = plainLabel(target.installHint, this);
        m_hint->setWordWrap(true);
        LibraryStyle::caption(m_hint);
        LibraryStyle::setTone(m_hint, LibraryStyle::Tone::secondary);
        column->addWidget(m_hint);
    }
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_open = iconButton(target.folderURL ? QStringLiteral("Open Folder") : QStringLiteral("Open Docs"),
        QStringLiteral("arrow.up.right.square"));
    m_copyPath = iconButton(QStringLiteral("Copy Path"), QStringLiteral("doc.on.doc"));
    m_copyCommand = iconButton(QStringLiteral("Copy Command"), QStringLiteral("terminal"));
    buttons->addWidget(m_open);
    buttons->addWidget(m_copyPath);
    buttons->addWidget(m_copyCommand);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_open, &QToolButton::clicked, this, &InstallTargetCard::open);
    connect(m_copyPath, &QToolButton::clicked, this, &InstallTargetCard::copyPath);
    connect(m_copyCommand, &QToolButton::clicked, this, &InstallTargetCard::copyCommand);
    refresh();
}

QToolButton *InstallTargetCard::iconButton(const QString &title, const QString &symbol)
{
    auto *button = new QToolButton(this);
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    return button;
}

void InstallTargetCard::setPackage(const std::optional<InstallPackageSource> &package)
{
    m_package = package;
    refresh();
}

void InstallTargetCard::refresh()
{
    if (m_target.folderURL) {
        // Anything at the path counts, a file too: the open button then shows it.
        const QFileInfo info(*m_target.folderURL);
        m_folderFound = info.exists() || info.isSymLink();
        m_statusIcon->setPixmap(LibraryStyle::symbolPixmap(
            m_folderFound ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("questionmark.folder"),
            12));
        m_statusText->setText(
            m_folderFound ? QStringLiteral("Folder found") : QStringLiteral("Folder not found"));
        LibraryStyle::setTone(
            m_statusText, m_folderFound ? LibraryStyle::Tone::green : LibraryStyle::Tone::orange);
    }
    m_open->setEnabled(!m_target.folderURL || m_folderFound);
    m_copyPath->setEnabled(m_package.has_value());
    m_copyCommand->setEnabled(m_package.has_value() && m_target.folderURL.has_value());
}

void InstallTargetCard::open()
{
    if (m_target.folderURL) {
        if (m_actions.reveal)
            m_actions.reveal(*m_target.folderURL);
    } else if (m_target.docsURL && m_actions.openURL) {
        m_actions.openURL(*m_target.docsURL);
    }
}

void InstallTargetCard::copyPath()
{
    if (!m_package)
        return;
    putOnClipboard(m_package->packageURL);
    emit noticed(QStringLiteral("Copied package path for ") + m_package->title + QLatin1Char('.'));
}

void InstallTargetCard::copyCommand()
{
    if (!m_package)
        return;
    const std::optional<QString> command
        = InstallInstructionBuilder::installCommand(m_package->packageURL, m_target, m_package->installName);
    if (!command)
        return;
    putOnClipboard(*command);
    emit noticed(QStringLiteral("Copied install command for ") + m_target.title + QLatin1Char('.'));
}
