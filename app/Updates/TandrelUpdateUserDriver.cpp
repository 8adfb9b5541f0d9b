#include "Updates/TandrelUpdateUserDriver.h"

#include "Updates/UpdatePresenter.h"
#include "Updates/UpdateSafetyGate.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const auto okButton = QStringLiteral("OK");
const auto installButton = QStringLiteral("Install Update");
const auto viewUpdateButton = QStringLiteral("View Update");
const auto remindLaterButton = QStringLiteral("Remind Me Later");
const auto whatsNewButton = QStringLiteral("What's New");
const auto retryInstallButton = QStringLiteral("Retry Install");
const auto cancelButton = QStringLiteral("Cancel");

bool isHttps(const std::optional<QUrl> &url)
{
    return url && url->scheme() == QStringLiteral("https");
}

} // namespace

TandrelUpdateUserDriver::TandrelUpdateUserDriver(
    UpdateSafetyGate *safety, UpdatePresenter *presenter, std::function<bool()> attemptSave, QObject *parent)
    : QObject(parent)
    , m_safety(safety)
    , m_presenter(presenter)
    , m_attemptSave(std::move(attemptSave))
{
}

QString TandrelUpdateUserDriver::checkingText()
{
    return QStringLiteral("Checking for updates…");
}

QString TandrelUpdateUserDriver::waitingText()
{
    return QStringLiteral("Waiting for recording and saving to finish…");
}

QString TandrelUpdateUserDriver::pendingEditsText()
{
    return QStringLiteral("Save your pending edits before installing the update.");
}

void TandrelUpdateUserDriver::showProgress(
    const QString &text, const std::optional<QString> &button, std::function<void()> action)
{
    m_action = std::move(action);
    QPointer<TandrelUpdateUserDriver> self(this);
    m_presenter->showProgressWindow(
        text, button,
        [self] {
            if (self)
                self->performAction();
        },
        !m_safety->activity().isBusy());
}

void TandrelUpdateUserDriver::closeProgress()
{
    m_presenter->closeProgressWindow();
    m_action = {};
}

void TandrelUpdateUserDriver::performAction()
{
    if (m_action) {
        auto action = m_action;
        action();
    }
}

void TandrelUpdateUserDriver::openReleaseNotes()
{
    if (isHttps(m_releaseNotesUrl))
        m_presenter->openUrl(*m_releaseNotesUrl);
}

void TandrelUpdateUserDriver::runAlert(const UpdateAlert &alert, std::function<void(int)> done)
{
    QPointer<TandrelUpdateUserDriver> self(this);
    std::function<void()> accessory;
    if (alert.accessoryButtonTitle) {
        accessory = [self] {
            if (self)
                self->openReleaseNotes();
        };
    }
    m_presenter->runAlert(
        alert,
        [self, done = std::move(done)](int button) {
            if (!self)
                return;
            self->m_releaseNotesUrl.reset();
            done(button);
        },
        accessory);
}

void TandrelUpdateUserDriver::showMessage(
    const QString &title, const QString &detail, Acknowledgement acknowledgement)
{
    closeProgress();
    QPointer<TandrelUpdateUserDriver> self(this);
    m_safety->whenIdle(
        [self, title, detail, acknowledgement] {
            if (!self)
                return;
            const int generation = self->m_generation;
            self->runAlert(UpdateAlert { title, detail, { okButton }, std::nullopt },
                [self, generation, acknowledgement](int) {
                    if (self && self->m_generation == generation && acknowledgement)
                        acknowledgement();
                });
        },
        // A message replaced before it could show still ends its step.
        acknowledgement);
}

void TandrelUpdateUserDriver::showUpdatePermissionRequest(std::function<void(UpdatePermissionAnswer)> reply)
{
    reply(UpdatePermissionAnswer { true, false });
}

void TandrelUpdateUserDriver::showUserInitiatedUpdateCheck(Cancellation cancel)
{
    showProgress(checkingText(), cancelButton, std::move(cancel));
}

void TandrelUpdateUserDriver::showUpdateFound(const AppcastItem &item, Reply reply)
{
    closeProgress();
    QPointer<TandrelUpdateUserDriver> self(this);
    m_safety->whenIdle(
        [self, item, reply] {
            if (self)
                self->presentUpdateFound(item, reply);
        },
        [reply] { reply(UpdateChoice::dismiss); });
}

