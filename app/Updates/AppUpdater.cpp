#include "Updates/AppUpdater.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Install/AppInstallation.h"
#include "Updates/TandrelUpdateUserDriver.h"
#include "Updates/UpdateEngine.h"
#include "Updates/UpdatePresenter.h"

#include <QSettings>

namespace {

AppUpdater::ActivitySource &activitySource()
{
    static AppUpdater::ActivitySource source;
    return source;
}

} // namespace

AppUpdater &AppUpdater::shared()
{
    static AppUpdater *instance = new AppUpdater;
    return *instance;
}

UpdateActivity AppUpdater::activity()
{
    const ActivitySource &source = activitySource();
    return source ? source() : UpdateActivity {};
}

void AppUpdater::setActivitySource(ActivitySource source)
{
    activitySource() = std::move(source);
}

QString AppUpdater::feedUrlKey()
{
    return QStringLiteral("updates/feedURL");
}

QString AppUpdater::publicKeyKey()
{
    return QStringLiteral("updates/publicEdKey");
}

AppUpdater::AppUpdater(QObject *parent)
    : QObject(parent)
    , m_safety([] { return AppUpdater::activity(); })
    , m_needsInstallation([] { return AppInstallation::needsInstallation(); })
{
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setCanCheck(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

bool AppUpdater::saveIsClear() const
{
    return !m_saveAttempt || m_saveAttempt();
}

void AppUpdater::start()
{
    if (m_engine)
        return;
    if (m_needsInstallation())
        return;

    m_userDriver
        = std::make_unique<TandrelUpdateUserDriver>(&m_safety, m_presenter, [this] { return saveIsClear(); });

    UpdateConfiguration configuration;
    const QSettings settings;
    configuration.feedUrl = QUrl(settings.value(feedUrlKey()).toString());
    configuration.publicKey = settings.value(publicKeyKey()).toString();
    configuration.currentVersion = QStringLiteral(TANDREL_VERSION);
    configuration.appImagePath = m_appImagePathOverride ? *m_appImagePathOverride
                                                        : AppInstallation::bundlePath().value_or(QString());
    configuration.terminateAndRelaunch = m_relauncher;

    auto engine = std::make_unique<UpdateEngine>(configuration, m_userDriver.get(), this);
    try {
        engine->start();
    } catch (const TandrelError &error) {
        m_startupError = error.description();
        emit startupErrorChanged(m_startupError);
        // Logged with its own prefix so it is easy to find.
        qWarning().noquote() << QStringLiteral("Tandrel updater could not start: %1").arg(m_startupError);
        return;
    }
    m_engine = std::move(engine);
    connect(m_engine.get(), &UpdateEngine::canCheckForUpdatesChanged, this, &AppUpdater::setCanCheck);
    setCanCheck(m_engine->canCheckForUpdates());
    if (m_engine->automaticallyChecksForUpdates())
        m_engine->checkForUpdatesInBackground();
}

void AppUpdater::checkForUpdates()
{
    if (activity().isBusy())
        return;
    if (hasStartupError()) {
        if (m_presenter)
            m_presenter->runAlert(UpdateAlert { QStringLiteral("Couldn't check for updates"), m_startupError,
                                      { QStringLiteral("OK") }, {} },
                [](int) {}, {});
        return;
    }
    if (m_engine)
        m_engine->checkForUpdates();
}

bool AppUpdater::shouldPostponeRelaunchForUpdate(const AppcastItem &, PostponedInstall install)
{
    if (!activity().isBusy() && saveIsClear() && !activity().isBusy())
        return false;
    m_userDriver->postponeRelaunch(std::move(install));
    return true;
}
