#include "Platform/PipeWireNodeGains.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::optional<PipeWireNodeGains::Gain> gainOfNode(const QJsonObject &info)
{
    const QJsonArray props = info.value(QStringLiteral("params")).toObject().value(QStringLiteral("Props")).toArray();
    if (props.isEmpty())
        return std::nullopt;
    PipeWireNodeGains::Gain gain;
    gain.nodeName = info.value(QStringLiteral("props")).toObject().value(QStringLiteral("node.name")).toString().toUtf8();
    // A node may list Props more than once (its own and its adapter's): the
    // first with volumes is the one applied.
    QJsonObject applied;
    for (const QJsonValue &each : props)
        if (each.toObject().contains(QStringLiteral("channelVolumes")) || each.toObject().contains(QStringLiteral("volume"))) {
            applied = each.toObject();
            break;
        }
    if (applied.isEmpty())
        return std::nullopt;
    gain.muted = applied.value(QStringLiteral("mute")).toBool() || applied.value(QStringLiteral("softMute")).toBool();
    gain.volume = std::max(0.0, applied.value(QStringLiteral("volume")).toDouble(1.0));
    QJsonArray software = applied.value(QStringLiteral("softVolumes")).toArray();
    if (software.isEmpty())
        software = applied.value(QStringLiteral("channelVolumes")).toArray();
    if (!software.isEmpty()) {
        gain.software = 0;
        for (const QJsonValue &channel : software)
            gain.software = std::max(gain.software, channel.toDouble(1.0));
    }
    return gain;
}

} // namespace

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "pw-dump", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        m_ended = true;
        return;
    }
    m_child = child;
    m_reader = std::thread([this, fd = pipe[0]] { read(fd); });
}

PipeWireNodeGains::~PipeWireNodeGains()
{
    if (m_child > 0) {
        // Its end closes the pipe: the reader sees the end and returns.
        ::kill(m_child, SIGTERM);
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_reader.joinable())
        m_reader.join();
}

void PipeWireNodeGains::read(int fd)
{
    QByteArray pending;
    QByteArray dump;
    char buffer[65536];
    for (;;) {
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

std::optional<PipeWireNodeGains::Gain> PipeWireNodeGains::gainOf(uint32_t node) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_gains.find(node);
    if (known == m_gains.end())
        return std::nullopt;
    return known->second;
}
