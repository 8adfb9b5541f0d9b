#pragma once

#include "Browser/ChromeNativeHostDiagnostic.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"

#include <QFrame>
#include <QPointer>

#include <optional>
#include <vector>

class BrowserCompanionService;
class QLabel;
class QPushButton;
class QTimer;
class StatusDot;
class StatusLine;
class QVBoxLayout;

// The companion's status in detail: connection state, message totals, the
// install sheet and an on-demand diagnosis of the host registration. Opens
// below its button like a popup and closes when another window is used or on
// Escape; starts afresh each time it opens; it only reads the service.
class BrowserCompanionStatusPopover : public QFrame
{
    Q_OBJECT

public:
    // Sheets open window-modal over `sheetParent` (the main window).
    BrowserCompanionStatusPopover(BrowserCompanionService &service, QWidget *sheetParent);

    void popUpBelow(QWidget *anchor);

    const std::optional<std::vector<ChromeNativeHostDiagnostic>> &diagnostics() const
    {
        return m_diagnostics;
    }
    QPushButton *installButton() const { return m_install; }
    QPushButton *diagnoseButton() const { return m_diagnose; }
    // The last install sheet opened from here, while it exists.
    BrowserCompanionInstallSheet *installSheet() const { return m_sheet; }

    void runDiagnostics();
    void openInstallSheet();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void showDiagnostics();

    BrowserCompanionService &m_service;
    bool m_wasActive = false;
    QPointer<QWidget> m_sheetParent;
    std::optional<std::vector<ChromeNativeHostDiagnostic>> m_diagnostics;
    QPointer<BrowserCompanionInstallSheet> m_sheet;
    QLabel *m_statusWord = nullptr;
    StatusDot *m_statusDot = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_lastRow = nullptr;
    QLabel *m_lastValue = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_diagnose = nullptr;
    QWidget *m_diagnosisArea = nullptr;
    // The diagnosis in a sentence, spoken when it comes in.
    StatusLine *m_diagnosisSummary = nullptr;
    QVBoxLayout *m_diagnosisRows = nullptr;
    QTimer *m_clock = nullptr;
};
