#include "Platform/SoundStreamWatch.h"

#include "Platform/PipeWireNodeGains.h"
#include "Platform/ReceivedSound.h"
#include "Platform/SoundQuiet.h"

#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <QStringList>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

int64_t wallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QByteArray ownProcessId()
{
    return QByteArray::number(qint64(::getpid()));
}

// How a source is named to the person: its name, and what a monitor hears.
QString describeSource(const QByteArray &name, const QByteArray &monitorOf)
{
    const QString source = name.isEmpty() ? QStringLiteral("another source") : QString::fromUtf8(name);
    if (monitorOf.isEmpty())
        return source;
    return QStringLiteral("%1 (the sound playing on %2)").arg(source, QString::fromUtf8(monitorOf));
}

} // namespace

QByteArray SoundStreamWatch::qtStreamPrefix()
{
    // Qt Multimedia names each PulseAudio stream it opens after the process and the stream's object.
    return QByteArrayLiteral("QtmPulseStream-") + ownProcessId() + '-';
}

SoundStreamWatch::ClientSource SoundStreamWatch::clientSource(int timeoutMs)
{
    struct Probe
    {
        std::mutex lock;
        std::condition_variable changed;
        pa_context_state_t context = PA_CONTEXT_UNCONNECTED;
        pa_stream_state_t stream = PA_STREAM_UNCONNECTED;
    } probe;
    ClientSource result;
    pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
    if (!loop)
        return result;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pa_threaded_mainloop_lock(loop);
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tandrel source probe");
    pa_stream *stream = nullptr;
    if (context) {
        pa_context_set_state_callback(
            context,
            [](pa_context *context, void *data) {
                auto *probe = static_cast<Probe *>(data);
                {
                    std::lock_guard<std::mutex> hold(probe->lock);
                    probe->context = pa_context_get_state(context);
                }
                probe->changed.notify_all();
            },
            &probe);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            probe.context = PA_CONTEXT_FAILED;
    }
    pa_threaded_mainloop_unlock(loop);
    bool ready = false;
    if (context) {
        std::unique_lock<std::mutex> hold(probe.lock);
        ready = probe.changed.wait_until(hold, deadline,
                    [&] { return probe.context == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(probe.context); })
            && probe.context == PA_CONTEXT_READY;
    }
    if (ready) {
        pa_threaded_mainloop_lock(loop);
        const pa_sample_spec format { PA_SAMPLE_S16LE, 8000, 1 };
        stream = pa_stream_new(context, "Tandrel source probe", &format, nullptr);
        if (stream) {
            pa_stream_set_state_callback(
                stream,
                [](pa_stream *stream, void *data) {
                    auto *probe = static_cast<Probe *>(data);
                    {
                        std::lock_guard<std::mutex> hold(probe->lock);
                        probe->stream = pa_stream_get_state(stream);
                    }
                    probe->changed.notify_all();
                },
                &probe);
            // No source named: libpulse picks it as for the movie's sound.
            if (pa_stream_connect_record(stream, nullptr, nullptr, PA_STREAM_START_CORKED) < 0)
                result.why = QStringLiteral("the sound server refused a recording: %1")
                                 .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        }
        pa_threaded_mainloop_unlock(loop);
        if (stream && result.why.isEmpty()) {
            std::unique_lock<std::mutex> hold(probe.lock);
            probe.changed.wait_until(hold, deadline,
                [&] { return probe.stream == PA_STREAM_READY || !PA_STREAM_IS_GOOD(probe.stream); });
        }
        pa_threaded_mainloop_lock(loop);
        if (stream && probe.stream == PA_STREAM_READY) {
            if (const char *name = pa_stream_get_device_name(stream))
                result.name = name;
        } else if (stream && result.why.isEmpty() && !PA_STREAM_IS_GOOD(probe.stream)) {
            result.why = QStringLiteral("the source the sound settings choose could not be opened: %1")
                             .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        } else if (result.why.isEmpty()) {
            result.why = QStringLiteral("the sound server did not say in time where a recording would open");
        }
        pa_threaded_mainloop_unlock(loop);
    }
    // The loop's thread ends first: no callback runs while the probe goes.
    pa_threaded_mainloop_stop(loop);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_free(loop);
    return result;
}

