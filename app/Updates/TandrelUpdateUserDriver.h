#pragma once

#include "Updates/PostponedInstall.h"
#include "Updates/UpdateAlert.h"
#include "Updates/UpdateUserDriver.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class UpdatePresenter;
class UpdateSafetyGate;

// Tandrel's own user driver: one progress window for checking, downloading,
// verifying and installing; alerts for found, not found and errors. Every
// alert waits through the safety gate until the application is idle, and the
// installation additionally waits until the open SOP editor's edits are saved.
class TandrelUpdateUserDriver : public QObject, public UpdateUserDriver
{
    Q_OBJECT

public:
    // `attemptSave` flushes the open SOP editor; true when nothing is left unsaved.
    TandrelUpdateUserDriver(UpdateSafetyGate *safety, UpdatePresenter *presenter,
        std::function<bool()> attemptSave, QObject *parent = nullptr);

    // From the updater's relaunch hook: run the installation once idle and saved.
    void postponeRelaunch(PostponedInstall install);
    void openReleaseNotes();
    void performAction();

    void showUpdatePermissionRequest(std::function<void(UpdatePermissionAnswer)> reply) override;
    void showUserInitiatedUpdateCheck(Cancellation cancel) override;
    void showUpdateFound(const AppcastItem &item, Reply reply) override;
    void showUpdateNotFound(const QString &description, Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString &description, Acknowledgement acknowledgement) override;
    void showDownloadInitiated(Cancellation cancel) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 expectedLength) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(
        bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    quint64 expectedLength() const { return m_expectedLength; }
    quint64 receivedLength() const { return m_receivedLength; }
    int generation() const { return m_generation; }

    static QString checkingText();
    static QString waitingText();
    static QString pendingEditsText();

private:
    void showProgress(const QString &text, const std::optional<QString> &button = std::nullopt,
        std::function<void()> action = {});
    void closeProgress();
    void runAlert(const UpdateAlert &alert, std::function<void(int)> done);
    void showMessage(const QString &title, const QString &detail, Acknowledgement acknowledgement);
    void presentUpdateFound(const AppcastItem &item, Reply reply);
    void finishWhenSafe(std::function<void()> step, std::function<void()> dropped);

    UpdateSafetyGate *m_safety;
    UpdatePresenter *m_presenter;
    std::function<bool()> m_attemptSave;
    std::function<void()> m_action;
    std::optional<QUrl> m_releaseNotesUrl;
    quint64 m_expectedLength = 0;
    quint64 m_receivedLength = 0;
    int m_generation = 0;
};
