#pragma once

#include "Library/Session.h"
#include "Storage/TransferOperation.h"
#include "UI/Access/StatusLine.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class LibraryModel;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;
class QAction;
class RecordingTransferModel;
class StorageRecordingList;
class StorageRecordingRow;
class TransferKeys;

// The Storage tab: what the library takes on disk, every recording with its
// size, and the selected recordings' export, offload, restore and permanent
// deletion. Sizes are measured on a worker thread; a scan whose result
// arrives after a newer one started is dropped.
class StorageSettingsView : public QWidget
{
    Q_OBJECT

public:
    StorageSettingsView(LibraryModel *library, RecordingTransferModel &transfer, QWidget *parent = nullptr);
    ~StorageSettingsView() override;

    // --- State, for the screen and its tests ---
    bool scanning() const { return m_scanning; }
    const std::optional<qint64> &totalBytes() const { return m_totalBytes; }
    const QHash<QString, qint64> &sizes() const { return m_sizes; }
    const QSet<QString> &selected() const { return m_selected; }
    const std::optional<QString> &scanError() const { return m_scanError; }
    bool captureBusy() const;
    QList<Session> recordings() const;
    QList<Session> selectedSessions() const;
    bool anyArchived() const;
    bool allArchived() const;
    qint64 selectedBytes() const;
    bool isFinishedRecording(const Session &session) const;

    // --- Operations ---
    void refresh();
    void setLargestFirst(bool largestFirst);
    void setSelected(const QString &sessionID, bool selected);
    void toggleSelectFinished();
    void runTransfer(TransferOperation operation);
    void deleteSelected();
    void confirmOffload();
    void confirmDelete();

    // --- Parts ---
    QLabel *totalLabel() const { return m_total; }
    QPushButton *refreshButton() const { return m_refresh; }
    QComboBox *sortPicker() const { return m_sort; }
    StorageRecordingList *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QToolButton *exportButton() const { return m_export; }
    QAction *exportDocumentsAction() const { return m_exportDocuments; }
    QAction *exportCompleteAction() const { return m_exportComplete; }
    QPushButton *offloadButton() const { return m_offload; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *selectionButton() const { return m_selection; }
    StatusLine *selectionSummary() const { return m_summary; }
    StatusLine *actionsNote() const { return m_actionsNote; }
    QPushButton *deleteButton() const { return m_delete; }
    QMessageBox *offloadConfirmation() const { return m_offloadConfirmation; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    // The scan's error or the last cleanup's outcome; a transfer's shows on
    // its own row.
    StatusLine *statusLine() const { return m_errorLabel; }
    StorageRecordingRow *row(const QString &sessionID) const;

signals:
    void scanFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Measurement
    {
        std::optional<qint64> total;
        QHash<QString, qint64> sizes;
        std::optional<QString> error;
    };
    static Measurement measure(const QList<Session> &sessions, const QString &root);
    void applyMeasurement(quint64 generation, const Measurement &measurement);
    void rebuildList();
    void refreshControls();
    void sessionsChanged();
    void captureBusyChanged();
    // Why an action cannot run now, if it cannot: a transfer, a capture or a measuring runs.
    std::optional<QString> busyReason() const;
    // Shows and speaks the reason on the status line when there is one.
    bool refusedWhileBusy();

    LibraryModel *m_library;
    RecordingTransferModel &m_transfer;
    QHash<QString, qint64> m_sizes;
    std::optional<qint64> m_totalBytes;
    QSet<QString> m_selected;
    bool m_largestFirst = true;
    bool m_scanning = false;
    std::optional<QString> m_scanError;
    // What the last Delete Selected did, until the next one.
    QString m_cleanupOutcome;
    bool m_cleanupFailed = false;
    bool m_refusedWhileBusy = false;
    // The selection the summary last spoke for.
    QSet<QString> m_summarised;
    quint64 m_generation = 0;
    bool m_shownOnce = false;
    bool m_wasCaptureBusy = false;
    QList<Session> m_lastSeenSessions;

    QLabel *m_total;
    QPushButton *m_refresh;
    QComboBox *m_sort;
    StorageRecordingList *m_list;
    QLabel *m_empty;
    QLabel *m_busyNote;
    StatusLine *m_errorLabel;
    std::unique_ptr<TransferKeys> m_keys;
    QToolButton *m_export;
    QAction *m_exportDocuments;
    QAction *m_exportComplete;
    QPushButton *m_offload;
    QPushButton *m_restore;
    QPushButton *m_selection;
    StatusLine *m_summary;
    StatusLine *m_actionsNote;
    QPushButton *m_delete;
    QPointer<QMessageBox> m_offloadConfirmation;
    QPointer<QMessageBox> m_deleteConfirmation;
};