SoundStreamWatch::SoundStreamWatch(Stream stream, Ended ended, std::shared_ptr<const ReceivedSound> received, Quiet quiet)
    : m_stream(std::move(stream))
    , m_ended(std::move(ended))
    , m_received(std::move(received))
    , m_quiet(std::move(quiet))
    , m_loop(pa_threaded_mainloop_new())
{
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        end(QStringLiteral("the sound server could not be asked where its recording comes from"));
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tandrel stream watch");
    bool connecting = false;
    if (m_context) {
        pa_context_set_state_callback(m_context, &SoundStreamWatch::stateChanged, this);
        pa_context_set_subscribe_callback(m_context, &SoundStreamWatch::eventArrived, this);
        connecting = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    if (!connecting)
        end(QStringLiteral("the sound server could not be asked where its recording comes from"));
    pa_threaded_mainloop_unlock(m_loop);
}

SoundStreamWatch::~SoundStreamWatch()
{
    if (!m_loop)
        return;
    // PipeWire's reader first, the loop still running: its last news may be
    // waiting for the loop's lock, and finds the watch closing.
    m_closing = true;
    pa_threaded_mainloop_lock(m_loop);
    std::unique_ptr<PipeWireNodeGains> nodeGains = std::move(m_nodeGains);
    pa_threaded_mainloop_unlock(m_loop);
    nodeGains.reset();
    // The loop's thread ends first: no news comes while the watch goes.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

void SoundStreamWatch::stateChanged(pa_context *context, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation *subscribing = pa_context_subscribe(context,
                pa_subscription_mask_t(
                    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK),
                [](pa_context *, int, void *self) { static_cast<SoundStreamWatch *>(self)->markSubscribed(); },
                watch))
            pa_operation_unref(subscribing);
        else
            watch->markSubscribed();
        // Answered before the lists: whether PipeWire is to be asked too.
        if (pa_operation *asking = pa_context_get_server_info(context, &SoundStreamWatch::serverListed, watch))
            pa_operation_unref(asking);
        else
            watch->m_serverKnown = true;
        watch->m_connectedUs = wallClockUs();
        if (!watch->m_tick)
            watch->m_tick = pa_context_rttime_new(
                context, pa_rtclock_now() + 200 * PA_USEC_PER_MSEC, &SoundStreamWatch::tick, watch);
        watch->look();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        watch->end(QStringLiteral("the sound server ended"));
        break;
    default:
        break;
    }
}

void SoundStreamWatch::serverListed(pa_context *context, const pa_server_info *info, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    watch->m_serverKnown = true;
    watch->m_pipewire = info && info->server_name && std::strstr(info->server_name, "PipeWire") != nullptr;
    if (!watch->m_pipewire || watch->m_closing)
        return;
    // pipewire-pulse keeps its socket beside PipeWire's: <runtime>/pulse/native
    // and <runtime>/pipewire-0. Elsewhere PipeWire's own default is asked.
    QByteArray remote;
    QByteArray server = pa_context_get_server(context) ? QByteArray(pa_context_get_server(context)) : QByteArray();
    if (server.startsWith("unix:"))
        server = server.mid(5);
    if (server.startsWith('/')) {
        const QFileInfo socket(QFileInfo(QFileInfo(QString::fromUtf8(server)).absolutePath()).absolutePath()
            + QStringLiteral("/pipewire-0"));
        if (socket.exists())
            remote = socket.absoluteFilePath().toUtf8();
    }
    watch->m_nodeGains = std::make_unique<PipeWireNodeGains>(remote, [watch] { watch->nodeGainsChanged(); });
}

