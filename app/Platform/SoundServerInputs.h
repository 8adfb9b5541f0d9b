#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

// The sound server's own news of its inputs, through a PulseAudio subscription
// (PipeWire answers it too): nothing is asked again and again. Each time a
// source comes or goes, or the server's default source changes, `changed` gets
// the names of the sources that are not a sink's monitor, on this object's
// thread. Qt 6.4 keeps its own list of inputs up to date but never tells
// QMediaDevices' listeners, so this is the only news there is. When the
// server goes away after it answered, `lost` is called: Qt 6.4 does not
// connect again, so from then on it can neither list nor record an input.
class SoundServerInputs final : public QObject
{
public:
    using Changed = std::function<void(const QList<QByteArray> &names)>;

    SoundServerInputs(Changed changed, std::function<void()> lost, QObject *parent);
    ~SoundServerInputs() override;
    SoundServerInputs(const SoundServerInputs &) = delete;
    SoundServerInputs &operator=(const SoundServerInputs &) = delete;

    // Whether the server took the subscription (false with no server).
    bool listening() const { return m_listening; }

private:
    // On the sound server's thread, its lock held.
    static void stateChanged(pa_context *context, void *self);
    static void eventArrived(
        pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void sourceListed(pa_context *context, const pa_source_info *info, int last, void *self);
    void askForSources();

    Changed m_changed;
    std::function<void()> m_lost;
    bool m_answered = false;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QList<QByteArray> m_listing;
    std::atomic<bool> m_listening { false };
};
