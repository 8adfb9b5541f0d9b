#include "Updates/UpdateEngine.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Updates/AppImageReplacer.h"
#include "Updates/Appcast.h"
#include "Updates/UpdateSignature.h"
#include "Updates/UpdateUserDriver.h"
#include "Updates/UpdateVersion.h"
#include "Updates/UpdaterDelegate.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTemporaryFile>

namespace {

constexpr int automaticCheckIntervalMs = 24 * 60 * 60 * 1000;
constexpr int transferTimeoutMs = 60 * 1000;
const auto nothingInstalled = QStringLiteral(" Nothing was installed.");

// Calls `function` once; later calls do nothing, so a reply answered twice
// (a click and a dismissal racing) reaches the engine once.
template <typename... Args> std::function<void(Args...)> once(std::function<void(Args...)> function)
{
    auto slot = std::make_shared<std::function<void(Args...)>>(std::move(function));
    return [slot](Args... args) {
        if (!*slot)
            return;
        auto callable = std::move(*slot);
        *slot = {};
        callable(args...);
    };
}

} // namespace

UpdateEngine::UpdateEngine(
    UpdateConfiguration configuration, UpdateUserDriver *driver, UpdaterDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_driver(driver)
    , m_delegate(delegate)
{
    m_scheduledChecks.setInterval(automaticCheckIntervalMs);
    connect(&m_scheduledChecks, &QTimer::timeout, this, &UpdateEngine::checkForUpdatesInBackground);
}

UpdateEngine::~UpdateEngine()
{
    abortTransfer();
}

QNetworkAccessManager &UpdateEngine::network()
{
    // Made at the first transfer: Qt Network's set-up is no part of start-up.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        m_network->setTransferTimeout(transferTimeoutMs);
    }
    return *m_network;
}