void SoundStreamWatch::nodeGainsChanged()
{
    // On the reader's thread.
    if (m_closing)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (!m_closing)
        look();
    pa_threaded_mainloop_unlock(m_loop);
}

void SoundStreamWatch::weighNodeGains()
{
    if (!m_nodeGains)
        return;
    // The node is the one pipewire-pulse names by its id, whatever its name
    // (two nodes may share one). What it applies: its volume times the channel volumes it applies; where
    // the device sets the channel volumes listed, its volume times those (the
    // soft ones then only make up the rest, and the listed mute is the device's).
    auto weigh = [&](uint32_t node, bool hardware, bool &muted, pa_volume_t &volume) {
        if (node == PA_INVALID_INDEX)
            return;
        const std::optional<PipeWireNodeGains::Gain> gain = m_nodeGains->gainOf(node);
        if (!gain)
            return;
        muted = hardware ? muted : gain->muted();
        const double applied = gain->volume * (hardware ? pa_sw_volume_to_linear(volume) : gain->loudest());
        volume = pa_sw_volume_from_linear(std::min(applied, pa_sw_volume_to_linear(PA_VOLUME_MAX)));
    };
    // A monitor's node is its sink's, whose gains are its sink's own.
    for (ListedSource &source : m_sources)
        if (!source.monitor)
            weigh(source.node, source.hardwareVolume, source.muted, source.volume);
    // A stream's volume not yet set is not weighed, from either side.
    for (ListedOutput &output : m_outputs)
        if (output.volumeSettled)
            weigh(output.node, false, output.muted, output.volume);
}

void SoundStreamWatch::tick(pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    // PipeWire's own gains late or gone: the chain is judged without them, and the person told.
    if (!watch->m_gainsUnknown && watch->m_nodeGains
        && (watch->m_nodeGains->ended()
            || (!watch->m_nodeGains->settled() && wallClockUs() - watch->m_connectedUs > gainsDueUs))) {
        watch->m_gainsUnknown = true;
        if (watch->m_quiet && !watch->m_over)
            watch->m_quiet(SoundQuiet { SoundQuiet::Kind::unweighed,
                QStringLiteral("PipeWire's own volumes could not be read in time, so a silence they cause is "
                               "judged only by what the recording receives"),
                wallClockUs() });
        watch->look();
    }
    watch->weighSilence();
    if (!watch->m_over)
        pa_context_rttime_restart(watch->m_context, event, pa_rtclock_now() + 200 * PA_USEC_PER_MSEC);
}

void SoundStreamWatch::eventArrived(pa_context *, pa_subscription_event_type_t event, uint32_t index, void *self)
{
    // Any stream's, source's or sink's coming, going, move or change (a
    // volume too): the lists say whether it touched this stream or what feeds it.
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
        auto &changed = static_cast<SoundStreamWatch *>(self)->m_changedOutputs;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const auto at = std::find(changed.begin(), changed.end(), index);
        if (type == PA_SUBSCRIPTION_EVENT_CHANGE && at == changed.end())
            changed.push_back(index);
        else if (type == PA_SUBSCRIPTION_EVENT_REMOVE && at != changed.end())
            changed.erase(at);
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT || facility == PA_SUBSCRIPTION_EVENT_SOURCE
        || facility == PA_SUBSCRIPTION_EVENT_SINK)
        static_cast<SoundStreamWatch *>(self)->look();
}

