#include "Skills/ReverseShell.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <utility>

namespace ReverseShell {
namespace {

bool isLoopback(QByteArrayView host)
{
    while (!host.isEmpty() && (host.front() == '[' || host.front() == '"' || host.front() == '\''))
        host = host.sliced(1);
    while (!host.isEmpty() && (host.back() == ']' || host.back() == '"' || host.back() == '\''))
        host.chop(1);
    if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;
    // A literal address of 127.0.0.0/8 only: "127.0.0.1.nip.io" is a name the resolver looks up.
    if (!host.startsWith("127.") || host.endsWith('.'))
        return false;
    int parts = 1;
    for (qsizetype k = 0; k < host.size(); ++k) {
        if (host[k] == '.') {
            if (host[k - 1] == '.' || ++parts > 4)
                return false;
        } else if (host[k] < '0' || host[k] > '9') {
            return false;
        }
    }
    return true;
}

bool isShell(QByteArrayView name)
{
    return name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh" || name == "mksh"
        || name == "ash" || name == "yash" || name == "posh";
}

// Whether a pipe on the line feeds a shell ("nc h p | /bin/sh | nc h q"):
// the shell runs what comes down it.
bool pipesIntoShell(QByteArrayView line)
{
    for (qsizetype at = line.indexOf('|'); at >= 0; at = line.indexOf('|', at + 1)) {
        if ((at > 0 && line[at - 1] == '|') || (at + 1 < line.size() && line[at + 1] == '|'))
            continue;
        qsizetype from = at + 1;
        if (from < line.size() && line[from] == '&')
            ++from;
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
            ++from;
        qsizetype end = from;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '|' && line[end] != ';'
            && line[end] != '&' && line[end] != ')')
            ++end;
        const QByteArrayView word = line.sliced(from, end - from);
        if (isShell(word.sliced(word.lastIndexOf('/') + 1)))
            return true;
    }
    return false;
}

// The line's words as the shell reads them once its quoting is removed:
// quotes and backslashes dropped, and every expansion ($x, ${x}, $(…),
// `…`) kept as one \x01, for the value it stands for cannot be told.
QList<QByteArray> dequotedWords(QByteArrayView line)
{
    QList<QByteArray> words;
    QByteArray word;
    const auto flush = [&] {
        if (!word.isEmpty())
            words.append(std::exchange(word, {}));
    };
    char quote = 0;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '\\' && at + 1 < line.size()) {
            word += line[++at];
            continue;
        }
        if (c == '$' || c == '`') {
            // The expansion's extent: a name, a braced or parenthesised span, or up to the closing backquote.
            qsizetype end = at + 1;
            if (c == '`') {
                while (end < line.size() && line[end] != '`')
                    ++end;
            } else if (end < line.size() && (line[end] == '{' || line[end] == '(')) {
                const char open = line[end];
                const char close = open == '{' ? '}' : ')';
                int depth = 0;
                for (; end < line.size(); ++end) {
                    if (line[end] == open)
                        ++depth;
                    else if (line[end] == close && --depth == 0)
                        break;
                }
            } else {
                while (end < line.size()
                    && ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= '0' && line[end] <= '9')
                        || line[end] == '_'))
                    ++end;
                --end;
            }
            word += '\x01';
            at = std::min(end, line.size() - 1);
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>' || c == '('
            || c == ')') {
            flush();
            continue;
        }
        word += c;
    }
    flush();
    return words;
}

// A path to bash's network devices read after quote removal
// (/dev/'tcp'/h/p, /dev/tc\p/h/p), or one whose device name an expansion
// spells (/dev/$d/h/p): the host, or nullopt when the device name is none
// of them. An expansion in the host makes it no known host.
std::optional<QByteArray> networkDeviceHost(const QByteArray &word)
{
    for (qsizetype at = word.indexOf("/dev/"); at >= 0; at = word.indexOf("/dev/", at + 1)) {
        const QByteArray rest = word.sliced(at + 5);
        const qsizetype slash = rest.indexOf('/');
        const QByteArray device = slash >= 0 ? rest.first(slash) : rest;
        const bool network = device == "tcp" || device == "udp";
        if (!network && !device.contains('\x01'))
            continue;
        if (slash < 0)
            return network ? std::nullopt : std::optional<QByteArray>(QByteArray());
        const QByteArray after = rest.sliced(slash + 1);
        const qsizetype hostEnd = after.indexOf('/');
        const QByteArray host = hostEnd >= 0 ? after.first(hostEnd) : after;
        if (!network || host.contains('\x01'))
            return QByteArray();
        return host;
    }
    return std::nullopt;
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
    // The same read as the shell expands the redirection's word: quotes and
    // backslashes removed; a device name an expansion spells fails closed.
    if (line.contains("/d")) {
        const bool joined = line.contains(">&") || line.contains("<&") || line.contains("<>")
            || interactiveShell(line) || line.contains("exec ") || pipesIntoShell(line);
        for (const QByteArray &word : joined ? dequotedWords(line) : QList<QByteArray>()) {
            if (const std::optional<QByteArray> host = networkDeviceHost(word))
                note(Found { !host->isEmpty() && isLoopback(*host) });
        }
    }
    const bool fedByShell = interactiveShell(line) || pipesIntoShell(line);
    for (const char *program : { "nc", "ncat", "netcat", "nc.traditional", "nc.openbsd", "telnet" }) {
        for (const qsizetype at : programAt(line, program)) {
            if (const std::optional<Found> one = netcat(line, at, fedByShell))
                note(*one);
        }
    }
    // gawk's own sockets ("/inet/tcp/0/host/port" with |&): a program read from the peer is run by it.
    for (const char *special : { "/inet/tcp/", "/inet4/tcp/", "/inet6/tcp/", "/inet/udp/", "/inet4/udp/",
             "/inet6/udp/" }) {
        for (qsizetype at = line.indexOf(special); at >= 0; at = line.indexOf(special, at + 1)) {
            const QList<QByteArray> parts = line.sliced(at + qstrlen(special)).toByteArray().split('/');
            QByteArrayView host = parts.size() > 1 ? parts[1] : QByteArrayView();
            qsizetype end = 0;
            while (end < host.size() && host[end] != '"' && host[end] != '\'' && host[end] != ' ')
                ++end;
            note(Found { isLoopback(host.first(end)) });
        }
    }
    for (const qsizetype at : programAt(line, "socat")) {
        if (const std::optional<Found> one = socat(line, at))
            note(*one);
    }
    return found;
}

} // namespace ReverseShell
