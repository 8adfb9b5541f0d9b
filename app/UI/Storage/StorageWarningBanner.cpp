#include "UI/Storage/StorageWarningBanner.h"

#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Storage/StorageStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

StorageWarningBanner::StorageWarningBanner(StorageMonitor &monitor, StoragePreferences &preferences,
    std::function<void()> openSettings, QWidget *parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_preferences(preferences)
    , m_openSettings(std::move(openSettings))
{
    StorageStyle::barBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("externaldrive.badge.exclamationmark")).pixmap(20, 20));
    icon->setAccessibleName(QString());
    layout->addWidget(icon);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);
    m_manage = new QPushButton(QStringLiteral("Manage Storage"), this);
    connect(m_manage, &QPushButton::clicked, this, [this] {
        QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
        if (m_openSettings)
            m_openSettings();
    });
    layout->addWidget(m_manage);
    connect(&m_monitor, &StorageMonitor::stateChanged, this, &StorageWarningBanner::refresh);
    connect(&m_preferences, &StoragePreferences::policyChanged, this, &StorageWarningBanner::refresh);
    refresh();
}

std::optional<QString> StorageWarningBanner::message() const
{
    const StoragePolicy &policy = m_preferences.policy();
    if (policy.warningsEnabled && m_monitor.warning())
        return m_monitor.warning();
    if (policy.automaticOffloadEnabled && m_monitor.automaticNeedsAttention())
        return m_monitor.lastAutomaticMessage();
    return std::nullopt;
}

void StorageWarningBanner::refresh()
{
    const std::optional<QString> text = message();
    m_message->setText(text.value_or(QString()));
    setVisible(text.has_value());
}
