#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

class PipeWireNodeGains;
class ReceivedSound;
struct SoundQuiet;

// Follows one recording stream of this process on the sound server: which
// source it records from, and what feeds that source. The server moves a
// stream whose source goes away (to a sink's monitor, say), and moves one that
// followed the default source when the default changes; a person may move it
// too (pavucontrol, `pactl move-source-output`). A filter source (a remap, an
// echo canceller, a PipeWire filter) hears through a recording stream of its
// own, which the server or a person may move or re-link just the same while
// the stream stays on the filter. None of that is told to the stream, which
// records on from wherever it was put. The watch asks the server itself,
// through a subscription of its own, and says once why the stream no longer
// hears what it started on: it, or a stream feeding its source (at any depth),
// moved or gone, its source or one feeding it gone, ended by the server, the
// server gone, or not to be found (what cannot be followed counts as ended).
// Silence is judged by what the stream receives, never by settings alone:
// the settings along the chain (a mute, a volume at or effectively at zero on
// the stream, any source or stream along it, or the sink whose monitor it
// hears; volumes that together leave nothing; a source or sink suspended; on
// PipeWire a node's own volume, soft volumes and soft mute) only say why it
// may be silent. Which of a node's settings the server applies cannot always
// be known, and a loopback or a boost can make up for any of them: silence is
// told once the settings name a cause and nothing above silence has come for
// a while, and taken back as soon as sound comes again. The recording goes
// on throughout; only a change of where it hears from ends it.
//
// `ended` and `quiet` run on the watch's own thread, the server connection's
// lock held: they must only hand the news on. Nothing is said after the watch
// is destroyed, and its destructor waits for a call under way.
class SoundStreamWatch
{
public:
    struct Stream
    {
        // The stream's name as the server lists it (`media.name`): whole, or
        // its beginning when `namePrefix`.
        QByteArray name;
        bool namePrefix = false;
        // The source it must record from; empty: the one the server lists it
        // on when first seen (where it was opened).
        QByteArray source;
        // Not opened yet: until first seen, its absence ends nothing.
        bool opensLater = false;
    };
    using Ended = std::function<void(const QString &why)>;
    using Quiet = std::function<void(const SoundQuiet &news)>;

    // `received`: what the stream's reader hears, fed as it reads.
    SoundStreamWatch(Stream stream, Ended ended, std::shared_ptr<const ReceivedSound> received, Quiet quiet);
    ~SoundStreamWatch();
    SoundStreamWatch(const SoundStreamWatch &) = delete;
    SoundStreamWatch &operator=(const SoundStreamWatch &) = delete;

    // The name Qt gives the recording streams of this process.
    static QByteArray qtStreamPrefix();
    // Where libpulse opens a recording of this process that names no source
    // (PULSE_SOURCE, a client.conf's default-source, else the server's
    // default), as the movie's sound does. Qt names the server's default
    // itself, so the narration asks here to open where the movie does.
    // Learnt by opening one such recording, corked, and asking where it went:
    // every rule libpulse follows is followed. `name` empty and `why` said
    // when none could be opened; both empty when no server answers in time.
    struct ClientSource
    {
        QByteArray name;
        QString why;
    };
    static ClientSource clientSource(int timeoutMs);
    // Whether the stream and what feeds its source have been found, so that
    // any change from now on is told.
    bool following() const { return m_following.load(); }
    // Waits, at most `timeoutMs`, until the server tells the watch of every
    // stream from now on; false when it did not in time. A stream opened
    // after this is seen on the source it was opened on.
    bool awaitSubscribed(int timeoutMs);

    // Has the server end the stream, so that a reader waiting on it for sound
    // that will not come (its source suspended) hears the end. False when
    // the watch has not seen it listed.
    bool endStream();

