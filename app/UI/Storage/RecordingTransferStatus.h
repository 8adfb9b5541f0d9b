#pragma once

#include "UI/Access/StatusLine.h"
#include <QWidget>

class QProgressBar;
class QPushButton;
class RecordingTransferModel;

// The one-line progress row of the shared transfer model: a busy indicator
// and Cancel while a run goes on, the status text (with the reason when a
// run failed or was refused), and Show Export after an export made a folder.
// A row shows only the runs its own screen asked for (its origin): another
// recording's transfer, or Storage's, is no news on this screen.
class RecordingTransferStatus : public QWidget
{
    Q_OBJECT

public:
    RecordingTransferStatus(
        RecordingTransferModel &transfer, const QString &origin, QWidget *parent = nullptr);

    // The screen now asks under another key (a recording screen shown for another recording).
    void setOrigin(const QString &origin);
    // The transfer's last run or refusal was asked for here (or by no screen in particular).
    bool showsTransfer() const;

    StatusLine *statusLabel() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *showExportButton() const { return m_showExport; }

    // What the row shows: the status, and the error's reason where the
    // status does not already say it.
    static QString shownText(const RecordingTransferModel &transfer);
    // The transfer's error is on a status line in the window the person is
    // in: no other alert is needed.
    static bool errorInView(const RecordingTransferModel &transfer);

private:
    void refresh();

    RecordingTransferModel &m_transfer;
    QString m_origin;
    QProgressBar *m_busy;
    StatusLine *m_status;
    QPushButton *m_cancel;
    QPushButton *m_showExport;
    int m_outcomesSeen = 0;
};
