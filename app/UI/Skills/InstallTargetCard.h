#pragma once

#include "Skills/InstallTargetDefinition.h"
#include "UI/Skills/InstallPackageSource.h"
#include "UI/Skills/TintedPanel.h"

#include <QUrl>

#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QToolButton;

// One agent install target: where the tool keeps its skills, whether that
// folder exists, and buttons that open it (or the tool's help page) and copy
// the chosen package's path or its install command. It never copies files.
class InstallTargetCard : public TintedPanel
{
    Q_OBJECT

public:
    struct OpenActions
    {
        std::function<void(const QString &path)> reveal;
        std::function<void(const QUrl &url)> openURL;
    };

    InstallTargetCard(const InstallTargetDefinition &target, OpenActions actions, QWidget *parent = nullptr);

    const InstallTargetDefinition &target() const { return m_target; }
    void setOpenActions(OpenActions actions) { m_actions = std::move(actions); }
    void setPackage(const std::optional<InstallPackageSource> &package);
    // Tests the folder again and updates the status and buttons.
    void refresh();
    bool folderFound() const { return m_folderFound; }

    void open();
    void copyPath();
    void copyCommand();

    QLabel *statusLabel() const { return m_statusText; }
    ElidedLabel *folderLabel() const { return m_folderPath; }
    QLabel *hintLabel() const { return m_hint; }
    QToolButton *openButton() const { return m_open; }
    QToolButton *copyPathButton() const { return m_copyPath; }
    QToolButton *copyCommandButton() const { return m_copyCommand; }

signals:
    // The confirmation after a copy.
    void noticed(const QString &notice);

private:
    QToolButton *iconButton(const QString &title, const QString &symbol);

    InstallTargetDefinition m_target;
    OpenActions m_actions;
    std::optional<InstallPackageSource> m_package;
    bool m_folderFound = false;

    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    ElidedLabel *m_folderPath = nullptr;
    QLabel *m_hint = nullptr;
    QToolButton *m_open;
    QToolButton *m_copyPath;
    QToolButton *m_copyCommand;
};
