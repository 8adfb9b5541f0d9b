#include "UI/Shell/VoicePermissionsBanner.h"

#include "Platform/MicrophoneMissing.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VoicePermissionsBanner::VoicePermissionsBanner(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("mic.circle")).pixmap(22, 22));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new QLabel(this);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_headline->setWordWrap(true);
    m_caption = new QLabel(this);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    m_caption->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_caption);
    row->addLayout(texts, 1);
    m_review = new QPushButton(QStringLiteral("Review Permissions"), this);
    row->addWidget(m_review);
    connect(m_review, &QPushButton::clicked, this, &VoicePermissionsBanner::reviewRequested);
    showSoundServer(SoundServerState::running);
}

void VoicePermissionsBanner::showSoundServer(SoundServerState state)
{
    switch (state) {
    case SoundServerState::running:
        m_headline->setText(QStringLiteral("Voice notes need Microphone permission"));
        break;
    case SoundServerState::none:
        m_headline->setText(QStringLiteral("Voice notes need a sound server; none is running."));
        break;
    case SoundServerState::startedAfterTandrel:
        m_headline->setText(QStringLiteral("Voice notes need Tandrel started again"));
        break;
    }
    // The same words as the Permissions sheet's Microphone row.
    m_caption->setText(QStringLiteral("Core recording works now. ") + MicrophoneMissing::reason(state));
}

QString VoicePermissionsBanner::headline() const
{
    return m_headline->text();
}

QString VoicePermissionsBanner::caption() const
{
    return m_caption->text();
}