    // What the server lists, as far as the watch reads it.
    struct ListedOutput
    {
        uint32_t index = PA_INVALID_INDEX;
        QByteArray name;
        QByteArray processId;
        uint32_t source = PA_INVALID_INDEX;
        uint32_t ownerModule = PA_INVALID_INDEX;
        QByteArray linkGroup;
        // Its PipeWire node (`object.id`, `node.name`), where the server is PipeWire.
        uint32_t node = PA_INVALID_INDEX;
        QByteArray nodeName;
        bool muted = false;
        // The stream's volume (its loudest channel); a stream without one is at full.
        pa_volume_t volume = PA_VOLUME_NORM;
        // Whether that volume is the server's own: pipewire-pulse lists a new
        // stream at 0 until it has read the stream's volume, then tells a
        // change. A 0 not yet followed by a change is not weighed.
        bool volumeSettled = true;
    };
    struct ListedSource
    {
        uint32_t index = PA_INVALID_INDEX;
        QByteArray name;
        uint32_t ownerModule = PA_INVALID_INDEX;
        bool monitor = false;
        QByteArray monitorOf;
        uint32_t monitorOfSink = PA_INVALID_INDEX;
        bool filter = false;
        QByteArray linkGroup;
        uint32_t node = PA_INVALID_INDEX;
        QByteArray nodeName;
        bool muted = false;
        pa_volume_t volume = PA_VOLUME_NORM;
        // Its volume set in the device itself.
        bool hardwareVolume = false;
        // Suspended (`pactl suspend-source`): it hands its streams nothing.
        bool suspended = false;
    };
    // A sink whose monitor may be on the chain: its mute reaches the monitor,
    // its volume only where the sink applies it itself before the monitor.
    struct ListedSink
    {
        uint32_t index = PA_INVALID_INDEX;
        QByteArray name;
        bool muted = false;
        pa_volume_t volume = PA_VOLUME_NORM;
        bool suspended = false;
        // Set in hardware (or, for a virtual sink, on its stream into its
        // master): after what its monitor hears.
        bool hardwareVolume = false;
        // A filter sink (a virtual or remap sink) and the sink it plays into.
        bool filter = false;
        QByteArray master;
    };
    // The loudest a microphone plausibly gives (speech peaks, dBFS).
    static constexpr double loudestInputDbfs = -6.0;
    // A gain (dB) below which that loudest input lands within what the
    // recording itself counts as silence (ReceivedSound::silentSteps of a
    // 16-bit sample: a sample under 3.5 steps rounds into it, which a gain
    // under -73.4 dB leaves of it): the setting explains a silence received.
    // Naming a cause a little early costs nothing, as silence is told only
    // when the recording receives none.
    static constexpr double silentBelowDb = -73.0;
    // Once a gain names the silence, it stays named until the gain rises
    // above this: a setting at the edge never makes the cause come and go.
    // It holds the cause only: sound received below it still takes a
    // silence told back, as it is in the recording.
    static constexpr double soundAgainAboveDb = -71.0;
    // How long a stream whose settings name a cause receives nothing before
    // its silence is told: longer than a server's buffering and a suspended
    // source's wake.
    static constexpr int64_t confirmSilenceUs = 1500000;
    // What a source hears, followed through the streams that feed it.
    struct Chain
    {
        // Exact: indices included, so that a source of the same name come back differs.
        QByteArray exact;
        // For the person: names only.
        QString told;
        // Empty when it could be followed to its end; else why not.
        QString unfollowable;
        // What along the chain silences it (a mute, a volume at zero, or
        // volumes that together leave nothing), for the person; empty when
        // sound comes through. Said as it is ("X is muted") and as news ("X was muted").
        QString silenced;
        QString silencedSince;
        // A source or sink along it suspended, for the person ("X was suspended"); empty when none is.
        QString suspended;
        // The loudest way through the chain, in dB; -inf when nothing comes through.
        double gainDb = 0;
        // A source or stream named that the lists do not hold (they were read a moment apart).
        bool torn = false;
        // Silenced by a gain too low, not by a mute.
        bool silencedByGain = false;
    };
    // A gain under `silentBelow` silences: silentBelowDb, or
    // soundAgainAboveDb while the last judgement found a gain silencing.
    static Chain follow(uint32_t source, uint32_t ownOutput, const std::vector<ListedOutput> &outputs,
        const std::vector<ListedSource> &sources, const std::vector<ListedSink> &sinks,
        double silentBelow = silentBelowDb);

private:
    static void stateChanged(pa_context *context, void *self);
    static void eventArrived(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void outputListed(pa_context *context, const pa_source_output_info *info, int last, void *self);
    static void sourceListed(pa_context *context, const pa_source_info *info, int last, void *self);
    static void sinkListed(pa_context *context, const pa_sink_info *info, int last, void *self);
    static void serverListed(pa_context *context, const pa_server_info *info, void *self);
    static void tick(pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self);
    void nodeGainsChanged();
    void weighNodeGains();
    void look();
    void listDone(bool failed);
    void judge();
    bool isOwn(const ListedOutput &output) const;
    // How many outputs of this process the server lists under the stream's name.
    int ownOutputs() const;
    // The one output of this process the server lists under the stream's name, if just one.
    const ListedOutput *ownOutput() const;
    void end(const QString &why);
    // What the settings say may silence the stream now ("" for nothing).
    void suspect(const QString &why);
    // Tells silence the stream has received, or sound come back.
    void weighSilence();
    // Streams the server has told a change of since they came (watch's thread).
    std::vector<uint32_t> m_changedOutputs;

    Stream m_stream;
    Ended m_ended;
    std::shared_ptr<const ReceivedSound> m_received;
    Quiet m_quiet;
    // On the watch's thread: the cause the settings name, and since when.
    QString m_suspicion;
    int64_t m_suspectedSinceUs = 0;
    // Since when the silence told had lasted (where the recording holds it); 0 while none is told.
    int64_t m_toldSilentSinceUs = 0;
    pa_time_event *m_tick = nullptr;
    // PipeWire's own gains could not be read (pw-dump slow, refused or gone):
    // judged without them, and said once.
    bool m_gainsUnknown = false;
    int64_t m_connectedUs = 0;
    // PipeWire's own gains are given this long to be read before the chain is judged without them.
    static constexpr int64_t gainsDueUs = 5000000;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // On the watch's thread only.
    int m_listsPending = 0;
    bool m_listFailed = false;
    bool m_askAgain = false;
    int m_tornInARow = 0;
    std::vector<ListedOutput> m_outputs;
    std::vector<ListedSource> m_sources;
    std::vector<ListedSink> m_sinks;
    // The source the stream records from and what fed it, once seen.
    bool m_seen = false;
    uint32_t m_source = PA_INVALID_INDEX;
    QByteArray m_sourceName;
    Chain m_chain;
    bool m_over = false;
    std::atomic<bool> m_following { false };
    // What the server is, asked once connected: nothing is judged before.
    bool m_serverKnown = false;
    bool m_pipewire = false;
    std::unique_ptr<PipeWireNodeGains> m_nodeGains;
    std::atomic<bool> m_closing { false };
    std::mutex m_subscribedLock;
    std::condition_variable m_subscribedChanged;
    bool m_subscribed = false;
    void markSubscribed();
};
