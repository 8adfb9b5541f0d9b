#pragma once

#include "Library/Session.h"
#include "Storage/CaptureActivity.h"
#include "Storage/StoragePolicy.h"
#include "Storage/TransferOperation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FolderChooser;
class LibraryModel;

// The one place recordings are exported, offloaded and restored: one run at
// a time in the whole application, each recording in turn on one worker
// thread, with a one-line status, and the outcome published for the screens.
// Main thread only.
class RecordingTransferModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isAutomatic READ isAutomatic NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    using Completion = std::function<void(bool succeeded, const QString &message)>;

    explicit RecordingTransferModel(QObject *parent = nullptr);
    ~RecordingTransferModel() override;
    static RecordingTransferModel &shared();

    bool isBusy() const { return m_isBusy; }
    bool isAutomatic() const { return m_isAutomatic; }
    const QString &status() const { return m_status; }
    // Counts the runs ended and refused: a status shown again with the same
    // words is a new outcome when this moved.
    int outcomes() const { return m_outcomes; }
    int revision() const { return m_revision; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    // Screens that showed the error clear it.
    void setError(std::optional<QString> error);
    // A run asked for and not started: the reason is the status and the
    // error, shown where it was asked for.
    void refuse(const QString &reason, const QString &origin = {});
    // Who asked for the last run or refusal (a screen's own key, or
    // automaticOrigin): a status is the business of that screen alone, not of
    // every screen with a status row. Empty when whoever started it gave none.
    const QString &origin() const { return m_origin; }
    static QString automaticOrigin() { return QStringLiteral("automatic"); }
    const std::optional<QString> &lastExport() const { return m_lastExport; }

    // The capture's busy flags (the application installs the capture
    // coordinator's); never busy until one is set. Not owned.
    void setCaptureActivity(CaptureActivity *activity);
    CaptureActivity &captureActivity();
    // The folder panel; without one the user's runs do nothing. Not owned.
    void setFolderChooser(FolderChooser *chooser) { m_folderChooser = chooser; }

    // The user's entry point: asks for a folder where one is needed, then runs.
    void chooseAndRun(TransferOperation operation, const QList<Session> &sessions, LibraryModel *library,
        bool locateArchive, const QString &origin = {});
    // Starts without asking; false when refused. A policy makes every offload
    // re-check that the recording is still eligible for automatic offloading.
    bool run(TransferOperation operation, const QList<Session> &sessions,
        const std::optional<QString> &destination, LibraryModel *library, bool automatic,
        const std::optional<StoragePolicy> &policy, Completion completion);
    // Cancels the running worker, if any; the run then ends as cancelled.
    void cancel();

    // Texts shared with the screens: how a run ended that was cancelled or
    // stopped by a failure. Without an operation, an offload's or restore's.
    static QString cancelledStatus();
    static QString cancelledStatus(TransferOperation operation);
    static QString stoppedStatus(TransferOperation operation);

signals:
    void stateChanged();
    void revisionChanged();
    void errorChanged();
    void lastExportChanged();

private:
    struct Outcome
    {
        bool succeeded = false;
        bool cancelled = false;
        QString message;
        QStringList archives;
    };
    static Outcome work(TransferOperation operation, const QList<Session> &sessions,
        const std::optional<QString> &destination, const std::optional<StoragePolicy> &policy,
        const std::shared_ptr<std::atomic<bool>> &cancelled,
        const std::function<void(int, int, QString)> &progress);
    void finish(TransferOperation operation, const Outcome &outcome, QPointer<LibraryModel> library,
        Completion completion);
    void setStatus(const QString &status);

    bool m_isBusy = false;
    bool m_isAutomatic = false;
    QString m_status;
    QString m_origin;
    // The origin chooseAndRun passes on to the run it starts.
    QString m_askedFrom;
    int m_outcomes = 0;
    int m_revision = 0;
    std::optional<QString> m_error;
    std::optional<QString> m_lastExport;
    std::optional<QUuid> m_activeID;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QPointer<CaptureActivity> m_captureActivity;
    std::unique_ptr<CaptureActivity> m_ownActivity;
    FolderChooser *m_folderChooser = nullptr;
};
