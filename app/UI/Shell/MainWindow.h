#pragma once

#include "Model/LibrarySelection.h"
#include "UI/Shell/CaptureStatus.h"
#include "UI/Shell/MenuBarAction.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class CaptureMenu;
class InstallationView;
class OnboardingView;
class PermissionsModel;
class VoicePermissionsBanner;

// The main window frame: the installation gate, else the permissions checklist
// while a required check fails, else the working layout (storage banner, voice
// banner, sidebar and detail). Around it: the toolbar, the menus (the capture
// menu is here too, for desktops without a tray), the permissions sheet and
// the close guard. The sidebar and detail come from the library browser and
// are installed through setSidebar and setDetail, or built by a maker when
// the working layout is first needed. The gate is read as the window first
// shows, and only the page it shows is built (the working layout with its
// banners too): the others wait for their gate.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class Gate { installation, onboarding, working };

    // `permissions` belongs to the window; without installation check the
    // real one is asked.
    explicit MainWindow(PermissionsModel *permissions, std::function<bool()> needsInstallation = {},
        QWidget *parent = nullptr);
    ~MainWindow() override;

    void setSidebar(QWidget *sidebar);
    void setDetail(QWidget *detail);
    // Installs the sidebar and detail (through setSidebar and setDetail) when the
    // working layout is first shown or its sidebar or detail is asked for.
    void setWorkingContentMaker(std::function<void()> make);
    // Makes the storage banner when the working layout is built.
    void setStorageBanner(std::function<QWidget *()> make);
    // The third toolbar item (the browser companion's status button).
    void setCompanionStatusWidget(QWidget *widget);

    void setCaptureStatus(const CaptureStatus &status);
    void setCheckForUpdatesEnabled(bool enabled);
    // Asked before the window closes; true lets it close.
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }
    // Shows the "Recording transfer" alert for a transfer failure; `acknowledged` clears it.
    // The alert deletes itself when closed.
    QMessageBox *showTransferError(const QString &message, std::function<void()> acknowledged);

    Gate gate() const { return m_gate; }
    PermissionsModel *permissions() const { return m_permissions; }
    CaptureMenu *captureMenu() const { return m_captureMenu; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction *navigateAction(const QString &title) const;
    QAction *settingsAction() const { return m_settings; }
    QAction *webCompanionAction() const { return m_webCompanion; }
    QAction *permissionsAction() const { return m_permissionsAction; }
    // Built with the working layout, as that gate first shows or when asked for here.
    VoicePermissionsBanner *voiceBanner();
    // Each page is built when its gate first shows, or when asked for here.
    OnboardingView *onboardingView();
    InstallationView *installationView();
    QDialog *permissionsSheet() const { return m_sheet; }
    QWidget *sidebar();
    QWidget *detail();
    // False once the user closed the window, until it is shown again.
    bool isContentAlive() const { return m_contentAlive; }

    void showPermissionsSheet();
    void evaluateGates();
    void setVisible(bool visible) override;

    // TANDREL_BYPASS_PERMISSIONS_GATE is exactly "1"; read once per process.
    static bool bypassPermissionsGate();

signals:
    // Each time the window's content is shown (launch and every reopening).
    void contentShown();
    // Once, when the window's first frame is on screen.
    void firstFramePresented();
    void navigateRequested(const LibrarySelection &selection);
    void captureActionChosen(MenuBarAction action);
    void settingsRequested();
    void checkForUpdatesRequested();
    void quitRequested();
    void revealInFilesRequested();
    void webCompanionRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    QWidget *workingLayout();
    void placeStorageBanner();
    void showVoiceBannerState();
    QWidget *pageFor(Gate gate);
    void makeWorkingContent();

    PermissionsModel *m_permissions;
    std::function<bool()> m_needsInstallation;
    std::function<bool()> m_closeGuard;
    Gate m_gate = Gate::working;
    bool m_shownOnce = false;
    // Pages are built from the first showing on; before it only the gate is kept.
    bool m_pagesLive = false;
    bool m_contentAlive = true;
    QStackedWidget *m_stack = nullptr;
    InstallationView *m_installation = nullptr;
    OnboardingView *m_onboarding = nullptr;
    QWidget *m_working = nullptr;
    QWidget *m_bannerSlot = nullptr;
    VoicePermissionsBanner *m_voiceBanner = nullptr;
    QSplitter *m_split = nullptr;
    std::function<QWidget *()> m_makeStorageBanner;
    std::function<void()> m_makeWorkingContent;
    CaptureMenu *m_captureMenu = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_webCompanion = nullptr;
    QAction *m_permissionsAction = nullptr;
    QAction *m_companionSlot = nullptr;
    QList<QAction *> m_navigate;
    QDialog *m_sheet = nullptr;
};
