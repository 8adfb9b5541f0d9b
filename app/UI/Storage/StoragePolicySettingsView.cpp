#include "UI/Storage/StoragePolicySettingsView.h"

#include "Core/TandrelError.h"
#include "Storage/FolderChooser.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "Storage/StorageTexts.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Access/StatusLine.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StorageStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    StorageStyle::secondaryCaption(label);
    return label;
}

const int dayOptions[] = { 7, 14, 30, 60, 90 };

} // namespace

StoragePolicySettingsView::StoragePolicySettingsView(StoragePreferences &preferences, StorageMonitor &monitor,
    RecordingTransferModel &transfer, FolderChooser &chooser, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_monitor(monitor)
    , m_transfer(transfer)
    , m_chooser(chooser)
{
    auto *layout = new QVBoxLayout(this);

    auto *warnings = new QGroupBox(QStringLiteral("Storage warnings"), this);
    auto *warningsLayout = new QVBoxLayout(warnings);
    m_warnings = new QCheckBox(QStringLiteral("Show storage warnings"), warnings);
    warningsLayout->addWidget(m_warnings);
    m_warningGB = new QSpinBox(warnings);
    m_warningGB->setRange(1, 500);
    m_warningGB->setPrefix(QStringLiteral("Warn when Tandrel uses "));
    m_warningGB->setSuffix(QStringLiteral(" GB"));
    m_warningGB->setMaximumWidth(420);
    // Each field named by what it sets: the group's title is the same for both.
    m_warningGB->setAccessibleName(QStringLiteral("Warn when Tandrel uses this many GB"));
    warningsLayout->addWidget(m_warningGB);
    m_minimumFree = new QSpinBox(warnings);
    m_minimumFree->setRange(1, 100);
    m_minimumFree->setPrefix(StorageTexts::warnWhenFreeBelow);
    m_minimumFree->setSuffix(QStringLiteral(" GB free"));
    m_minimumFree->setMaximumWidth(420);
    m_minimumFree->setAccessibleName(QStringLiteral("Warn when free space is below this many GB"));
    warningsLayout->addWidget(m_minimumFree);
    warningsLayout->addWidget(note(
        QStringLiteral("Warnings appear in Tandrel. They do not delete or offload anything."), warnings));
    layout->addWidget(warnings);

    auto *automatic = new QGroupBox(QStringLiteral("Automatic offloading"), this);
    auto *automaticLayout = new QVBoxLayout(automatic);
    m_automatic = new QCheckBox(QStringLiteral("Automatically offload older recording media"), automatic);
    automaticLayout->addWidget(m_automatic);
    auto *daysRow = new QFormLayout();
    m_days = new QComboBox(automatic);
    for (const int days : dayOptions)
        m_days->addItem(QStringLiteral("%1 days after the last change").arg(days), days);
    daysRow->addRow(QStringLiteral("Keep recordings locally for"), m_days);
    automaticLayout->addLayout(daysRow);

    auto *destinationRow = new QHBoxLayout();
    auto *destinationColumn = new QVBoxLayout();
    destinationColumn->setSpacing(4);
    auto *heading = new QLabel(QStringLiteral("Offload destination"), automatic);
    StorageStyle::headline(heading);
    destinationColumn->addWidget(heading);
    m_destination = new QLabel(automatic);
    m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_destination->setTextFormat(Qt::PlainText);
    StorageStyle::secondaryCaption(m_destination);
    destinationColumn->addWidget(m_destination);
    m_destinationStatus = new StatusLine(automatic);
    destinationColumn->addWidget(m_destinationStatus);
    destinationRow->addLayout(destinationColumn, 1);
    m_chooseFolder = new QPushButton(QStringLiteral("Choose Folder…"), automatic);
    destinationRow->addWidget(m_chooseFolder, 0, Qt::AlignTop);
    automaticLayout->addLayout(destinationRow);

    automaticLayout->addWidget(
        note(QStringLiteral(
                 "While Tandrel is open, eligible recordings are copied and verified before local "
                 "audio/video is removed. Documents and screenshots stay here. Recently changed, selected, "
                 "unfinished, and already archived recordings are skipped. An open recording editor or an "
                 "active capture pauses automatic work."),
            automatic));
    automaticLayout->addWidget(note(
        QStringLiteral(
            "If the drive is disconnected or a transfer fails, originals are retained unless already "
            "safely archived. Interrupted offloads can be restored. Failed or cancelled attempts wait at "
            "least an hour before retrying."),
        automatic));
    // Check Now's and the automatic offload's results, spoken as they show.
    m_status = new StatusLine(automatic, false);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    automaticLayout->addWidget(m_status);
    m_checkNow = new QPushButton(QStringLiteral("Check Now"), automatic);
    automaticLayout->addWidget(m_checkNow, 0, Qt::AlignLeft);
    m_transferStatus
        = new RecordingTransferStatus(m_transfer, RecordingTransferModel::automaticOrigin(), automatic);
    automaticLayout->addWidget(m_transferStatus);
    layout->addWidget(automatic);
    layout->addStretch(1);

    connect(m_warnings, &QCheckBox::toggled, this, [this](bool on) {
        StoragePolicy policy = m_preferences.policy();
        policy.warningsEnabled = on;
        m_preferences.setPolicy(policy);
    });
    connect(m_warningGB, &QSpinBox::valueChanged, this, [this](int value) {
        StoragePolicy policy = m_preferences.policy();
        policy.warningGB = value;
        m_preferences.setPolicy(policy);
    });
    connect(m_minimumFree, &QSpinBox::valueChanged, this, [this](int value) {
        StoragePolicy policy = m_preferences.policy();
        policy.minimumFreeGB = value;
        m_preferences.setPolicy(policy);
    });
    connect(m_automatic, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            StoragePolicy policy = m_preferences.policy();
            policy.automaticOffloadEnabled = false;
            m_preferences.setPolicy(policy);
            return;
        }
        // The toggle shows off until the confirmation enables it.
        const QSignalBlocker blocker(m_automatic);
        m_automatic->setChecked(false);
        confirmAutomatic();
    });
    connect(m_days, &QComboBox::activated, this, [this](int index) {
        StoragePolicy policy = m_preferences.policy();
        policy.offloadAfterDays = m_days->itemData(index).toInt();
        m_preferences.setPolicy(policy);
    });
    connect(m_chooseFolder, &QPushButton::clicked, this, &StoragePolicySettingsView::chooseDestination);
    // A check runs for a moment: Check Now stays in use meanwhile (a button put
    // out of use under the keys sends them away), and a press during one waits for it.
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_checkAsked)
            return;
        m_checkAsked = true;
        m_checkRan = m_monitor.checking();
        if (!m_checkRan)
            m_monitor.check(true, true);
    });
    connect(&m_monitor, &StorageMonitor::stateChanged, this, [this] {
        if (m_checkAsked && m_monitor.checking())
            m_checkRan = true;
    });
    connect(&m_monitor, &StorageMonitor::checkFinished, this, [this] {
        if (!std::exchange(m_checkAsked, false))
            return;
        const bool attention = m_monitor.automaticNeedsAttention() || m_monitor.warning().has_value();
        if (!m_checkRan)
            m_checkResult = QStringLiteral("Storage was not checked: a recording or a transfer is running.");
        else if (!m_monitor.lastAutomaticMessage().isEmpty()
            && (m_preferences.policy().automaticOffloadEnabled || m_monitor.automaticNeedsAttention()))
            m_checkResult = QStringLiteral("Storage checked. ") + m_monitor.lastAutomaticMessage();
        else if (m_monitor.warning())
            m_checkResult = QStringLiteral("Storage checked. ") + *m_monitor.warning();
        else
            m_checkResult = QStringLiteral("Storage checked: nothing needs attention.");
        m_status->report(m_checkResult, attention || !m_checkRan ? StatusLine::Kind::error : StatusLine::Kind::result,
            true);
    });

    connect(&m_preferences, &StoragePreferences::policyChanged, this, &StoragePolicySettingsView::fill);
    connect(
        &m_preferences, &StoragePreferences::destinationPathChanged, this, &StoragePolicySettingsView::fill);
    connect(&m_monitor, &StorageMonitor::stateChanged, this, &StoragePolicySettingsView::fill);
    connect(&m_transfer, &RecordingTransferModel::stateChanged, this, &StoragePolicySettingsView::fill);
    fill();
}