void SoundStreamWatch::look()
{
    if (m_over)
        return;
    if (m_listsPending > 0) {
        m_askAgain = true;
        return;
    }
    m_outputs.clear();
    m_sources.clear();
    m_sinks.clear();
    m_listFailed = false;
    // Asked together: the server answers in order, and any change between the
    // two answers brings news of its own, so a look follows.
    if (pa_operation *asking
        = pa_context_get_source_output_info_list(m_context, &SoundStreamWatch::outputListed, this)) {
        pa_operation_unref(asking);
        ++m_listsPending;
    }
    if (pa_operation *asking = pa_context_get_source_info_list(m_context, &SoundStreamWatch::sourceListed, this)) {
        pa_operation_unref(asking);
        ++m_listsPending;
    }
    if (pa_operation *asking = pa_context_get_sink_info_list(m_context, &SoundStreamWatch::sinkListed, this)) {
        pa_operation_unref(asking);
        ++m_listsPending;
    }
    // An ask refused means a failing connection: its state says so.
}

void SoundStreamWatch::outputListed(pa_context *, const pa_source_output_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    if (last == 0 && info) {
        ListedOutput output;
        output.index = info->index;
        output.name = info->name ? QByteArray(info->name) : QByteArray();
        if (info->proplist) {
            output.processId = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            output.linkGroup = pa_proplist_gets(info->proplist, "node.link-group");
            output.nodeName = pa_proplist_gets(info->proplist, "node.name");
            bool number = false;
            const uint node = QByteArray(pa_proplist_gets(info->proplist, "object.id")).toUInt(&number);
            if (number)
                output.node = node;
        }
        output.source = info->source;
        output.ownerModule = info->owner_module;
        output.muted = info->mute != 0;
        if (info->has_volume)
            output.volume = pa_cvolume_max(&info->volume);
        // Events and answers come in the server's order: a change told
        // before this answer is in it.
        output.volumeSettled = output.volume != PA_VOLUME_MUTED
            || std::find(watch->m_changedOutputs.begin(), watch->m_changedOutputs.end(), info->index)
                != watch->m_changedOutputs.end();
        watch->m_outputs.push_back(std::move(output));
        return;
    }
    watch->listDone(last < 0);
}

void SoundStreamWatch::sourceListed(pa_context *, const pa_source_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    if (last == 0 && info) {
        ListedSource source;
        source.index = info->index;
        source.name = info->name ? QByteArray(info->name) : QByteArray();
        source.ownerModule = info->owner_module;
        source.muted = info->mute != 0;
        source.volume = pa_cvolume_max(&info->volume);
        source.suspended = info->state == PA_SOURCE_SUSPENDED;
        source.hardwareVolume = (info->flags & PA_SOURCE_HW_VOLUME_CTRL) != 0;
        source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        source.monitorOfSink = info->monitor_of_sink;
        if (source.monitor)
            source.monitorOf
                = info->monitor_of_sink_name ? QByteArray(info->monitor_of_sink_name) : QByteArrayLiteral("a sink");
        if (info->proplist) {
            source.filter = qstrcmp(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS), "filter") == 0;
            source.linkGroup = pa_proplist_gets(info->proplist, "node.link-group");
            source.nodeName = pa_proplist_gets(info->proplist, "node.name");
            bool number = false;
            const uint node = QByteArray(pa_proplist_gets(info->proplist, "object.id")).toUInt(&number);
            if (number)
                source.node = node;
        }
        watch->m_sources.push_back(std::move(source));
        return;
    }
    watch->listDone(last < 0);
}

void SoundStreamWatch::sinkListed(pa_context *, const pa_sink_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    if (last == 0 && info) {
        ListedSink sink;
        sink.index = info->index;
        sink.name = info->name ? QByteArray(info->name) : QByteArray();
        sink.muted = info->mute != 0;
        sink.volume = pa_cvolume_max(&info->volume);
        sink.suspended = info->state == PA_SINK_SUSPENDED;
        sink.hardwareVolume = (info->flags & PA_SINK_HW_VOLUME_CTRL) != 0;
        if (info->proplist) {
            sink.master = pa_proplist_gets(info->proplist, "device.master_device");
            sink.filter = !sink.master.isEmpty()
                || qstrcmp(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS), "filter") == 0;
        }
        watch->m_sinks.push_back(std::move(sink));
        return;
    }
    watch->listDone(last < 0);
}

