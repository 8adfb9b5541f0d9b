#pragma once

#include "Updates/AppcastItem.h"
#include "Updates/UpdateChoice.h"
#include "Updates/UpdateConfiguration.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class UpdateUserDriver;
class UpdaterDelegate;

// The update framework Tandrel loads: reads the appcast over HTTPS, picks the
// newest release above ours, downloads it beside the AppImage, checks its
// Ed25519 signature and size, and replaces the AppImage in one rename before
// relaunching. Every user-visible step goes through the user driver; the
// delegate may postpone the installation. One update run at a time.
class UpdateEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    UpdateEngine(UpdateConfiguration configuration, UpdateUserDriver *driver, UpdaterDelegate *delegate,
        QObject *parent = nullptr);
    ~UpdateEngine() override;

    // Checks the configuration; raises TandrelError with the reason when the
    // engine cannot work (no feed, a feed that is not HTTPS, a bad key, no
    // AppImage). May ask the driver about automatic checks.
    void start();

    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const;
    bool isRunActive() const { return m_phase != Phase::idle; }

    void checkForUpdates();
    void checkForUpdatesInBackground();

    // Where http is accepted: only a loopback host (a local test server).
    static bool isAcceptableUrl(const QUrl &url);

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    QNetworkAccessManager &network();
    enum class Phase { idle, checking, awaitingChoice, downloading, verifying, awaitingInstall, installing };

    void beginRun(bool userInitiated);
    void feedFinished(quint64 run);
    void updateChosen(quint64 run, UpdateChoice choice);
    void startDownload(quint64 run);
    void downloadReadyRead(quint64 run);
    void downloadFinished(quint64 run);
    void verify(quint64 run);
    void installChosen(quint64 run, UpdateChoice choice);
    void install(quint64 run);
    void requestTermination(quint64 run);
    void fail(quint64 run, const QString &description);
    void cancelRun(quint64 run);
    void endRun();
    void abortTransfer();
    void setPhase(Phase phase);
    bool isCurrent(quint64 run) const { return run == m_run && m_phase != Phase::idle; }

    UpdateConfiguration m_configuration;
    UpdateUserDriver *m_driver;
    UpdaterDelegate *m_delegate;
    QNetworkAccessManager *m_network = nullptr;
    bool m_started = false;
    Phase m_phase = Phase::idle;
    quint64 m_run = 0;
    bool m_userInitiated = false;
    QPointer<QNetworkReply> m_reply;
    std::optional<AppcastItem> m_item;
    std::unique_ptr<QTemporaryFile> m_download;
    quint64 m_receivedBytes = 0;
    qint64 m_expectedBytes = -1;
    QTimer m_scheduledChecks;
};