bool UpdateEngine::isAcceptableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    if (url.scheme() != QStringLiteral("http"))
        return false;
    const QString host = url.host();
    if (host == QStringLiteral("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void UpdateEngine::start()
{
    if (m_started)
        return;
    if (m_configuration.appImagePath.isEmpty())
        throw TandrelError(QStringLiteral("Updates are only available when Tandrel runs from its AppImage."));
    if (m_configuration.feedUrl.isEmpty())
        throw TandrelError(QStringLiteral("No update feed is configured."));
    if (!isAcceptableUrl(m_configuration.feedUrl))
        throw TandrelError(
            QStringLiteral("The update feed %1 does not use HTTPS.").arg(m_configuration.feedUrl.toString()));
    if (!UpdateSignature::isValidPublicKey(m_configuration.publicKey))
        throw TandrelError(QStringLiteral("The update signing key is not a valid Ed25519 public key."));
    if (!QFileInfo(QFileInfo(m_configuration.appImagePath).absolutePath()).isWritable())
        throw TandrelError(QStringLiteral("Tandrel can't replace %1: its folder is not writable.")
                               .arg(m_configuration.appImagePath));
    m_started = true;
    emit canCheckForUpdatesChanged(canCheckForUpdates());

    QSettings settings;
    if (!settings.contains(m_configuration.automaticChecksKey)) {
        QPointer<UpdateEngine> self(this);
        m_driver->showUpdatePermissionRequest([self](UpdatePermissionAnswer answer) {
            if (!self)
                return;
            QSettings().setValue(self->m_configuration.automaticChecksKey, answer.automaticChecks);
            if (answer.automaticChecks)
                self->m_scheduledChecks.start();
        });
    } else if (automaticallyChecksForUpdates()) {
        m_scheduledChecks.start();
    }
}

bool UpdateEngine::canCheckForUpdates() const
{
    return m_started && m_phase == Phase::idle;
}

bool UpdateEngine::automaticallyChecksForUpdates() const
{
    return QSettings().value(m_configuration.automaticChecksKey, false).toBool();
}

void UpdateEngine::checkForUpdates()
{
    if (!m_started)
        return;
    if (m_phase != Phase::idle) {
        m_driver->showUpdateInFocus();
        return;
    }
    beginRun(true);
}

void UpdateEngine::checkForUpdatesInBackground()
{
    if (!m_started || m_phase != Phase::idle)
        return;
    beginRun(false);
}

void UpdateEngine::setPhase(Phase phase)
{
    const bool before = canCheckForUpdates();
    m_phase = phase;
    if (before != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void UpdateEngine::beginRun(bool userInitiated)
{
    const quint64 run = ++m_run;
    m_userInitiated = userInitiated;
    m_item.reset();
    setPhase(Phase::checking);
    if (userInitiated)
        m_driver->showUserInitiatedUpdateCheck(
            once<>(std::function<void()>([this, run] { cancelRun(run); })));

    QNetworkRequest request(m_configuration.feedUrl);
    request.setHeader(
        QNetworkRequest::UserAgentHeader, QStringLiteral("Tandrel/%1").arg(m_configuration.currentVersion));
    m_reply = network().get(request);
    connect(m_reply, &QNetworkReply::finished, this, [this, run] { feedFinished(run); });
}

void UpdateEngine::feedFinished(quint64 run)
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (!isCurrent(run) || m_phase != Phase::checking)
        return;
    m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        fail(run, QStringLiteral("Couldn't read the update feed: %1").arg(reply->errorString()));
        return;
    }
    QString parseError;
    const auto items = Appcast::parse(reply->readAll(), &parseError);
    if (!items) {
        fail(run, QStringLiteral("Couldn't read the update feed: %1").arg(parseError));
        return;
    }
    const std::optional<AppcastItem> best = Appcast::bestUpdate(*items, m_configuration.currentVersion);
    if (!best) {
        if (!m_userInitiated) {
            endRun();
            return;
        }
        m_driver->showUpdateNotFound(
            QStringLiteral("Tandrel %1 is the newest version available.").arg(m_configuration.currentVersion),
            once<>(std::function<void()>([this, run] {
                if (isCurrent(run))
                    endRun();
            })));
        return;
    }
    m_item = best;
    setPhase(Phase::awaitingChoice);
    m_driver->showUpdateFound(*m_item,
        once<UpdateChoice>(std::function<void(UpdateChoice)>(
            [this, run](UpdateChoice choice) { updateChosen(run, choice); })));
}

void UpdateEngine::updateChosen(quint64 run, UpdateChoice choice)
{
    if (!isCurrent(run) || m_phase != Phase::awaitingChoice)
        return;
    if (choice != UpdateChoice::install || m_item->isInformationOnly()) {
        endRun();
        return;
    }
    startDownload(run);
}

void UpdateEngine::startDownload(quint64 run)
{
    if (!isAcceptableUrl(m_item->downloadUrl)) {
        fail(run,
            QStringLiteral("The update address %1 does not use HTTPS.").arg(m_item->downloadUrl.toString())
                + nothingInstalled);
        return;
    }
    m_download
        = std::make_unique<QTemporaryFile>(AppImageReplacer::stagingTemplate(m_configuration.appImagePath));
    if (!m_download->open()) {
        fail(run,
            QStringLiteral("Couldn't store the update beside %1: %2")
                .arg(m_configuration.appImagePath, m_download->errorString()));
        return;
    }
    m_receivedBytes = 0;
    m_expectedBytes = -1;
    setPhase(Phase::downloading);
    m_driver->showDownloadInitiated(once<>(std::function<void()>([this, run] { cancelRun(run); })));

    QNetworkRequest request(m_item->downloadUrl);
    request.setHeader(
        QNetworkRequest::UserAgentHeader, QStringLiteral("Tandrel/%1").arg(m_configuration.currentVersion));
    m_reply = network().get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, run] {
        if (!isCurrent(run) || !m_reply || m_expectedBytes >= 0)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            m_expectedBytes = length.toLongLong();
            m_driver->showDownloadDidReceiveExpectedContentLength(static_cast<quint64>(m_expectedBytes));
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this, run] { downloadReadyRead(run); });
    connect(m_reply, &QNetworkReply::finished, this, [this, run] { downloadFinished(run); });
}

void UpdateEngine::downloadReadyRead(quint64 run)
{
    if (!isCurrent(run) || !m_reply || !m_download)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_download->write(chunk) != chunk.size()) {
        abortTransfer();
        fail(run, QStringLiteral("Couldn't store the update: %1").arg(m_download->errorString()));
        return;
    }
    m_receivedBytes += static_cast<quint64>(chunk.size());
    m_driver->showDownloadDidReceiveData(static_cast<quint64>(chunk.size()));
}