void SoundStreamWatch::listDone(bool failed)
{
    m_listFailed = m_listFailed || failed;
    if (--m_listsPending > 0)
        return;
    // A failing connection's state says so.
    if (m_listFailed || m_over)
        return;
    judge();
    if (!m_over && std::exchange(m_askAgain, false))
        look();
}

SoundStreamWatch::Chain SoundStreamWatch::follow(uint32_t source, uint32_t ownOutput,
    const std::vector<ListedOutput> &outputs, const std::vector<ListedSource> &sources,
    const std::vector<ListedSink> &sinks, double silentBelow)
{
    Chain chain;
    std::vector<uint32_t> path;
    QStringList changed;
    // The first volume that alone is under silence, to name should the whole chain be.
    QString quietest;
    QString quietestSince;
    // One gain along the chain. A mute silences all after it; a volume, cut
    // or boost (in dB), only adds to the whole: only the whole below
    // silentBelow is silence, never one volume that another makes up for.
    auto gainOf = [&](const QString &what, bool muted, pa_volume_t volume) -> double {
        if (muted) {
            if (chain.silenced.isEmpty()) {
                chain.silenced = QStringLiteral("%1 is muted").arg(what);
                chain.silencedSince = QStringLiteral("%1 was muted").arg(what);
            }
            return -std::numeric_limits<double>::infinity();
        }
        const double gain = pa_sw_volume_to_dB(volume);
        const int percent = qRound(double(volume) * 100.0 / PA_VOLUME_NORM);
        if (gain < silentBelow && quietest.isEmpty()) {
            quietest = QStringLiteral("%1 is turned down to %2%").arg(what).arg(percent);
            quietestSince = QStringLiteral("%1 was turned down to %2%").arg(what).arg(percent);
        }
        if (volume != PA_VOLUME_NORM)
            changed << QStringLiteral("%1 at %2%").arg(what).arg(percent);
        return gain;
    };
    // A stream's volume the server has not set yet is not weighed.
    auto streamGainOf = [&](const QString &what, const ListedOutput &stream) -> double {
        return stream.volumeSettled ? gainOf(what, stream.muted, stream.volume) : gainOf(what, stream.muted, PA_VOLUME_NORM);
    };
    // A suspended source or sink hands on nothing, whatever its volume.
    auto suspendedIs = [&](const QString &what, bool suspended) {
        if (suspended && chain.suspended.isEmpty())
            chain.suspended = QStringLiteral("%1 was suspended").arg(what);
    };
    struct Heard
    {
        QString told;
        double gainDb = 0;
    };
    // What `index` hears, for the person; its exact form goes to chain.exact.
    std::function<Heard(uint32_t)> walk = [&](uint32_t index) -> Heard {
        const auto listed = std::find_if(
            sources.begin(), sources.end(), [&](const ListedSource &each) { return each.index == index; });
        if (listed == sources.end()) {
            chain.torn = true;
            return {};
        }
        const ListedSource &at = *listed;
        const QString name = QString::fromUtf8(at.name);
        chain.exact += at.name + '#' + QByteArray::number(index);
        const double own = gainOf(name, at.muted, at.volume);
        suspendedIs(name, at.suspended);
        // A monitor hears what is played into its sink, after the sink's own
        // volume and mute: that is its own sound, not a feed.
        if (at.monitor) {
            const auto sink = std::find_if(
                sinks.begin(), sinks.end(), [&](const ListedSink &each) { return each.index == at.monitorOfSink; });
            if (sink == sinks.end()) {
                chain.torn = true;
                return {};
            }
            const QString player = QStringLiteral("%1 (whose sound %2 hears)").arg(QString::fromUtf8(sink->name), name);
            // Its volume reaches the monitor only where the sink applies it
            // itself. Set in hardware, or on a virtual sink's stream into its
            // master, it comes after; a filter sink sharing its master's
            // volume lists the master's, applied after too. A filter sink
            // listing its master's very volume may be sharing it: not counted.
            bool applied = !sink->hardwareVolume;
            if (applied && sink->filter) {
                const auto master = std::find_if(
                    sinks.begin(), sinks.end(), [&](const ListedSink &each) { return each.name == sink->master; });
                applied = master != sinks.end() && master->volume != sink->volume;
            }
            const double played = gainOf(player, sink->muted, applied ? sink->volume : PA_VOLUME_NORM);
            suspendedIs(player, sink->suspended);
            return { describeSource(at.name, at.monitorOf), own + played };
        }
        // A filter hears through streams of its own: those of the module that
        // made it, or (PipeWire) of its link group.
        std::vector<const ListedOutput *> feeds;
        for (const ListedOutput &output : outputs) {
            if (output.index == ownOutput)
                continue;
            const bool sameModule = at.ownerModule != PA_INVALID_INDEX && output.ownerModule == at.ownerModule;
            const bool sameGroup = !at.linkGroup.isEmpty() && output.linkGroup == at.linkGroup;
            if (sameModule || sameGroup)
                feeds.push_back(&output);
        }
        if (feeds.empty()) {
            if (at.filter && chain.unfollowable.isEmpty())
                chain.unfollowable
                    = QStringLiteral("%1 is a filter whose input the sound server does not list").arg(name);
            return { name, own };
        }
        if (std::find(path.begin(), path.end(), index) != path.end() || path.size() >= 16) {
            if (chain.unfollowable.isEmpty())
                chain.unfollowable = QStringLiteral("%1 is fed by itself through other sources").arg(name);
            return { name, own };
        }
        path.push_back(index);
        QStringList heard;
        // The loudest feed is what the filter hears at most.
        double loudest = -std::numeric_limits<double>::infinity();
        chain.exact += "<(";
        for (const ListedOutput *feed : feeds) {
            chain.exact += 'o' + QByteArray::number(feed->index) + ':';
            const double fed = streamGainOf(QStringLiteral("the stream feeding %1").arg(name), *feed);
            // A feeding stream on no source (being moved, or not linked) hears
            // nothing: that is a change of the chain, told as one.
            if (feed->source == PA_INVALID_INDEX) {
                chain.exact += '-';
                heard << QStringLiteral("nothing");
                loudest = std::max(loudest, fed);
            } else {
                const Heard upstream = walk(feed->source);
                heard << upstream.told;
                loudest = std::max(loudest, fed + upstream.gainDb);
            }
            chain.exact += ';';
        }
        chain.exact += ')';
        path.pop_back();
        // A filter that shares one volume with the source it hears (a virtual
        // source, an echo canceller) lists that volume on both, and the server
        // applies it once: counted once.
        double applied = own;
        if (feeds.size() == 1 && at.volume != PA_VOLUME_NORM) {
            const auto master = std::find_if(sources.begin(), sources.end(),
                [&](const ListedSource &each) { return each.index == feeds.front()->source; });
            if (master != sources.end() && master->volume == at.volume)
                applied = 0;
        }
        return { QStringLiteral("%1, fed by %2").arg(name, heard.join(QStringLiteral(" and "))), applied + loudest };
    };
    double gain = 0;
    const auto self = std::find_if(
        outputs.begin(), outputs.end(), [&](const ListedOutput &each) { return each.index == ownOutput; });
    if (self != outputs.end()) {
        gain = streamGainOf(QStringLiteral("its recording"), *self);
    }
    const Heard heard = walk(source);
    chain.told = heard.told;
    chain.gainDb = gain + heard.gainDb;
    if (chain.silenced.isEmpty() && chain.gainDb < silentBelow) {
        chain.silencedByGain = true;
        if (!quietest.isEmpty()) {
            chain.silenced = quietest;
            chain.silencedSince = quietestSince;
        } else {
            const QString what = QStringLiteral("the volumes along it (%1)").arg(changed.join(QStringLiteral(", ")));
            chain.silenced = QStringLiteral("%1 together leave no sound").arg(what);
            chain.silencedSince = QStringLiteral("%1 came to leave no sound").arg(what);
        }
    }
    return chain;
}

