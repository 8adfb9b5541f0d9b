#pragma once

#include "UI/Access/StatusLine.h"
#include <QWidget>

class QProgressBar;
class QPushButton;
class RecordingTransferModel;

// The one-line progress row of the shared transfer model: a busy indicator
// and Cancel while a run goes on, the status text, and Show Export after an
// export made a folder.
class RecordingTransferStatus : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingTransferStatus(RecordingTransferModel &transfer, QWidget *parent = nullptr);

    StatusLine *statusLabel() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *showExportButton() const { return m_showExport; }

private:
    void refresh();

    RecordingTransferModel &m_transfer;
    QProgressBar *m_busy;
    StatusLine *m_status;
    QPushButton *m_cancel;
    QPushButton *m_showExport;
};
