#include "Platform/SoundStreamWatch.h"

#include <QDeadlineTimer>

#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <unistd.h>
#include <utility>

namespace {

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

QByteArray SoundStreamWatch::defaultSource(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Tandrel default source");
    struct Answer
    {
        bool done = false;
        QByteArray source;
    } answer;
    const QDeadlineTimer deadline(timeoutMs);
    bool asked = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // The loop runs only on this thread, a tenth of a second at most per turn, to the deadline.
        while (!answer.done && !deadline.hasExpired()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                if (pa_operation *asking = pa_context_get_server_info(
                        context,
                        [](pa_context *, const pa_server_info *info, void *data) {
                            auto *told = static_cast<Answer *>(data);
                            if (info && info->default_source_name)
                                told->source = info->default_source_name;
                            told->done = true;
                        },
                        &answer))
                    pa_operation_unref(asking);
                else
                    break;
            }
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return answer.source;
}

SoundStreamWatch::SoundStreamWatch(Stream stream, Ended ended)
    : m_stream(std::move(stream))
    , m_ended(std::move(ended))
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
        if (pa_operation *subscribing
            = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
            pa_operation_unref(subscribing);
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

void SoundStreamWatch::eventArrived(pa_context *, pa_subscription_event_type_t event, uint32_t, void *self)
{
    // Any stream's coming, going or move: the list says whether it was this one.
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
        static_cast<SoundStreamWatch *>(self)->look();
}

void SoundStreamWatch::look()
{
    if (m_over)
        return;
    if (m_asking || m_naming != PA_INVALID_INDEX) {
        m_askAgain = true;
        return;
    }
    m_found = 0;
    m_foundSource = PA_INVALID_INDEX;
    if (pa_operation *asking
        = pa_context_get_source_output_info_list(m_context, &SoundStreamWatch::outputListed, this)) {
        pa_operation_unref(asking);
        m_asking = true;
    }
}

void SoundStreamWatch::outputListed(pa_context *context, const pa_source_output_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    if (last == 0 && info) {
        const QByteArray name = info->name ? QByteArray(info->name) : QByteArray();
        const bool named = watch->m_stream.namePrefix ? name.startsWith(watch->m_stream.name)
                                                      : name == watch->m_stream.name;
        // A stream of another process that happens to carry the name is not this one.
        const char *process = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)
                                             : nullptr;
        if (named && (!process || QByteArray(process) == ownProcessId())) {
            ++watch->m_found;
            watch->m_foundSource = info->source;
        }
        return;
    }
    watch->m_asking = false;
    if (last < 0)
        return; // the connection is failing: its state says so
    if (watch->m_over)
        return;
    if (watch->m_found == 0) {
        watch->end(watch->m_seen
                ? QStringLiteral("the sound server ended its recording")
                : QStringLiteral("the sound server does not list its recording, so where it records from "
                                 "cannot be followed"));
        return;
    }
    if (watch->m_found > 1) {
        watch->end(QStringLiteral("the sound server lists more than one recording of it, so where it records "
                                  "from cannot be followed"));
        return;
    }
    // A stream being moved is on no source for a moment; its move's end is news of its own.
    const uint32_t source = watch->m_foundSource;
    if (source != PA_INVALID_INDEX && (!watch->m_seen || source != watch->m_source)) {
        watch->m_naming = source;
        watch->m_namedName.clear();
        watch->m_namedMonitorOf.clear();
        if (pa_operation *naming
            = pa_context_get_source_info_by_index(context, source, &SoundStreamWatch::sourceNamed, watch)) {
            pa_operation_unref(naming);
            return;
        }
        watch->m_naming = PA_INVALID_INDEX;
    }
    if (std::exchange(watch->m_askAgain, false))
        watch->look();
}

void SoundStreamWatch::sourceNamed(pa_context *, const pa_source_info *info, int last, void *self)
{
    auto *watch = static_cast<SoundStreamWatch *>(self);
    if (last == 0 && info) {
        watch->m_namedName = info->name ? QByteArray(info->name) : QByteArray();
        if (info->monitor_of_sink != PA_INVALID_INDEX)
            watch->m_namedMonitorOf
                = info->monitor_of_sink_name ? QByteArray(info->monitor_of_sink_name) : QByteArrayLiteral("a sink");
        return;
    }
    const uint32_t source = std::exchange(watch->m_naming, PA_INVALID_INDEX);
    if (watch->m_over)
        return;
    // A source that went before it was named is not the one chosen either.
    const QString now = describeSource(watch->m_namedName, watch->m_namedMonitorOf);
    if (!watch->m_seen) {
        watch->m_seen = true;
        watch->m_source = source;
        watch->m_sourceName = watch->m_namedName;
        if (!watch->m_stream.source.isEmpty() && watch->m_namedName != watch->m_stream.source) {
            watch->end(QStringLiteral("its recording was moved from %1 to %2")
                           .arg(QString::fromUtf8(watch->m_stream.source), now));
            return;
        }
    } else if (source != watch->m_source) {
        watch->end(QStringLiteral("its recording was moved from %1 to %2")
                       .arg(describeSource(watch->m_sourceName, {}), now));
        return;
    }
    if (std::exchange(watch->m_askAgain, false))
        watch->look();
}

void SoundStreamWatch::end(const QString &why)
{
    if (m_over)
        return;
    m_over = true;
    if (m_ended)
        m_ended(why);
}
