#pragma once

#include "UI/Companion/BrowserCompanionInstallStatus.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet that registers the native host with the installed browsers on
// demand: takes the extension id, saves it, runs the manifest write pass in
// the background and says what it wrote. Window-modal over its parent.
class BrowserCompanionInstallSheet : public QDialog
{
    Q_OBJECT

public:
    // Finds the host program; the one next to this executable by default.
    using HostLocator = std::function<std::optional<QString>()>;

    static constexpr const char *idMessage = "Extension ID must be 32 lowercase letters.";
    static constexpr const char *translocatedMessage
        = "Tandrel runs from a temporary AppImage mount and its helper could not be copied to "
          "~/.local/share/Tandrel/bin, so the helper path would break on the next launch. Quit Tandrel, move "
          "Tandrel into ~/Applications or /opt, reopen it, and install again.";
    static constexpr const char *hostMissingMessage
        = "Couldn't find the bundled tandrel-native-host binary next to the Tandrel executable.";

    explicit BrowserCompanionInstallSheet(QWidget *parent = nullptr, HostLocator hostLocator = {});

    const BrowserCompanionInstallStatus &status() const { return m_status; }
    QString detail() const { return m_detail; }
    QLineEdit *idField() const { return m_idField; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *revealButton() const { return m_reveal; }

    // "Wrote manifest for: …" and "Skipped (not installed): …", one line each.
    static QString summarize(const std::vector<ChromeNativeHostBrowser> &written,
        const std::vector<ChromeNativeHostBrowser> &skipped);
    // The unpacked companion extension shipped with the application.
    static QString extensionFolder();

signals:
    void statusChanged();

private:
    void performAction();
    void setStatus(BrowserCompanionInstallStatus status);
    void render();
    void fitHeight();
    QWidget *statusBlock(const QColor &color, const QString &title, const QString &body);

    HostLocator m_hostLocator;
    BrowserCompanionInstallStatus m_status;
    QString m_detail;
    QLineEdit *m_idField = nullptr;
    QWidget *m_statusArea = nullptr;
    QLabel *m_detailLabel = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
};
