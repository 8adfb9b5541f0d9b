#include "UI/Editors/SOPDraftUnavailable.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/Announcer.h"
#include "UI/Icons/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SOPDraftUnavailable::SOPDraftUnavailable(bool canRetry, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(14);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.badge.exclamationmark")).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("SOP Draft Unavailable"), this);
    QFont bold = title->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMaximumWidth(560);
    layout->addWidget(m_text, 0, Qt::AlignCenter);
    m_retry = new QPushButton(QStringLiteral("Retry SOP Generation"), this);
    m_retry->setDefault(true);
    m_retry->setToolTip(
        QStringLiteral("Retry deterministic SOP generation from the preserved capture evidence."));
    m_retry->setEnabled(canRetry);
    connect(m_retry, &QPushButton::clicked, this, &SOPDraftUnavailable::retryRequested);
    layout->addWidget(m_retry, 0, Qt::AlignCenter);
}

void SOPDraftUnavailable::setDescription(const QString &text)
{
    m_text->setText(text);
    speakIfNew();
}

void SOPDraftUnavailable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    speakIfNew();
}

void SOPDraftUnavailable::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Left and come back to: said again.
    if (window()->isVisible())
        m_spoken.clear();
}

void SOPDraftUnavailable::speakIfNew()
{
    if (!isVisible() || m_text->text().isEmpty() || m_text->text() == m_spoken)
        return;
    if (!m_announcer)
        m_announcer = new Announcer(this);
    m_spoken = m_text->text();
    m_announcer->announce(m_spoken);
}
