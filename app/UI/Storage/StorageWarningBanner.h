#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class StorageMonitor;
class StoragePreferences;

// The strip above the library: the storage warning when warnings are on,
// else an automatic-offload problem when automatic offloading is on; hidden
// (taking no space) when there is nothing to say. "Manage Storage" stores
// the Storage tab as the settings tab, then opens the settings window.
class StorageWarningBanner : public QWidget
{
    Q_OBJECT

public:
    StorageWarningBanner(StorageMonitor &monitor, StoragePreferences &preferences,
        std::function<void()> openSettings, QWidget *parent = nullptr);

    std::optional<QString> message() const;
    QLabel *messageLabel() const { return m_message; }
    QPushButton *manageButton() const { return m_manage; }

private:
    void refresh();

    StorageMonitor &m_monitor;
    StoragePreferences &m_preferences;
    std::function<void()> m_openSettings;
    QLabel *m_message;
    QPushButton *m_manage;
};
