#pragma once

#include "Storage/StoragePolicy.h"
#include "Storage/StorageSnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class LibraryModel;
class RecordingTransferModel;
class StoragePreferences;

// Watches the library against the storage rules: a check at most every five
// minutes from a one-minute timer (and forced ones when a capture ends or the
// rules change), a warning text for the banner, and, with automatic
// offloading on, one eligible recording offloaded per attempt. The scan runs
// on a worker thread; everything else on the main thread.
class StorageMonitor final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString warning READ warningText NOTIFY stateChanged)
    Q_PROPERTY(QString lastAutomaticMessage READ lastAutomaticMessage NOTIFY stateChanged)
    Q_PROPERTY(bool automaticNeedsAttention READ automaticNeedsAttention NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)

public:
    // The stored outcome of the last automatic attempt is read here.
    explicit StorageMonitor(
        RecordingTransferModel &transfer, StoragePreferences &preferences, QObject *parent = nullptr);
    static StorageMonitor &shared();

    const std::optional<QString> &warning() const { return m_warning; }
    QString warningText() const { return m_warning.value_or(QString()); }
    const QString &lastAutomaticMessage() const { return m_lastAutomaticMessage; }
    bool automaticNeedsAttention() const { return m_automaticNeedsAttention; }
    bool checking() const { return m_checking; }
    bool isStarted() const { return m_timer != nullptr; }

    // Once; later calls change nothing.
    void start(LibraryModel *library);
    // Returns at once; `finished` follows when the check ended or declined.
    void check(bool force, bool retryAutomatic);

signals:
    void stateChanged();
    // After every check, including those that declined to scan.
    void checkFinished();

private:
    void evaluate(const StorageSnapshot &snapshot);
    void startAutomaticOffload(const StorageCandidate &candidate, const StoragePolicy &policy);
    void setAutomaticResult(const QString &message, bool failed);
    void setWarning(std::optional<QString> warning);
    void endCheck();
    bool captureBusy() const;

    RecordingTransferModel &m_transfer;
    StoragePreferences &m_preferences;
    QPointer<LibraryModel> m_library;
    QTimer *m_timer = nullptr;
    QDateTime m_lastScan;
    bool m_retryAutomatic = false;
    std::optional<QString> m_warning;
    QString m_lastAutomaticMessage;
    bool m_automaticNeedsAttention = false;
    bool m_checking = false;
};