void StoragePolicySettingsView::fill()
{
    const StoragePolicy &policy = m_preferences.policy();
    const QSignalBlocker warningsBlocker(m_warnings);
    const QSignalBlocker warningBlocker(m_warningGB);
    const QSignalBlocker freeBlocker(m_minimumFree);
    const QSignalBlocker automaticBlocker(m_automatic);
    const QSignalBlocker daysBlocker(m_days);
    m_warnings->setChecked(policy.warningsEnabled);
    m_warningGB->setValue(static_cast<int>(std::clamp<qint64>(policy.warningGB, 1, 500)));
    m_minimumFree->setValue(static_cast<int>(std::clamp<qint64>(policy.minimumFreeGB, 1, 100)));
    m_warningGB->setEnabled(policy.warningsEnabled);
    m_minimumFree->setEnabled(policy.warningsEnabled);

    const QString &path = m_preferences.destinationPath();
    m_automatic->setChecked(policy.automaticOffloadEnabled);
    m_automatic->setEnabled(!path.isEmpty());
    m_days->setCurrentIndex(m_days->findData(static_cast<int>(policy.offloadAfterDays)));
    m_destination->setText(path.isEmpty()
            ? QStringLiteral("Choose an external or network folder to enable automatic offloading.")
            : path);
    m_chooseFolder->setEnabled(!m_transfer.isBusy());

    const QString automaticMessage = m_monitor.lastAutomaticMessage();
    if (!automaticMessage.isEmpty()
        && (policy.automaticOffloadEnabled || m_monitor.automaticNeedsAttention()))
        m_status->report(automaticMessage,
            m_monitor.automaticNeedsAttention() ? StatusLine::Kind::error : StatusLine::Kind::result, false);
    else if (!m_checkResult.isEmpty())
        m_status->restate(m_checkResult,
            m_monitor.warning() || !m_checkRan ? StatusLine::Kind::error : StatusLine::Kind::result);
    else
        m_status->clear();
    if (m_transfer.isBusy())
        ScreenFocus::disableKeepingKeysNear(m_checkNow);
    else
        m_checkNow->setEnabled(true);
    m_transferStatus->setVisible(m_transfer.isBusy());
}