bool SoundStreamWatch::isOwn(const ListedOutput &output) const
{
    const bool named = m_stream.namePrefix ? output.name.startsWith(m_stream.name) : output.name == m_stream.name;
    // A stream of another process that happens to carry the name is not this one.
    return named && (output.processId.isEmpty() || output.processId == ownProcessId());
}

int SoundStreamWatch::ownOutputs() const
{
    return int(std::count_if(m_outputs.begin(), m_outputs.end(), [this](const ListedOutput &each) { return isOwn(each); }));
}

const SoundStreamWatch::ListedOutput *SoundStreamWatch::ownOutput() const
{
    if (ownOutputs() != 1)
        return nullptr;
    return &*std::find_if(m_outputs.begin(), m_outputs.end(), [this](const ListedOutput &each) { return isOwn(each); });
}

bool SoundStreamWatch::endStream()
{
    if (!m_loop)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    const ListedOutput *own = m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY ? ownOutput() : nullptr;
    pa_operation *asked = own ? pa_context_kill_source_output(m_context, own->index, nullptr, nullptr) : nullptr;
    if (asked)
        pa_operation_unref(asked);
    pa_threaded_mainloop_unlock(m_loop);
    return asked != nullptr;
}

void SoundStreamWatch::judge()
{
    // Nothing is judged before PipeWire's own gains are known, where it is the server.
    if (!m_serverKnown || (m_nodeGains && !m_nodeGains->settled() && !m_gainsUnknown))
        return;
    weighNodeGains();
    const int found = ownOutputs();
    const ListedOutput *own = ownOutput();
    if (found == 0) {
        if (!m_seen && m_stream.opensLater)
            return;
        end(m_seen ? QStringLiteral("the sound server ended its recording")
                   : QStringLiteral("the sound server does not list its recording, so where it records from "
                                    "cannot be followed"));
        return;
    }
    if (found > 1) {
        end(QStringLiteral("the sound server lists more than one recording of it, so where it records "
                           "from cannot be followed"));
        return;
    }
    // A stream being moved is on no source for a moment; its move's end is news of its own.
    if (own->source == PA_INVALID_INDEX)
        return;
    const Chain chain = follow(own->source, own->index, m_outputs, m_sources, m_sinks,
        m_chain.silencedByGain ? soundAgainAboveDb : silentBelowDb);
    if (chain.torn) {
        // The two lists were read a moment apart; read them again, a bounded number of times.
        if (++m_tornInARow > 20)
            end(QStringLiteral("the sound server names a source it does not list, so where its recording "
                               "comes from cannot be followed"));
        else
            m_askAgain = true;
        return;
    }
    m_tornInARow = 0;
    QByteArray sourceName;
    QByteArray monitorOf;
    for (const ListedSource &source : m_sources)
        if (source.index == own->source) {
            sourceName = source.name;
            monitorOf = source.monitorOf;
        }
    const QString now = describeSource(sourceName, monitorOf);
    if (!m_seen) {
        m_seen = true;
        m_source = own->source;
        m_sourceName = sourceName;
        m_chain = chain;
        if (!m_stream.source.isEmpty() && sourceName != m_stream.source) {
            end(QStringLiteral("its recording was moved from %1 to %2").arg(QString::fromUtf8(m_stream.source), now));
            return;
        }
        if (!chain.unfollowable.isEmpty()) {
            end(chain.unfollowable + QStringLiteral(", so what its recording hears cannot be followed"));
            return;
        }
        // Silence from the start is weighed as any: PulseAudio wakes a source
        // idly suspended as a recording opens on it, and a setting may be
        // made up for further along.
        suspect(!chain.silenced.isEmpty() ? chain.silenced + QStringLiteral(", so it would record only silence")
                : !chain.suspended.isEmpty() ? chain.suspended + QStringLiteral(", so it would record nothing")
                                             : QString());
        m_following = true;
        return;
    }
    if (own->source != m_source) {
        end(QStringLiteral("its recording was moved from %1 to %2").arg(describeSource(m_sourceName, {}), now));
        return;
    }
    // Volumes, mutes and suspensions are not part of the chain's shape: they
    // are weighed against what the stream receives.
    if (chain.exact != m_chain.exact) {
        if (!chain.unfollowable.isEmpty())
            end(chain.unfollowable + QStringLiteral(", so what its recording hears cannot be followed"));
        else
            end(QStringLiteral("what %1 hears changed: it was %2, and is now %3")
                    .arg(QString::fromUtf8(sourceName), m_chain.told, chain.told));
        return;
    }
    m_chain.silencedByGain = chain.silencedByGain;
    suspect(!chain.silenced.isEmpty() ? chain.silencedSince + QStringLiteral(", so it would record only silence")
            : !chain.suspended.isEmpty() ? chain.suspended + QStringLiteral(", so it would record nothing")
                                         : QString());
}

