#pragma once

#include "UI/Access/StatusLine.h"

#include <QPointer>
#include <QWidget>

class FolderChooser;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class RecordingTransferModel;
class RecordingTransferStatus;
class StorageMonitor;
class StoragePreferences;

// The Storage Rules tab: when warnings appear, and whether, after how long
// and to which folder recording media are offloaded automatically. Every
// control writes its field straight into the preferences; filling the
// controls never writes anything.
class StoragePolicySettingsView : public QWidget
{
    Q_OBJECT

public:
    StoragePolicySettingsView(StoragePreferences &preferences, StorageMonitor &monitor,
        RecordingTransferModel &transfer, FolderChooser &chooser, QWidget *parent = nullptr);

    QCheckBox *warningsToggle() const { return m_warnings; }
    QSpinBox *warningStepper() const { return m_warningGB; }
    QSpinBox *minimumFreeStepper() const { return m_minimumFree; }
    QCheckBox *automaticToggle() const { return m_automatic; }
    QComboBox *daysPicker() const { return m_days; }
    QLabel *destinationLabel() const { return m_destination; }
    QPushButton *chooseFolderButton() const { return m_chooseFolder; }
    StatusLine *automaticStatus() const { return m_status; }
    QPushButton *checkNowButton() const { return m_checkNow; }
    RecordingTransferStatus *transferStatus() const { return m_transferStatus; }
    QMessageBox *automaticConfirmation() const { return m_confirmation; }
    // A refused destination's reason, or the folder now used.
    StatusLine *destinationStatus() const { return m_destinationStatus; }

    void chooseDestination();

private:
    void fill();
    void confirmAutomatic();
    void showDestinationError(const QString &message);

    StoragePreferences &m_preferences;
    StorageMonitor &m_monitor;
    RecordingTransferModel &m_transfer;
    FolderChooser &m_chooser;
    QCheckBox *m_warnings;
    QSpinBox *m_warningGB;
    QSpinBox *m_minimumFree;
    QCheckBox *m_automatic;
    QComboBox *m_days;
    QLabel *m_destination;
    StatusLine *m_destinationStatus;
    QPushButton *m_chooseFolder;
    StatusLine *m_status;
    QPushButton *m_checkNow;
    // A Check Now the person pressed: whether it ran, and what it came to (kept over refreshes).
    bool m_checkAsked = false;
    bool m_checkRan = false;
    QString m_checkResult;
    RecordingTransferStatus *m_transferStatus;
    QPointer<QMessageBox> m_confirmation;
};