void StoragePolicySettingsView::confirmAutomatic()
{
    if (m_confirmation)
        return;
    const StoragePolicy &policy = m_preferences.policy();
    m_confirmation = new QMessageBox(QMessageBox::Question, QStringLiteral("Enable automatic offloading?"),
        QStringLiteral(
            "Recordings unchanged for %1 days will be archived to %2. Local audio/video will be removed "
            "only after verification. You will need this archive to restore media. You can turn this "
            "off at any time.")
            .arg(policy.offloadAfterDays)
            .arg(m_preferences.destinationPath()),
        QMessageBox::NoButton, this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *enable
        = m_confirmation->addButton(QStringLiteral("Enable Automatic Offloading"), QMessageBox::AcceptRole);
    m_confirmation->addButton(QMessageBox::Cancel);
    connect(m_confirmation, &QMessageBox::finished, this, [this, enable] {
        if (!m_confirmation || m_confirmation->clickedButton() != enable)
            return;
        try {
            m_preferences.resolveDestination();
        } catch (const TandrelError &error) {
            showDestinationError(error.description());
            return;
        }
        StoragePolicy policy = m_preferences.policy();
        policy.automaticOffloadEnabled = true;
        m_preferences.setPolicy(policy);
    });
    m_confirmation->open();
}

void StoragePolicySettingsView::chooseDestination()
{
    FolderRequest request;
    request.title = QStringLiteral("Choose an automatic offload destination");
    request.message = QStringLiteral(
        "Use an external or network drive. Cloud-sync folders do not verify cloud upload completion.");
    request.canCreateFolders = true;
    const std::optional<QString> folder = m_chooser.chooseFolder(request);
    if (!folder || folder->isEmpty())
        return;
    try {
        m_preferences.setDestination(*folder);
    } catch (const TandrelError &error) {
        showDestinationError(error.description());
        return;
    }
    m_destinationStatus->report(
        QStringLiteral("Offload destination set to %1.").arg(m_preferences.destinationPath()));
}

void StoragePolicySettingsView::showDestinationError(const QString &message)
{
    // Under the folder it concerns, spoken, the keys left on the button pressed.
    m_destinationStatus->report(message, StatusLine::Kind::error);
}
