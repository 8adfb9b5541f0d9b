#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <sys/types.h>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

class QFileSystemWatcher;

// The sound server's own news of its inputs, through a PulseAudio subscription
// (PipeWire answers it too): nothing is asked again and again. Each time a
// source comes or goes, or the server's default source changes, `changed` gets
// the names of the sources that are not a sink's monitor, on this object's
// thread. Qt 6.4 keeps its own list of inputs up to date but never tells
// QMediaDevices' listeners, so this is the only news there is.
// `serverChanged` tells whether a server answers: false when none did at the
// first try or the one that did went away, true when one answers (again).
// While none answers, the folders of the server's sockets are watched, so a
// server that starts is heard of without asking; a server at a network
// address or named only by a client.conf, which nothing watched here
// announces, is tried every five seconds.
class SoundServerInputs final : public QObject
{
public:
    using Changed = std::function<void(const QList<QByteArray> &names)>;

    SoundServerInputs(Changed changed, std::function<void(bool running)> serverChanged, QObject *parent);
    ~SoundServerInputs() override;
    SoundServerInputs(const SoundServerInputs &) = delete;
    SoundServerInputs &operator=(const SoundServerInputs &) = delete;

    // Whether the server took the subscription (false with no server).
    bool listening() const { return m_listening; }

    // Where the sound client looks for its server (PULSE_SERVER's list, else
    // the user's runtime folder and the system's): the Unix sockets, and
    // whether it also tries a place no file stands for (a network address).
    struct Places
    {
        QStringList sockets;
        bool unwatchable = false;
    };
    static Places serverPlaces();

private:
    // On the sound server's thread, its lock held.
    static void stateChanged(pa_context *context, void *self);
    static void eventArrived(
        pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void sourceListed(pa_context *context, const pa_source_info *info, int last, void *self);
    void askForSources();

    // On this object's thread.
    void connectToServer();
    void serverGone();
    void watchForServer();
    void watchSockets();
    // The sockets' files as they are now, one inode each (0: none), to tell a new one.
    QString socketsNow() const;
    static bool hasSocket(const QString &sockets);
    void dropContext();
    void report(bool running);

    Changed m_changed;
    std::function<void(bool)> m_serverChanged;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QList<QByteArray> m_listing;
    std::atomic<bool> m_listening { false };
    QFileSystemWatcher *m_watcher = nullptr;
    Places m_places;
    // The socket files being tried, how often, and the last ones given up on.
    QString m_tried;
    int m_tries = 0;
    QString m_givenUp;
    // What `serverChanged` last said: -1 nothing yet, else 0 or 1.
    int m_reported = -1;
};
