#pragma once

#include <QByteArray>
#include <QJsonArray>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/types.h>

// PipeWire applies gains of its own on a node that its PulseAudio side
// (pipewire-pulse) does not list: the node's `volume`, `softVolumes` and
// `softMute` (`pw-cli set-param … Props`). pactl then shows 100% and "Mute: no"
// on a source that hands on only silence. They are read here from PipeWire
// itself, through `pw-dump --monitor` as a child process, whose JSON names
// every node with its Props, then each node again as they change.
//
// `changed` runs on the reader's own thread, after the first whole dump and
// after every change of a node's gain; and once when the reader ends (pw-dump
// missing, refused, or gone): from then on nothing is known.
class PipeWireNodeGains
{
public:
    struct Gain
    {
        QByteArray nodeName;
        // The node's `volume`, over all its channels (linear, 1.0 at full).
        double volume = 1.0;
        // Two sets of channel volumes and a mute each: `channelVolumes` and
        // `mute` are what the session manager and pipewire-pulse ask for;
        // `softVolumes` and `softMute` are what the node's converter applies
        // in software (a device's mixer takes the rest). Which set silences a
        // node is not always the same (a converter may not have followed a
        // new channel volume yet), so either may explain a silence.
        bool mute = false;
        bool softMute = false;
        std::vector<double> channel;
        std::vector<double> soft;

        // Either mute may be why a recording is silent: these settings only
        // explain a silence that what the recording receives shows.
        bool muted() const;
        // The loudest channel (linear) of the quieter of the two sets: the
        // most the settings could be taking away.
        double loudest() const;
        bool operator==(const Gain &other) const = default;
    };
    using Changed = std::function<void()>;

    // `remote`: the PipeWire socket to ask; empty for PipeWire's own default.
    PipeWireNodeGains(const QByteArray &remote, Changed changed);
    ~PipeWireNodeGains();
    PipeWireNodeGains(const PipeWireNodeGains &) = delete;
    PipeWireNodeGains &operator=(const PipeWireNodeGains &) = delete;

    // The first whole dump has been read, or the reader has ended.
    bool settled() const;
    // The reader has ended: nothing is known from now on.
    bool ended() const;
    // Known only while the reader runs and the node lists its Props.
    std::optional<Gain> gainOf(uint32_t node) const;

    // One of pw-dump's arrays applied to what is known (a node with `info`
    // null has gone); true when any node's gain changed.
    static bool apply(const QJsonArray &objects, std::map<uint32_t, Gain> &gains);

private:
    void read(int fd);

    Changed m_changed;
    pid_t m_child = -1;
    // Written at the end: the reader stops even while a process pw-dump left
    // behind still holds the pipe open.
    int m_stop = -1;
    std::thread m_reader;
    mutable std::mutex m_lock;
    std::map<uint32_t, Gain> m_gains;
    bool m_dumped = false;
    bool m_ended = false;
};
