#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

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
// While none answers, the folder of the server's socket is watched, so a
// server that starts is heard of without asking.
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

    // Where the server's Unix socket is, as the sound client finds it
    // (PULSE_SERVER, else the user's runtime folder); empty when it is not a
    // local socket.
    static QString socketPath();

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
    void dropContext();
    void report(bool running);

    Changed m_changed;
    std::function<void(bool)> m_serverChanged;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QList<QByteArray> m_listing;
    std::atomic<bool> m_listening { false };
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_socket;
    // The socket file being tried, how often, and the last one given up on.
    ino_t m_tried = 0;
    int m_tries = 0;
    ino_t m_givenUp = 0;
    // What `serverChanged` last said: -1 nothing yet, else 0 or 1.
    int m_reported = -1;
};
