#include "Platform/SoundServerInputs.h"

#include <pulse/subscribe.h>

#include <algorithm>
#include <utility>

SoundServerInputs::SoundServerInputs(Changed changed, std::function<void()> lost, QObject *parent)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_lost(std::move(lost))
    , m_loop(pa_threaded_mainloop_new())
{
    if (!m_loop)
        return;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tandrel input watch");
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, &SoundServerInputs::stateChanged, this);
    pa_context_set_subscribe_callback(m_context, &SoundServerInputs::eventArrived, this);
    // No server started on Tandrel's behalf: Qt's own connection would not see it either.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    pa_threaded_mainloop_start(m_loop);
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
        watch->m_answered = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        watch->m_listening = false;
        if (watch->m_answered)
            QMetaObject::invokeMethod(
                watch, [watch] { watch->m_lost(); }, Qt::QueuedConnection);
        watch->m_answered = false;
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
