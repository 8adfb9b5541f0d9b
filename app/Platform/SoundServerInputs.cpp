#include "Platform/SoundServerInputs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QTimer>

#include <pulse/subscribe.h>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// How often, and how far apart, a new socket is tried before the watch waits for another.
constexpr int kTriesOnASocket = 8;
constexpr std::chrono::milliseconds kBetweenTries { 250 };
// How often a server at a network address is tried while none answers.
constexpr std::chrono::milliseconds kUnwatchableRetry { 5000 };

ino_t socketInode(const QString &path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    return info.st_ino;
}

} // namespace

SoundServerInputs::SoundServerInputs(
    Changed changed, std::function<void(bool running)> serverChanged, QObject *parent)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_serverChanged(std::move(serverChanged))
    , m_loop(pa_threaded_mainloop_new())
    , m_places(serverPlaces())
{
    if (!m_loop)
        return;
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    connectToServer();
}

SoundServerInputs::~SoundServerInputs()
{
    if (!m_loop)
        return;
    // The loop's thread ends first, so no news is posted while this object goes.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        // Ending the connection here is no loss of the server.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

SoundServerInputs::Places SoundServerInputs::serverPlaces()
{
    Places places;
    const QString server = qEnvironmentVariable("PULSE_SERVER").trimmed();
    if (server.isEmpty()) {
        // The sound client's own order: the user's socket, then the system's.
        // A client.conf may name any other server, which no socket here tells of.
        places.unwatchable = true;
        const QString ownFolder = qEnvironmentVariable("PULSE_RUNTIME_PATH");
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!ownFolder.isEmpty())
            places.sockets << ownFolder + QStringLiteral("/native");
        else if (!runtime.isEmpty())
            places.sockets << runtime + QStringLiteral("/pulse/native");
        places.sockets << QStringLiteral("/var/run/pulse/native");
        return places;
    }
    // Every server of the list is tried in turn, each maybe behind a "{machine}" prefix.
    for (QString entry : server.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1Char('{')))
            entry = entry.mid(entry.indexOf(QLatin1Char('}')) + 1);
        if (entry.startsWith(QLatin1String("unix:")))
            entry = entry.mid(5);
        if (entry.startsWith(QLatin1Char('/')))
            places.sockets << entry;
        else
            places.unwatchable = true; // a network address: nothing on disk tells when it answers
    }
    return places;
}

QString SoundServerInputs::socketsNow() const
{
    QString found;
    for (const QString &socket : m_places.sockets)
        found += QString::number(quint64(socketInode(socket))) + QLatin1Char(' ');
    return found;
}

void SoundServerInputs::connectToServer()
{
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tandrel input watch");
    bool started = false;
    if (m_context) {
        pa_context_set_state_callback(m_context, &SoundServerInputs::stateChanged, this);
        pa_context_set_subscribe_callback(m_context, &SoundServerInputs::eventArrived, this);
        // No server started on Tandrel's behalf: Qt's own connection would not see it either.
        started = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(m_loop);
    if (!started)
        serverGone();
}

void SoundServerInputs::dropContext()
{
    pa_threaded_mainloop_lock(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_listing.clear();
    pa_threaded_mainloop_unlock(m_loop);
}

void SoundServerInputs::serverGone()
{
    dropContext();
    report(false);
    // A server that has just made its socket may not listen on it yet: new
    // sockets are tried a few times, a moment apart; ones given up on are
    // tried again only when a folder changes.
    const QString now = socketsNow();
    if (hasSocket(now) && now != m_givenUp) {
        if (now != m_tried) {
            m_tried = now;
            m_tries = 0;
        }
        if (++m_tries < kTriesOnASocket) {
            QTimer::singleShot(kBetweenTries, this, [this] {
                if (!m_context)
                    connectToServer();
            });
            return;
        }
        m_givenUp = now;
    }
    watchForServer();
}

bool SoundServerInputs::hasSocket(const QString &sockets)
{
    for (const QString &inode : sockets.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (inode != QLatin1String("0"))
            return true;
    }
    return false;
}

void SoundServerInputs::report(bool running)
{
    if (m_reported == int(running))
        return;
    m_reported = int(running);
    m_serverChanged(running);
}

void SoundServerInputs::watchForServer()
{
    // A server at a network address is tried again now and then, as nothing
    // on disk tells when it answers; only while none does.
    if (m_places.unwatchable) {
        QTimer::singleShot(kUnwatchableRetry, this, [this] {
            if (!m_context)
                connectToServer();
        });
    }
    if (m_places.sockets.isEmpty())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            if (!m_context)
                watchSockets();
        });
    }
    watchSockets();
}

void SoundServerInputs::watchSockets()
{
    // Each socket's folder, or the nearest one above it that exists: a
    // server makes its folder as it starts.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    QStringList folders;
    for (const QString &socket : m_places.sockets) {
        QString folder = QFileInfo(socket).absolutePath();
        while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
            folder = QFileInfo(folder).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    m_watcher->addPaths(folders);
    // Sockets made before the watch began are tried too; ones given up on are not.
    const QString now = socketsNow();
    if (hasSocket(now) && now != m_givenUp) {
        m_watcher->removePaths(m_watcher->directories());
        connectToServer();
    }
}

void SoundServerInputs::stateChanged(pa_context *context, void *self)
{
    auto *watch = static_cast<SoundServerInputs *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation *subscribing = pa_context_subscribe(context,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
                nullptr)) {
            pa_operation_unref(subscribing);
            watch->m_listening = true;
        }
        QMetaObject::invokeMethod(
            watch,
            [watch, context] {
                if (watch->m_context == context) {
                    watch->m_tries = 0;
                    watch->report(true);
                }
            },
            Qt::QueuedConnection);
        // What the server has now: it may not be what was last heard.
        watch->askForSources();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        watch->m_listening = false;
        QMetaObject::invokeMethod(
            watch,
            [watch, context] {
                if (watch->m_context == context)
                    watch->serverGone();
            },
            Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void SoundServerInputs::eventArrived(pa_context *, pa_subscription_event_type_t event, uint32_t, void *self)
{
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source's own changes (volume, suspended or running) are no news of inputs.
    const bool sourceCameOrWent
        = facility == PA_SUBSCRIPTION_EVENT_SOURCE && type != PA_SUBSCRIPTION_EVENT_CHANGE;
    const bool defaultMayHaveChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER;
    if (sourceCameOrWent || defaultMayHaveChanged)
        static_cast<SoundServerInputs *>(self)->askForSources();
}

void SoundServerInputs::askForSources()
{
    if (pa_operation *asking
        = pa_context_get_source_info_list(m_context, &SoundServerInputs::sourceListed, this))
        pa_operation_unref(asking);
}

void SoundServerInputs::sourceListed(pa_context *, const pa_source_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundServerInputs *>(self);
    if (last == 0 && info) {
        if (info->monitor_of_sink == PA_INVALID_INDEX && info->name)
            watch->m_listing << QByteArray(info->name);
        return;
    }
    if (last < 0) {
        watch->m_listing.clear();
        return;
    }
    QList<QByteArray> names = std::exchange(watch->m_listing, {});
    std::sort(names.begin(), names.end());
    QMetaObject::invokeMethod(
        watch, [watch, names] { watch->m_changed(names); }, Qt::QueuedConnection);
}