void UpdateEngine::downloadFinished(quint64 run)
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (!isCurrent(run) || m_phase != Phase::downloading)
        return;
    downloadReadyRead(run);
    if (!isCurrent(run))
        return;
    m_reply = nullptr;
    // The announced size (the server's, else the feed's) must arrive whole:
    // a cut connection is not an update.
    const qint64 expected = m_expectedBytes >= 0 ? m_expectedBytes : m_item->lengthBytes;
    if (expected > 0 && static_cast<qint64>(m_receivedBytes) != expected) {
        fail(run,
            QStringLiteral("The update download was incomplete: received %1 of %2 bytes.")
                    .arg(m_receivedBytes)
                    .arg(expected)
                + nothingInstalled);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(run,
            QStringLiteral("Couldn't download the update: %1").arg(reply->errorString()) + nothingInstalled);
        return;
    }
    if (!m_download->flush()) {
        fail(run, QStringLiteral("Couldn't store the update: %1").arg(m_download->errorString()));
        return;
    }
    verify(run);
}

void UpdateEngine::verify(quint64 run)
{
    setPhase(Phase::verifying);
    m_driver->showDownloadDidStartExtractingUpdate();
    m_driver->showExtractionReceivedProgress(0.0);
    QString error;
    if (!UpdateSignature::verifyFile(
            m_download->fileName(), m_item->edSignature, m_configuration.publicKey, &error)) {
        fail(run, error + nothingInstalled);
        return;
    }
    m_driver->showExtractionReceivedProgress(1.0);
    setPhase(Phase::awaitingInstall);
    m_driver->showReadyToInstallAndRelaunch(once<UpdateChoice>(
        std::function<void(UpdateChoice)>([this, run](UpdateChoice choice) { installChosen(run, choice); })));
}

void UpdateEngine::installChosen(quint64 run, UpdateChoice choice)
{
    if (!isCurrent(run) || m_phase != Phase::awaitingInstall)
        return;
    if (choice != UpdateChoice::install) {
        endRun();
        return;
    }
    PostponedInstall postponed { once<>(std::function<void()>([this, run] { install(run); })),
        once<>(std::function<void()>([this, run] {
            if (isCurrent(run))
                endRun();
        })) };
    if (m_delegate && m_delegate->shouldPostponeRelaunchForUpdate(*m_item, postponed))
        return;
    install(run);
}

void UpdateEngine::install(quint64 run)
{
    if (!isCurrent(run) || m_phase != Phase::awaitingInstall)
        return;
    // Checked again right before the file changes: never go backwards.
    if (UpdateVersion::compare(m_item->version, m_configuration.currentVersion) <= 0) {
        fail(run,
            QStringLiteral("Tandrel %1 is not newer than the running %2.")
                    .arg(m_item->displayVersion, m_configuration.currentVersion)
                + nothingInstalled);
        return;
    }
    QString error;
    m_download->setAutoRemove(false);
    if (!AppImageReplacer::replace(m_download->fileName(), m_configuration.appImagePath, &error)) {
        m_download->setAutoRemove(true);
        fail(run, error);
        return;
    }
    m_download.reset();
    TandrelLog::line(
        QStringLiteral("installed update %1 at %2").arg(m_item->version, m_configuration.appImagePath));
    setPhase(Phase::installing);
    requestTermination(run);
}

void UpdateEngine::requestTermination(quint64 run)
{
    if (!isCurrent(run) || m_phase != Phase::installing)
        return;
    const bool terminated = m_configuration.terminateAndRelaunch
        && m_configuration.terminateAndRelaunch(m_configuration.appImagePath);
    m_driver->showInstallingUpdate(terminated, [this, run] { requestTermination(run); });
    if (terminated)
        endRun();
}

void UpdateEngine::fail(quint64 run, const QString &description)
{
    if (!isCurrent(run))
        return;
    TandrelLog::line(QStringLiteral("update failed: %1").arg(description));
    m_download.reset();
    if (!m_userInitiated && m_phase == Phase::checking) {
        endRun();
        return;
    }
    m_driver->showUpdaterError(description, once<>(std::function<void()>([this, run] {
        if (isCurrent(run))
            endRun();
    })));
}

void UpdateEngine::cancelRun(quint64 run)
{
    if (!isCurrent(run))
        return;
    endRun();
}

void UpdateEngine::abortTransfer()
{
    if (!m_reply)
        return;
    // Disconnected first: an aborted reply finishes at once, and that is no failure.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateEngine::endRun()
{
    abortTransfer();
    m_download.reset();
    m_item.reset();
    ++m_run;
    setPhase(Phase::idle);
    m_driver->dismissUpdateInstallation();
}
