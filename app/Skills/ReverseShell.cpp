#include "Skills/ReverseShell.h"

#include "Core/ByteSearch.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace ReverseShell {
namespace {

// A decimal number without a leading zero (inet_aton reads "010" as octal;
// such a spelling is not taken as this machine's), and its value.
std::optional<quint64> decimalPart(QByteArrayView part)
{
    if (part.isEmpty() || part.size() > 10 || (part.size() > 1 && part.front() == '0'))
        return std::nullopt;
    quint64 value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

// Only this machine's own names, exactly: localhost, ::1 (bracketed or
// not) and a literal address of 127.0.0.0/8 as inet_aton reads one (127.1,
// 127.0.0.1). Anything else is a name the resolver looks up, and whoever
// owns it says where it points: "127.0.0.1.example.test", "127.0.0.1x",
// "[127.0.0.1]", "127.0.0.1,example.test".
bool isLoopback(QByteArrayView host)
{
    while (!host.isEmpty() && (host.front() == '"' || host.front() == '\''))
        host = host.sliced(1);
    while (!host.isEmpty() && (host.back() == '"' || host.back() == '\''))
        host.chop(1);
    if (host == "localhost" || host == "::1" || host == "[::1]" || host == "0:0:0:0:0:0:0:1"
        || host == "[0:0:0:0:0:0:0:1]")
        return true;
    const QList<QByteArray> parts = host.toByteArray().split('.');
    if (parts.size() < 2 || parts.size() > 4 || parts.front() != "127")
        return false;
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const std::optional<quint64> value = decimalPart(parts[k]);
        // The last part fills the bytes the parts before it leave.
        const quint64 most = k + 1 < parts.size() ? 255 : (quint64(1) << (8 * (4 - k))) - 1;
        if (!value || *value > most)
            return false;
    }
    return true;
}

bool isShell(QByteArrayView name)
{
    return name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh" || name == "mksh"
        || name == "ash" || name == "yash" || name == "posh";
}

// The program word of the command that starts at `from`: past blanks,
// redirections (</tmp/f, 2>&1, "< /tmp/f") and launchers with their options
// (exec, env, nohup, setsid, stdbuf -o0, busybox).
QByteArrayView commandWordAt(QByteArrayView line, qsizetype from)
{
    bool takesNext = false;
    bool launched = false;
    for (int words = 0; words < 12 && from < line.size(); ++words) {
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t' || line[from] == '(' || line[from] == '{'))
            ++from;
        qsizetype end = from;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '|' && line[end] != ';'
            && line[end] != ')')
            ++end;
        const QByteArrayView word = line.sliced(from, end - from);
        from = end;
        if (word.isEmpty())
            return {};
        if (takesNext) {
            takesNext = false;
            continue;
        }
        qsizetype k = 0;
        while (k < word.size() && word[k] >= '0' && word[k] <= '9')
            ++k;
        if (word.startsWith("&>") || (k < word.size() && (word[k] == '<' || word[k] == '>'))) {
            qsizetype op = word.startsWith("&>") ? 2 : k;
            while (op < word.size() && (word[op] == '<' || word[op] == '>' || word[op] == '&' || word[op] == '|'))
                ++op;
            takesNext = op == word.size();
            continue;
        }
        if (launched && word.startsWith('-'))
            continue;
        const QByteArrayView name = word.sliced(word.lastIndexOf('/') + 1);
        if (name == "exec" || name == "env" || name == "nohup" || name == "setsid" || name == "command"
            || name == "busybox" || name == "stdbuf" || name == "sudo" || name == "doas" || name == "nice"
            || name == "time" || name == "script" || name == "unbuffer") {
            launched = true;
            continue;
        }
        return name;
    }
    return {};
}

// Where the command holding a pipe sign at `at` starts: after the list's or
// the group's sign before it, or the line's start.
qsizetype commandStartBefore(QByteArrayView line, qsizetype at)
{
    while (at > 0) {
        const char c = line[at - 1];
        // "&" alone ends a command; in 2>&1 and &> it redirects.
        const bool background = c == '&' && !(at >= 2 && (line[at - 2] == '>' || line[at - 2] == '<'))
            && !(at < line.size() && line[at] == '>');
        if (c == ';' || c == '|' || c == '(' || c == '`' || c == '{' || background)
            break;
        --at;
    }
    return at;
}

// Whether a shell stands in a pipeline of the line, at either end of a pipe:
// fed by it ("nc h p </tmp/f | sh >/tmp/f") or feeding it
// ("sh </tmp/f 2>&1 | nc h p >/tmp/f"). Joined to a network endpoint on the
// same line (and, through a fifo, to its other end), whoever is at the
// other end runs commands here.
bool pipesIntoShell(QByteArrayView line)
{
    for (qsizetype at = line.indexOf('|'); at >= 0; at = line.indexOf('|', at + 1)) {
        if ((at > 0 && line[at - 1] == '|') || (at + 1 < line.size() && line[at + 1] == '|'))
            continue;
        const qsizetype from = at + 1 < line.size() && line[at + 1] == '&' ? at + 2 : at + 1;
        if (isShell(commandWordAt(line, from)) || isShell(commandWordAt(line, commandStartBefore(line, at))))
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

// A host, port dropped: "h:4444" → "h", "tcp://h:4444/x" → "h", "[::1]:4444" → "[::1]".
QByteArrayView hostOf(QByteArrayView address)
{
    if (const qsizetype scheme = address.indexOf("://"); scheme >= 0)
        address = address.sliced(scheme + 3);
    if (const qsizetype slash = address.indexOf('/'); slash >= 0)
        address = address.first(slash);
    if (address.startsWith('['))
        return address.first(address.indexOf(']') + 1);
    if (address.count(':') == 1)
        return address.first(address.indexOf(':'));
    return address;
}

// TLS and websocket clients and servers (openssl s_client -connect h:p,
// gnutls-cli h, websocat ws://h:p): a network endpoint when a pipe joins
// them to a shell.
std::optional<Found> otherEndpoint(QByteArrayView line, qsizetype at, QByteArrayView program)
{
    const QList<QByteArrayView> words = wordsFrom(line, at);
    bool listens = program == "gnutls-serv";
    bool endpoint = program != "openssl";
    QByteArrayView host;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QByteArrayView word = words[k];
        if (word == "s_client")
            endpoint = true;
        else if (word == "s_server")
            endpoint = listens = true;
        else if ((word == "-connect" || word == "--host") && k + 1 < words.size())
            host = hostOf(words[++k]);
        else if (word == "-l" || word == "--listen" || word == "-s" || word.startsWith("ws-l:")
            || word.startsWith("tcp-l:"))
            listens = true;
        else if (host.isEmpty() && program != "openssl" && !word.startsWith('-') && !word.startsWith('<')
            && !word.startsWith('>'))
            host = hostOf(word);
    }
    if (!endpoint)
        return std::nullopt;
    return Found { !listens && !host.isEmpty() && isLoopback(host) };
}

// Code's own sockets, opened or listened on.
constexpr const char *socketOpeners[] = { "fsockopen(", "pfsockopen(", "stream_socket_client(",
    "stream_socket_server(", "socket.socket(", "socket.create_connection(", "socket.create_server(", "pf_inet",
    "af_inet", "io::socket", "tcpsocket.", "tcpserver.", "net.socket(", "net.connect(", "net.createconnection(",
    "net.createserver(", "new socket(", "socket.connect(", "require(\"net\")", "require('net')",
    "require(\"node:net\")", "require('node:net')", "from 'net'", "from \"net\"", "from 'node:net'",
    "from \"node:net\"" };
// Calls that run a program or the peer's text, and joins of a descriptor to one.
constexpr const char *programRunners[] = { "proc_open(", "shell_exec(", "system(", "passthru(", "popen(",
    "exec(", "exec ", "spawn(", "subprocess", "dup2(", "fdopen(", "open(stdin", "open(stdout", "child_process",
    "pcntl_exec(", "execv", "%x(", "io.popen", ">&", "<&" };

bool holdsAny(QByteArrayView text, const auto &needles)
{
    return std::any_of(
        std::begin(needles), std::end(needles), [&](const char *one) { return ByteSearch::holds(text, one); });
}

// Whether every host the text names in quotes (dotted, with a port, or
// localhost) is this machine, and it names one; a listener is not.
bool namesOnlyLoopback(QByteArrayView text)
{
    if (text.contains("stream_socket_server(") || text.contains("create_server(") || text.contains("tcpserver.")
        || text.contains("createserver(") || text.contains(".bind(") || text.contains(".listen("))
        return false;
    bool any = false;
    for (const char quote : { '"', '\'' }) {
        for (qsizetype open = text.indexOf(quote); open >= 0;) {
            const qsizetype close = text.indexOf(quote, open + 1);
            if (close < 0)
                break;
            const QByteArrayView literal = text.sliced(open + 1, close - open - 1);
            open = text.indexOf(quote, close + 1);
            const bool hostBytes = std::all_of(literal.begin(), literal.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '-'
                    || c == '_' || c == '[' || c == ']' || c == '/';
            });
            if (!hostBytes || !(literal.contains('.') || literal.contains(':') || literal == "localhost"))
                continue;
            const QByteArrayView host = hostOf(literal);
            // File names and modules ("/bin/sh", "net") are no hosts.
            if (host.contains('/') || host.isEmpty())
                continue;
            if (!isLoopback(host))
                return false;
            any = true;
        }
    }
    return any;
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
    if (fedByShell) {
        for (const char *program : { "openssl", "gnutls-cli", "gnutls-serv", "websocat", "wscat" }) {
            for (const qsizetype at : programAt(line, program)) {
                if (const std::optional<Found> one = otherEndpoint(line, at, program))
                    note(*one);
            }
        }
    }
    // Code that opens a socket and, on the same line, runs a program or the
    // peer's text, or joins a descriptor to one (fsockopen then proc_open,
    // shell_exec or system; socket then dup2 and a shell).
    if (holdsAny(line, socketOpeners) && holdsAny(line, programRunners))
        note(Found { namesOnlyLoopback(line) });
    return found;
}

std::optional<FoundAt> inFile(QByteArrayView original)
{
    if (!holdsAny(original,
            std::array { "socket", "Socket", "SOCKET", "sockopen", "PF_INET", "AF_INET", "net.c", "net.S", "net\"", "net'" }))
        return std::nullopt;
    const QByteArray lower = original.toByteArray().toLower();
    const QByteArrayView text(lower);
    if (!holdsAny(text, socketOpeners))
        return std::nullopt;
    // A descriptor joined to a program: dup2 onto the standard streams,
    // Perl's open(STDIN, ">&S") and fdopen, Ruby's [:in, :out, :err] => s and
    // "<&%d", PHP's proc_open with descriptors, node's s.pipe(sh.stdin), and
    // one value given as both stdin= and stdout=.
    qsizetype join = -1;
    for (const char *sign : { "dup2(", "fdopen(", "open(stdin", "open(stdout", "[:in", "<&%d", "proc_open(" }) {
        const qsizetype at = text.indexOf(sign);
        if (at >= 0 && (join < 0 || at < join))
            join = at;
    }
    for (qsizetype at = text.indexOf(".pipe("); at >= 0 && join < 0; at = text.indexOf(".pipe(", at + 1)) {
        const qsizetype close = text.indexOf(')', at);
        if (close > at && text.sliced(at, close - at).contains("stdin"))
            join = at;
    }
    for (qsizetype at = text.indexOf("stdin="); at >= 0 && join < 0; at = text.indexOf("stdin=", at + 1)) {
        qsizetype end = at + 6;
        while (end < text.size() && text[end] != ',' && text[end] != ')')
            ++end;
        const QByteArrayView value = text.sliced(at + 6, end - at - 6).trimmed();
        const qsizetype out = text.indexOf("stdout=", end);
        if (!value.isEmpty() && !value.contains("pipe") && !value.contains("devnull") && value != "none"
            && out >= 0 && out - end < 40 && text.sliced(out + 7).startsWith(value))
            join = at;
    }
    if (join < 0)
        return std::nullopt;
    // And a program it runs: a shell, or a call that runs one.
    if (!holdsAny(text, programRunners) && !text.contains("pty.spawn") && !text.contains("/bin/sh")
        && !text.contains("\"sh\"") && !text.contains("'sh'") && !text.contains("bash"))
        return std::nullopt;
    return FoundAt { join, Found { namesOnlyLoopback(text) } };
}

} // namespace ReverseShell
