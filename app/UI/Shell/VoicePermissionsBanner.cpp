#include "UI/Shell/VoicePermissionsBanner.h"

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
    auto *headline = new QLabel(QStringLiteral("Voice notes need Microphone permission"), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto *caption
        = new QLabel(QStringLiteral("Core recording works now. Enable Microphone and Speech Recognition to "
                                    "narrate workflows."),
            this);
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setWordWrap(true);
    texts->addWidget(headline);
    texts->addWidget(caption);
    row->addLayout(texts, 1);
    m_review = new QPushButton(QStringLiteral("Review Permissions"), this);
    row->addWidget(m_review);
    connect(m_review, &QPushButton::clicked, this, &VoicePermissionsBanner::reviewRequested);
}
