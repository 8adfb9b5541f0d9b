#pragma once

#include "UI/Companion/BrowserCompanionInstallStatus.h"

#include <QDialog>

#include <functional>
#include <optional>

class Announcer;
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
    // Finds the companion extension's folder; shows a found one in the file manager.
    using ExtensionLocator = std::function<std::optional<QString>()>;
    using FolderRevealer = std::function<void(const QString &folder)>;

    static constexpr const char *idMessage = "Extension ID must be 32 lowercase letters.";
    static constexpr const char *translocatedMessage
        = "Tandrel runs from a temporary AppImage mount and its helper could not be copied to "
          "~/.local/share/Tandrel/bin, so the helper path would break on the next launch. Quit Tandrel, move "
          "Tandrel into ~/Applications or /opt, reopen it, and install again.";
    // Said in place of opening a file manager on a folder that is not there.
    static constexpr const char *noExtensionMessage
        = "No companion extension is installed beside Tandrel, so there is no folder to reveal. "
          "Tandrel looks for it in %1.";
    static constexpr const char *hostMissingMessage
        = "Couldn't find the bundled tandrel-native-host binary next to the Tandrel executable.";

    explicit BrowserCompanionInstallSheet(QWidget *parent = nullptr, HostLocator hostLocator = {});

    const BrowserCompanionInstallStatus &status() const { return m_status; }
    QString detail() const { return m_detail; }
    QLineEdit *idField() const { return m_idField; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *revealButton() const { return m_reveal; }
    // Says why "Reveal Extension Folder" showed nothing; hidden otherwise.
    QLabel *revealNote() const { return m_revealNote; }
    void setExtensionReveal(ExtensionLocator locate, FolderRevealer reveal);

    // "Wrote manifest for: …" and "Skipped (not installed): …", one line each.
    static QString summarize(const std::vector<ChromeNativeHostBrowser> &written,
        const std::vector<ChromeNativeHostBrowser> &skipped);
    // The unpacked companion extension installed beside the program in
    // `applicationDir`: a folder with its manifest.json; none when there is none.
    static std::optional<QString> extensionFolder(const QString &applicationDir);
    // Where an installation keeps the extension: the folder the note names.
    static QString installedExtensionFolder(const QString &applicationDir);

signals:
    void statusChanged();

private:
    void performAction();
    void revealExtensionFolder();
    void setStatus(BrowserCompanionInstallStatus status);
    void render();
    void fitHeight();
    QWidget *statusBlock(const QColor &color, const QString &title, const QString &body);

    HostLocator m_hostLocator;
    ExtensionLocator m_locateExtension;
    FolderRevealer m_revealFolder;
    BrowserCompanionInstallStatus m_status;
    QString m_detail;
    QLineEdit *m_idField = nullptr;
    // Why Install is out of use while the ID cannot be one; empty otherwise.
    QLabel *m_idProblem = nullptr;
    QWidget *m_statusArea = nullptr;
    QLabel *m_detailLabel = nullptr;
    QPushButton *m_reveal = nullptr;
    QLabel *m_revealNote = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
    // Install held the focus when it was pressed; disabled while it runs, it lost it.
    bool m_focusBackToPrimary = false;
    Announcer *m_announcer = nullptr;
};
