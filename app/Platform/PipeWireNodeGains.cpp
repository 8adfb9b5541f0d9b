#include "Platform/PipeWireNodeGains.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<double> volumesOf(const QJsonValue &value)
{
    std::vector<double> volumes;
    for (const QJsonValue &channel : value.toArray())
        volumes.push_back(std::max(0.0, channel.toDouble(1.0)));
    return volumes;
}

std::optional<PipeWireNodeGains::Gain> gainOfNode(const QJsonObject &info)
{
    const QJsonArray props = info.value(QStringLiteral("params")).toObject().value(QStringLiteral("Props")).toArray();
    // A node may list Props more than once: the one with volumes is the one applied.
    QJsonObject applied;
    for (const QJsonValue &each : props)
        if (each.toObject().contains(QStringLiteral("channelVolumes")) || each.toObject().contains(QStringLiteral("volume"))) {
            applied = each.toObject();
            break;
        }
    if (applied.isEmpty())
        return std::nullopt;
    PipeWireNodeGains::Gain gain;
    gain.nodeName = info.value(QStringLiteral("props")).toObject().value(QStringLiteral("node.name")).toString().toUtf8();
    gain.volume = std::max(0.0, applied.value(QStringLiteral("volume")).toDouble(1.0));
    gain.mute = applied.value(QStringLiteral("mute")).toBool();
    gain.softMute = applied.value(QStringLiteral("softMute")).toBool();
    gain.channel = volumesOf(applied.value(QStringLiteral("channelVolumes")));
    gain.soft = volumesOf(applied.value(QStringLiteral("softVolumes")));
    return gain;
}

} // namespace

bool PipeWireNodeGains::Gain::muted() const
{
    return mute || softMute;
}

double PipeWireNodeGains::Gain::loudest() const
{
    auto loudestOf = [](const std::vector<double> &volumes) {
        return volumes.empty() ? 1.0 : *std::max_element(volumes.begin(), volumes.end());
    };
    return std::min(loudestOf(channel), loudestOf(soft));
}

bool PipeWireNodeGains::apply(const QJsonArray &objects, std::map<uint32_t, Gain> &gains)
{
    bool changed = false;
    for (const QJsonValue &value : objects) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        if (!id.isDouble() || id.toDouble() < 0)
            continue;
        const auto node = uint32_t(id.toDouble());
        const QJsonValue info = object.value(QStringLiteral("info"));
        std::optional<Gain> gain;
        if (info.isObject()) {
            if (object.value(QStringLiteral("type")).toString() != QLatin1String("PipeWire:Interface:Node"))
                continue;
            gain = gainOfNode(info.toObject());
        }
        // Gone (`info` null), or a node with no Props: nothing known of it.
        const auto known = gains.find(node);
        if (!gain) {
            if (known != gains.end()) {
                gains.erase(known);
                changed = true;
            }
            continue;
        }
        if (known == gains.end() || !(known->second == *gain)) {
            gains[node] = *gain;
            changed = true;
        }
    }
    return changed;
}

PipeWireNodeGains::PipeWireNodeGains(const QByteArray &remote, Changed changed)
    : m_changed(std::move(changed))
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        m_ended = true;
        return;
    }
    std::vector<QByteArray> arguments { "pw-dump", "--monitor", "--no-colors" };
    if (!remote.isEmpty()) {
        arguments.push_back("--remote");
        arguments.push_back(remote);
    }
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Everything the child needs is made before the fork: between fork and
    // exec only calls safe in a child of a threaded process.
    const pid_t child = nothing < 0 ? -1 : ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::execvp("pw-dump", argv.data());
        ::_exit(127);
    }
    if (nothing >= 0)
        ::close(nothing);
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        m_ended = true;
        return;
    }
    m_child = child;
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_reader = std::thread([this, fd = pipe[0]] { read(fd); });
}

PipeWireNodeGains::~PipeWireNodeGains()
{
    // The ending never waits on pw-dump: a stopped or hung one is killed
    // (it holds nothing to save), and the reader is told to stop.
    if (m_stop >= 0) {
        const std::uint64_t one = 1;
        while (::write(m_stop, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_stop >= 0)
        ::close(m_stop);
}

void PipeWireNodeGains::read(int fd)
{
    QByteArray pending;
    QByteArray dump;
    char buffer[65536];
    for (;;) {
        if (m_stop >= 0) {
            pollfd ready[2] = { { fd, POLLIN, 0 }, { m_stop, POLLIN, 0 } };
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (ready[1].revents != 0)
                break;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, got);
        // pw-dump writes each batch as one array, closed by "]" alone on a line.
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n', start); end >= 0; end = pending.indexOf('\n', start)) {
            const QByteArray line = pending.mid(start, end - start);
            dump += line;
            dump += '\n';
            start = end + 1;
            if (line != "]")
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(dump, &error);
            dump.clear();
            bool tell = false;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (document.isArray())
                    tell = apply(document.array(), m_gains);
                tell = tell || !m_dumped;
                m_dumped = true;
            }
            if (tell && m_changed)
                m_changed();
        }
        pending.remove(0, start);
    }
    ::close(fd);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ended = true;
        m_gains.clear();
    }
    if (m_changed)
        m_changed();
}

bool PipeWireNodeGains::settled() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dumped || m_ended;
}

bool PipeWireNodeGains::ended() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ended;
}

std::optional<PipeWireNodeGains::Gain> PipeWireNodeGains::gainOf(uint32_t node) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_gains.find(node);
    if (known == m_gains.end())
        return std::nullopt;
    return known->second;
}
