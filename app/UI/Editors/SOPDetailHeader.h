#pragma once

#include "Documents/SOPEditorMode.h"
#include "Documents/SOPSaveStatus.h"

#include <QWidget>

class Announcer;
class QLabel;
class QPushButton;

// The SOP editor's header: the title (a click leads back to the document's
// fields), the recovery notice button, the save-status badge and the
// edit/preview switch. It shows what it is told and only raises requests.
class SOPDetailHeader : public QWidget
{
    Q_OBJECT

public:
    SOPDetailHeader(const QString &recoveryFilePath, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *saveStatusBadge() const { return m_badge; }
    QPushButton *recoveryButton() const { return m_recoveryButton; }
    QPushButton *editModeButton() const { return m_editButton; }
    QPushButton *previewModeButton() const { return m_previewButton; }
    Announcer *announcer() const { return m_announcer; }

    void setTitle(const QString &title);
    // `shown` false hides the badge: nothing has been saved to speak of.
    void showSaveStatus(const SOPSaveStatus &status, bool shown);
    void setRecoveryPending(bool pending);
    void showMode(SOPEditorMode mode);

signals:
    void titleClicked();
    void recoveryNoticeRequested();
    void modeChosen(SOPEditorMode mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_badgeIcon = nullptr;
    QPushButton *m_recoveryButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_previewButton = nullptr;
    Announcer *m_announcer = nullptr;
    QString m_spokenError;
};
