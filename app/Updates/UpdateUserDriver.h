#pragma once

#include "Updates/AppcastItem.h"
#include "Updates/UpdateChoice.h"
#include "Updates/UpdatePermissionAnswer.h"

#include <QString>

#include <functional>

// Every user-visible step of an update run, in the order one run reaches them.
// The engine waits for each reply or acknowledgement before it goes on; each
// is to be answered exactly once (a second answer is ignored).
class UpdateUserDriver
{
public:
    using Reply = std::function<void(UpdateChoice)>;
    using Acknowledgement = std::function<void()>;
    using Cancellation = std::function<void()>;

    virtual ~UpdateUserDriver() = default;

    virtual void showUpdatePermissionRequest(std::function<void(UpdatePermissionAnswer)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(Cancellation cancel) = 0;
    virtual void showUpdateFound(const AppcastItem &item, Reply reply) = 0;
    virtual void showUpdateNotFound(const QString &description, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const QString &description, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated(Cancellation cancel) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 expectedLength) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate(
        bool applicationTerminated, std::function<void()> retryTerminatingApplication)
        = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};
