#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

// Follows one recording stream of this process on the sound server: which
// source it records from. The server moves a stream whose source goes away
// (to a sink's monitor, say), and moves one that followed the default source
// when the default changes; a person may move it too (pavucontrol, `pactl
// move-source-output`). None of that is told to the stream, which records
// on from wherever it was put. The watch asks the server itself, through a
// subscription of its own, and says once why the stream is no longer what was
// chosen: moved off the source it started on, ended by the server, the server
// gone, or not to be found (what cannot be followed counts as ended).
//
// `ended` runs on the watch's own thread, the server connection's lock held:
// it must only hand the news on. Nothing is said after the watch is destroyed,
// and its destructor waits for a call under way.
class SoundStreamWatch
{
public:
    struct Stream
    {
        // The stream's name as the server lists it (`media.name`): whole, or
        // its beginning when `namePrefix`.
        QByteArray name;
        bool namePrefix = false;
        // The source it must record from; empty: the one it is on when first seen.
        QByteArray source;
    };
    using Ended = std::function<void(const QString &why)>;

    SoundStreamWatch(Stream stream, Ended ended);
    ~SoundStreamWatch();
    SoundStreamWatch(const SoundStreamWatch &) = delete;
    SoundStreamWatch &operator=(const SoundStreamWatch &) = delete;

    // The name Qt gives the recording streams of this process.
    static QByteArray qtStreamPrefix();
    // The server's default source now, asked within `timeoutMs`; empty when
    // no server answers or it has none.
    static QByteArray defaultSource(int timeoutMs);

private:
    static void stateChanged(pa_context *context, void *self);
    static void eventArrived(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void outputListed(pa_context *context, const pa_source_output_info *info, int last, void *self);
    static void sourceNamed(pa_context *context, const pa_source_info *info, int last, void *self);
    void look();
    void end(const QString &why);

    Stream m_stream;
    Ended m_ended;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // On the watch's thread only.
    int m_found = 0;
    uint32_t m_foundSource = 0;
    bool m_seen = false;
    bool m_asking = false;
    bool m_askAgain = false;
    // The source being named (PA_INVALID_INDEX: none), and what the server said of it.
    uint32_t m_naming = PA_INVALID_INDEX;
    QByteArray m_namedName;
    QByteArray m_namedMonitorOf;
    // The source the stream records from, once seen.
    uint32_t m_source = PA_INVALID_INDEX;
    QByteArray m_sourceName;
    bool m_over = false;
};
