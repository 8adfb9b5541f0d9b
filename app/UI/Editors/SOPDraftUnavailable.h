#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// "SOP Draft Unavailable": why the SOP has no draft, with a retry of its
// generation from the preserved capture evidence.
class SOPDraftUnavailable : public QWidget
{
    Q_OBJECT

public:
    // `canRetry` false when no capture coordinator can build the draft again.
    SOPDraftUnavailable(bool canRetry, QWidget *parent = nullptr);

    QLabel *description() const { return m_text; }
    QPushButton *retryButton() const { return m_retry; }

    void setDescription(const QString &text);

signals:
    void retryRequested();

private:
    QLabel *m_text = nullptr;
    QPushButton *m_retry = nullptr;
};
