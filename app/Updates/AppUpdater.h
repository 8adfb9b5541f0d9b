#pragma once

#include "Updates/UpdateActivity.h"
#include "Updates/UpdateSafetyGate.h"
#include "Updates/UpdaterDelegate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TandrelUpdateUserDriver;
class UpdateEngine;
class UpdatePresenter;

// The application's one entry to the update engine: starts it with Tandrel's
// own user driver, publishes whether a check is possible and why the engine
// could not start, runs "Check for Updates…", and holds the installation back
// until nothing is recording, transferring or saving.
class AppUpdater : public QObject, public UpdaterDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)

public:
    using ActivitySource = std::function<UpdateActivity()>;
    using SaveAttempt = std::function<bool()>;
    using Relauncher = std::function<bool(const QString &appImagePath)>;

    static AppUpdater &shared();

    // The live work snapshot; idle until the shell installs its source.
    static UpdateActivity activity();
    static void setActivitySource(ActivitySource source);

    explicit AppUpdater(QObject *parent = nullptr);
    ~AppUpdater() override;

    // Installed by the shell before start(): the driver's windows, the
    // pending-save flush (true when clear) and the quit-and-relaunch step.
    void setPresenter(UpdatePresenter *presenter) { m_presenter = presenter; }
    void setSaveAttempt(SaveAttempt attempt) { m_saveAttempt = std::move(attempt); }
    void setRelauncher(Relauncher relauncher) { m_relauncher = std::move(relauncher); }
    // For tests: where the AppImage is and which installation check to use.
    void setInstallationCheck(std::function<bool()> needsInstallation)
    {
        m_needsInstallation = std::move(needsInstallation);
    }
    void setAppImagePath(std::optional<QString> path) { m_appImagePathOverride = std::move(path); }

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Empty while there is none.
    QString startupError() const { return m_startupError; }
    bool hasStartupError() const { return !m_startupError.isEmpty(); }

    void start();
    void checkForUpdates();

    bool shouldPostponeRelaunchForUpdate(const AppcastItem &item, PostponedInstall install) override;

    UpdateSafetyGate &safety() { return m_safety; }
    TandrelUpdateUserDriver *userDriver() const { return m_userDriver.get(); }
    UpdateEngine *engine() const { return m_engine.get(); }

    // The QSettings keys of the feed address and the signing key.
    static QString feedUrlKey();
    static QString publicKeyKey();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void startupErrorChanged(const QString &error);

private:
    void setCanCheck(bool canCheck);
    bool saveIsClear() const;

    UpdateSafetyGate m_safety;
    UpdatePresenter *m_presenter = nullptr;
    SaveAttempt m_saveAttempt;
    Relauncher m_relauncher;
    std::function<bool()> m_needsInstallation;
    std::optional<QString> m_appImagePathOverride;
    std::unique_ptr<TandrelUpdateUserDriver> m_userDriver;
    std::unique_ptr<UpdateEngine> m_engine;
    bool m_canCheckForUpdates = false;
    QString m_startupError;
};
