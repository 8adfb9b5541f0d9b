#pragma once

#include <QWidget>

class Announcer;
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

    // Spoken as it shows (a capture cut short, found at the next start):
    // a screen shown with it says why it holds no draft.
    void setDescription(const QString &text);

signals:
    void retryRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void speakIfNew();

    QLabel *m_text = nullptr;
    Announcer *m_announcer = nullptr;
    QString m_spoken;
    QPushButton *m_retry = nullptr;
};
