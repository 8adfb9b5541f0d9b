#pragma once

#include "UI/Access/StatusLine.h"
#include <QWidget>

class QProgressBar;
class QPushButton;
class RecordingTransferModel;

// The one-line progress row of the shared transfer model: a busy indicator
// and Cancel while a run goes on, the status text (with the reason when a
// run failed or was refused), and Show Export after an export made a folder.
class RecordingTransferStatus : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingTransferStatus(RecordingTransferModel &transfer, QWidget *parent = nullptr);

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
    QProgressBar *m_busy;
    StatusLine *m_status;
    QPushButton *m_cancel;
    QPushButton *m_showExport;
    int m_outcomesSeen = 0;
};