void SoundStreamWatch::suspect(const QString &named)
{
    // Where PipeWire's own gains cannot be read, a silence may have a cause
    // no list shows: what the recording receives decides alone.
    const QString why = !named.isEmpty() || !m_gainsUnknown ? named
                                                            : QStringLiteral("its recording receives nothing above "
                                                                             "silence, and PipeWire's own volumes could "
                                                                             "not be read to say why");
    if (why.isEmpty())
        m_suspectedSinceUs = 0;
    else if (m_suspicion.isEmpty())
        m_suspectedSinceUs = wallClockUs();
    m_suspicion = why;
    weighSilence();
}

void SoundStreamWatch::weighSilence()
{
    if (m_over || !m_received)
        return;
    const int64_t lastSound = m_received->lastSoundUs();
    if (m_toldSilentSinceUs != 0) {
        // Sound came after all: the silence told is taken back, whatever the
        // settings say, at the moment the recording holds it again. The
        // last of a sound from before the silence, handed on late (what a
        // server held across a suspension), goes on from it and takes
        // nothing back unless it outlasts a pause.
        const int64_t since = m_received->soundSinceUs();
        if (lastSound > m_toldSilentSinceUs
            && (since > m_toldSilentSinceUs || lastSound > m_toldSilentSinceUs + ReceivedSound::runBreakUs)) {
            const int64_t again = since > m_toldSilentSinceUs && since <= lastSound ? since : lastSound;
            m_toldSilentSinceUs = 0;
            if (!m_suspicion.isEmpty())
                m_suspectedSinceUs = again;
            if (m_quiet)
                m_quiet(SoundQuiet { SoundQuiet::Kind::soundAgain, QString(), again });
        }
        return;
    }
    if (m_suspicion.isEmpty())
        return;
    const int64_t quietSince = std::max(m_suspectedSinceUs, lastSound);
    const int64_t now = wallClockUs();
    if (now - quietSince < confirmSilenceUs)
        return;
    m_toldSilentSinceUs = quietSince;
    if (m_quiet)
        m_quiet(SoundQuiet { SoundQuiet::Kind::silent, m_suspicion, quietSince });
}

void SoundStreamWatch::markSubscribed()
{
    {
        std::lock_guard<std::mutex> lock(m_subscribedLock);
        m_subscribed = true;
    }
    m_subscribedChanged.notify_all();
}

bool SoundStreamWatch::awaitSubscribed(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_subscribedLock);
    return m_subscribedChanged.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this] { return m_subscribed; });
}

void SoundStreamWatch::end(const QString &why)
{
    if (m_over)
        return;
    m_over = true;
    // Nothing more to wait for.
    markSubscribed();
    if (m_ended)
        m_ended(why);
}
