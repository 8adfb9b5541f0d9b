#include "UI/Skills/DraftRecoveryNotice.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/WrappingLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

DraftRecoveryNotice::DraftRecoveryNotice(const QString &kindName, QWidget *parent)
    : QWidget(parent)
    , m_kindName(kindName)
{
    setObjectName(QStringLiteral("draftRecoveryNotice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#draftRecoveryNotice { background: rgba(224,123,0,0.14); border: 1px solid rgba(224,123,0,0.5); "
        "border-radius: 6px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("exclamationmark.triangle"), 16));
    layout->addWidget(icon, 0, Qt::AlignTop);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(120);
    layout->addWidget(m_message, 1);
    auto *buttons = new QWidget(this);
    auto *buttonsLayout = new WrappingLayout(buttons, 6, 6);
    m_restore = new QPushButton(QStringLiteral("Restore Edits"), buttons);
    m_restore->setAutoDefault(false);
    m_restore->setToolTip(QStringLiteral("Put the kept edits back into the editor as unsaved changes."));
    m_discard = new QPushButton(QStringLiteral("Discard"), buttons);
    m_discard->setAutoDefault(false);
    m_discard->setToolTip(
        QStringLiteral("Delete the kept edits; the saved %1 stays as it is.").arg(kindName));
    buttonsLayout->addWidget(m_restore);
    buttonsLayout->addWidget(m_discard);
    layout->addWidget(buttons, 0, Qt::AlignVCenter);
    connect(m_restore, &QPushButton::clicked, this, &DraftRecoveryNotice::restoreRequested);
    connect(m_discard, &QPushButton::clicked, this, &DraftRecoveryNotice::discardRequested);
    hide();
}

void DraftRecoveryNotice::offer(const QDateTime &recoveredAt)
{
    m_message->setText(
        QStringLiteral("Unsaved edits to this %1 were kept when Tandrel ended on %2.")
            .arg(m_kindName, QLocale().toString(recoveredAt.toLocalTime(), QLocale::ShortFormat)));
    show();
}

QString DraftRecoveryNotice::message() const
{
    return m_message->text();
}
