#include "Skills/ReverseShell.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace ReverseShell {
namespace {

bool isLoopback(QByteArrayView host)
{
    while (!host.isEmpty() && (host.front() == '[' || host.front() == '"' || host.front() == '\''))
        host = host.sliced(1);
    while (!host.isEmpty() && (host.back() == ']' || host.back() == '"' || host.back() == '\''))
        host.chop(1);
    return host == "localhost" || host.startsWith("127.") || host == "::1" || host == "0:0:0:0:0:0:0:1";
}

bool isCut(char c)
{
    return c == ' ' || c == '\t' || c == ';' || c == '|' || c == '&' || c == '(' || c == ')' || c == '`'
        || c == '"' || c == '\'' || c == '/' || c == '$' || c == '{';
}

// The words of the command that starts at `at`, up to a list's or a pipe's end.
QList<QByteArrayView> wordsFrom(QByteArrayView line, qsizetype at)
{
    QList<QByteArrayView> words;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '"' || line[at] == '\''))
            ++at;
        if (at >= line.size() || line[at] == ';' || line[at] == '|' || line[at] == '&' || line[at] == ')')
            break;
        qsizetype end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ';' && line[end] != '|'
            && line[end] != '&' && line[end] != ')' && line[end] != '"' && line[end] != '\'')
            ++end;
        words.append(line.sliced(at, end - at));
        at = end;
    }
    return words;
}

// Where a program of this name is run on the line (a command word, or a path ending in it).
QList<qsizetype> programAt(QByteArrayView line, QByteArrayView name)
{
    QList<qsizetype> found;
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || isCut(line[at - 1])) && (end == line.size() || line[end] == ' ' || line[end] == '\t'))
            found.append(end);
    }
    return found;
}

// A shell run interactively (sh -i, bash -li): one that reads commands as they come.
bool interactiveShell(QByteArrayView line)
{
    for (const char *shell : { "sh", "bash", "dash", "zsh", "ksh", "mksh" }) {
        for (const qsizetype at : programAt(line, shell)) {
            const QList<QByteArrayView> words = wordsFrom(line, at);
            if (!words.isEmpty() && words.first().startsWith('-') && !words.first().startsWith("--")
                && words.first().contains('i'))
                return true;
        }
    }
    return false;
}

// netcat's words: whether it runs a program for the peer, and the host it connects to.
std::optional<Found> netcat(QByteArrayView line, qsizetype at, bool fedByShell)
{
    const QList<QByteArrayView> words = wordsFrom(line, at);
    bool runs = fedByShell;
    bool listens = false;
    QList<QByteArrayView> hosts;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QByteArrayView word = words[k];
        if (word.startsWith("--")) {
            if (word.startsWith("--exec") || word.startsWith("--sh-exec") || word.startsWith("--lua-exec"))
                runs = true;
            if (word == "--listen")
                listens = true;
            if ((word == "--exec" || word == "--sh-exec" || word == "--lua-exec" || word == "--source"
                    || word == "--wait" || word == "--proxy" || word == "--output")
                && k + 1 < words.size())
                ++k;
            continue;
        }
        if (word.startsWith('-') && word.size() > 1) {
            const QByteArrayView flags = word.sliced(1);
            if (flags.contains('e') || flags.contains('c'))
                runs = true;
            if (flags.contains('l'))
                listens = true;
            // The last flag takes the next word as its value.
            const char last = flags.back();
            if ((last == 'e' || last == 'c' || last == 'p' || last == 's' || last == 'w' || last == 'i'
                    || last == 'q' || last == 'x' || last == 'o')
                && k + 1 < words.size())
                ++k;
            continue;
        }
        if (word.startsWith('>') || word.startsWith('<') || word.startsWith("2>"))
            break;
        hosts.append(word);
    }
    if (!runs)
        return std::nullopt;
    // The first word past the options is the host; the rest are ports.
    return Found { !listens && !hosts.isEmpty() && isLoopback(hosts.first()) };
}

std::optional<Found> socat(QByteArrayView line, qsizetype at)
{
    const QList<QByteArrayView> words = wordsFrom(line, at);
    bool runs = false;
    bool outward = true;
    bool loopback = true;
    bool connects = false;
    for (const QByteArrayView word : words) {
        if (word.startsWith("exec:") || word.startsWith("system:") || word.startsWith("exec,")
            || word.startsWith("system,"))
            runs = true;
        for (const char *address : { "tcp:", "tcp4:", "tcp6:", "tcp-connect:", "tcp4-connect:", "tcp6-connect:",
                 "udp:", "udp-connect:", "openssl:", "openssl-connect:", "ssl:", "sctp:", "sctp-connect:" }) {
            if (!word.startsWith(address))
                continue;
            connects = true;
            const QByteArrayView rest = word.sliced(qstrlen(address));
            const qsizetype colon = rest.startsWith('[') ? rest.indexOf(']') + 1 : rest.indexOf(':');
            loopback = loopback && isLoopback(colon > 0 ? rest.first(colon) : rest);
        }
        if (word.startsWith("tcp-listen:") || word.startsWith("tcp4-listen:") || word.startsWith("tcp6-listen:")
            || word.startsWith("udp-listen:") || word.startsWith("openssl-listen:"))
            outward = false;
    }
    if (!runs)
        return std::nullopt;
    return Found { outward && connects && loopback };
}

} // namespace

std::optional<Found> inLine(QByteArrayView original)
{
    const QByteArray lower = original.toByteArray().toLower();
    const QByteArrayView line(lower);
    std::optional<Found> found;
    const auto note = [&](Found one) {
        found = Found { (!found || found->loopbackOnly) && one.loopbackOnly };
    };
    // bash's /dev/tcp/host/port with a shell's input or output joined to it.
    for (const char *device : { "/dev/tcp/", "/dev/udp/" }) {
        for (qsizetype at = line.indexOf(device); at >= 0; at = line.indexOf(device, at + 1)) {
            const bool joined = line.contains(">&") || line.contains("<&") || line.contains("<>")
                || interactiveShell(line) || line.contains("exec ");
            if (!joined)
                continue;
            const QByteArrayView rest = line.sliced(at + qstrlen(device));
            const qsizetype slash = rest.indexOf('/');
            note(Found { isLoopback(slash > 0 ? rest.first(slash) : rest) });
        }
    }
    const bool fedByShell = interactiveShell(line);
    for (const char *program : { "nc", "ncat", "netcat", "nc.traditional", "nc.openbsd" }) {
        for (const qsizetype at : programAt(line, program)) {
            if (const std::optional<Found> one = netcat(line, at, fedByShell))
                note(*one);
        }
    }
    for (const qsizetype at : programAt(line, "socat")) {
        if (const std::optional<Found> one = socat(line, at))
            note(*one);
    }
    return found;
}

} // namespace ReverseShell
