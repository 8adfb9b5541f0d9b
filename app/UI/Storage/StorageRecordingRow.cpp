#include "UI/Storage/StorageRecordingRow.h"

#include "Library/SessionMeta.h"
#include "Storage/ByteCountText.h"
#include "Storage/RecordingArchiveNames.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Storage/StorageStyle.h"
#include "UI/Text/MnemonicText.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

StorageRecordingRow::StorageRecordingRow(const Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto *column = new QVBoxLayout();
    column->setSpacing(0);
    // A check box reads "&" as a mnemonic: "R&D" would show as "RD".
    m_check = new QCheckBox(MnemonicText::literal(displayName()), this);
    // A long name ends in an ellipsis rather than push the size out of the row;
    // assistive tools read it whole.
    m_check->setSizePolicy(QSizePolicy::Ignored, m_check->sizePolicy().verticalPolicy());
    m_check->setMinimumWidth(
        m_check->sizeHint().width() - m_check->fontMetrics().horizontalAdvance(displayName()));
    m_check->setAccessibleName(displayName());
    m_check->installEventFilter(this);
    column->addWidget(m_check);
    m_date
        = new QLabel(QLocale().toString(session.createdAt.toLocalTime().date(), QLocale::ShortFormat), this);
    StorageStyle::secondaryCaption(m_date);
    m_date->setIndent(24);
    column->addWidget(m_date);
    layout->addLayout(column, 1);
    m_archived = new QLabel(QStringLiteral("Archived"), this);
    StorageStyle::caption(m_archived);
    layout->addWidget(m_archived);
    m_unfinished = new QLabel(QStringLiteral("Unfinished"), this);
    StorageStyle::secondaryCaption(m_unfinished);
    m_unfinished->setWordWrap(false);
    layout->addWidget(m_unfinished);
    m_size = new QLabel(this);
    QFont mono = m_size->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_size->setFont(mono);
    m_size->setMinimumWidth(80);
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_size);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) { emit toggled(m_session.id, on); });
}

bool StorageRecordingRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_check && event->type() == QEvent::Resize)
        elideName();
    return QWidget::eventFilter(watched, event);
}

void StorageRecordingRow::elideName()
{
    const QString name = displayName();
    const int room = m_check->width() - m_check->minimumWidth();
    const QString shown = m_check->fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, room));
    m_check->setText(MnemonicText::literal(shown));
    m_check->setToolTip(shown == name ? QString() : name);
}

QString StorageRecordingRow::displayName() const
{
    return m_session.name && !m_session.name->isEmpty() ? *m_session.name : m_session.id;
}

bool StorageRecordingRow::hasFinishedMeta(const Session &session)
{
    const std::optional<SessionMeta> meta = SessionMeta::read(session.metaPath());
    return meta && meta->final;
}

void StorageRecordingRow::update(std::optional<qint64> size, bool selected, bool selectable)
{
    const bool archived = RecordingArchiveNames::hasReceipt(m_session.folder);
    const bool unfinished = !hasFinishedMeta(m_session);
    m_archived->setVisible(archived);
    m_unfinished->setVisible(unfinished);
    m_size->setText(size ? ByteCountText::format(*size) : QStringLiteral("\u2014"));
    const QSignalBlocker blocker(m_check);
    m_check->setChecked(selected);
    m_check->setEnabled(selectable);

    // Read out as the row shows it; the check box by the recording's whole name.
    QStringList details { m_date->text() };
    if (archived)
        details << m_archived->text();
    if (unfinished)
        details << m_unfinished->text();
    if (size)
        details << m_size->text();
    const QString described = details.join(QStringLiteral(", "));
    const QString named = displayName() + QStringLiteral(", ") + described;
    if (accessibleName() != named)
        setAccessibleName(named);
    if (m_check->accessibleDescription() != described)
        m_check->setAccessibleDescription(described);
}