void TandrelUpdateUserDriver::presentUpdateFound(const AppcastItem &item, Reply reply)
{
    UpdateAlert alert;
    alert.messageText = QStringLiteral("Tandrel %1 is available").arg(item.displayVersion);
    const bool informationOnly = item.isInformationOnly();
    alert.informativeText = informationOnly
        ? QStringLiteral("This release requires a manual download. Open the release page for details.")
        : QStringLiteral("Install the latest version of Tandrel? Tandrel will download the update and "
                         "restart after your recording and saves have finished.");
    alert.buttons = { informationOnly ? viewUpdateButton : installButton, remindLaterButton };
    if (isHttps(item.releaseNotesUrl)) {
        m_releaseNotesUrl = item.releaseNotesUrl;
        alert.accessoryButtonTitle = whatsNewButton;
    }
    const int generation = m_generation;
    QPointer<TandrelUpdateUserDriver> self(this);
    runAlert(alert, [self, generation, item, reply, informationOnly](int button) {
        if (!self || self->m_generation != generation)
            return;
        if (button == 0 && !informationOnly) {
            self->m_safety->whenIdle(
                [reply] { reply(UpdateChoice::install); }, [reply] { reply(UpdateChoice::dismiss); });
            return;
        }
        if (button == 0 && isHttps(item.informationUrl))
            self->m_presenter->openUrl(*item.informationUrl);
        reply(UpdateChoice::dismiss);
    });
}

void TandrelUpdateUserDriver::showUpdateNotFound(const QString &description, Acknowledgement acknowledgement)
{
    showMessage(QStringLiteral("No update available"), description, std::move(acknowledgement));
}

void TandrelUpdateUserDriver::showUpdaterError(const QString &description, Acknowledgement acknowledgement)
{
    showMessage(QStringLiteral("Couldn't update Tandrel"), description, std::move(acknowledgement));
}

void TandrelUpdateUserDriver::showDownloadInitiated(Cancellation cancel)
{
    m_expectedLength = 0;
    m_receivedLength = 0;
    showProgress(QStringLiteral("Downloading update…"), cancelButton, std::move(cancel));
}

void TandrelUpdateUserDriver::showDownloadDidReceiveExpectedContentLength(quint64 expectedLength)
{
    m_expectedLength = expectedLength;
}

void TandrelUpdateUserDriver::showDownloadDidReceiveData(quint64 length)
{
    m_receivedLength += length;
    if (m_expectedLength != 0 && m_presenter->hasProgressWindow())
        m_presenter->setProgressValue(
            std::min(1.0, static_cast<double>(m_receivedLength) / static_cast<double>(m_expectedLength)));
}

void TandrelUpdateUserDriver::showDownloadDidStartExtractingUpdate()
{
    showProgress(QStringLiteral("Verifying and preparing update…"));
}

void TandrelUpdateUserDriver::showExtractionReceivedProgress(double progress)
{
    if (!m_presenter->hasProgressWindow())
        return;
    m_presenter->setProgressValue(std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0));
}

void TandrelUpdateUserDriver::showReadyToInstallAndRelaunch(Reply reply)
{
    showProgress(waitingText());
    finishWhenSafe([reply] { reply(UpdateChoice::install); }, [reply] { reply(UpdateChoice::dismiss); });
}

void TandrelUpdateUserDriver::showInstallingUpdate(
    bool applicationTerminated, std::function<void()> retryTerminatingApplication)
{
    if (applicationTerminated) {
        showProgress(QStringLiteral("Installing update…"));
        return;
    }
    QPointer<TandrelUpdateUserDriver> self(this);
    showProgress(
        QStringLiteral("Restarting Tandrel…"), retryInstallButton, [self, retryTerminatingApplication] {
            if (!self)
                return;
            self->showProgress(waitingText());
            self->finishWhenSafe(retryTerminatingApplication, {});
        });
}

void TandrelUpdateUserDriver::showUpdateInstalledAndRelaunched(bool, Acknowledgement acknowledgement)
{
    acknowledgement();
}

void TandrelUpdateUserDriver::showUpdateInFocus()
{
    if (m_safety->activity().isBusy())
        return;
    m_presenter->bringToFront();
}

void TandrelUpdateUserDriver::dismissUpdateInstallation()
{
    ++m_generation;
    m_safety->cancel();
    if (m_presenter->isAlertRunning()) {
        m_presenter->abortAlert();
        m_releaseNotesUrl.reset();
    }
    closeProgress();
}

void TandrelUpdateUserDriver::finishWhenSafe(std::function<void()> step, std::function<void()> dropped)
{
    QPointer<TandrelUpdateUserDriver> self(this);
    m_safety->whenIdle(
        [self, step, dropped] {
            if (!self)
                return;
            if (!self->m_safety->activity().isBusy()) {
                const bool clear = !self->m_attemptSave || self->m_attemptSave();
                if (clear && !self->m_safety->activity().isBusy()) {
                    step();
                    return;
                }
            }
            self->showProgress(pendingEditsText(), retryInstallButton, [self, step, dropped] {
                if (!self)
                    return;
                self->showProgress(waitingText());
                self->finishWhenSafe(step, dropped);
            });
        },
        dropped);
}

void TandrelUpdateUserDriver::postponeRelaunch(PostponedInstall install)
{
    const int generation = m_generation;
    QPointer<TandrelUpdateUserDriver> self(this);
    QTimer::singleShot(0, this, [self, generation, install] {
        if (!self || self->m_generation != generation)
            return;
        self->showProgress(waitingText());
        self->finishWhenSafe(install.install, install.abandon);
    });
}
