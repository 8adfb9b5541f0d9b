#pragma once

#include <QDateTime>
#include <QWidget>

class QLabel;
class QPushButton;

// The bar above a skill or prompt editor that offers back the edits kept
// when Tandrel last ended without a chance to ask: restore them into the
// editor as unsaved edits, or discard the copy.
class DraftRecoveryNotice : public QWidget
{
    Q_OBJECT

public:
    // kindName: "skill" or "prompt".
    DraftRecoveryNotice(const QString &kindName, QWidget *parent = nullptr);

    void offer(const QDateTime &recoveredAt);
    QString message() const;
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *discardButton() const { return m_discard; }

signals:
    void restoreRequested();
    void discardRequested();

private:
    QString m_kindName;
    QLabel *m_message;
    QPushButton *m_restore;
    QPushButton *m_discard;
};
