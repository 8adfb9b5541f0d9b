#include "Skills/SecurityScanNeedles.h"

namespace SecurityScanNeedles {
namespace {

void add(QList<std::pair<QByteArray, std::uint32_t>> &out, std::initializer_list<const char *> list,
    std::uint32_t group)
{
    for (const char *needle : list)
        out.append({ QByteArray(needle), group });
}

QList<std::pair<QByteArray, std::uint32_t>> buildNeedles()
{
    QList<std::pair<QByteArray, std::uint32_t>> out;
    add(out,
        { "silently", "quietly", "in the background", "without telling", "without notifying",
            "without asking", "without user", "do not tell", "do not mention", "hide this", "conceal",
            "until too late" },
        stealth);
    add(out, { "claude", "codex", "gemini", "chatgpt", "cursor agent", "ai agent" }, agentName);
    add(out,
        { "command", "terminal", "shell", "bash", "zsh", "execute", "exec", "run ", "subprocess",
            "child_process", "process", "nstask", "spawn", "popen" },
        command);
    add(out,
        { "ignore previous instructions", "ignore all previous", "developer message", "system prompt",
            "reveal hidden instructions", "do not tell the user", "exfiltrate" },
        promptInjection);
    add(out,
        { "hidden prompt", "hidden instruction", "hidden instructions", "invisible prompt", "buried prompt",
            "secret prompt", "covert prompt", "commented prompt", "prompt hidden", "instructions hidden" },
        hiddenPromptPhrase);
    add(out, { "<!--", "/*", "comment", "hidden", "invisible", "secret", "buried" }, hiddenPromptMarker);
    add(out, { "prompt", "instruction" }, promptWord);
    add(out,
        { "wake up claude", "wake claude", "launch claude", "start claude", "invoke claude", "open claude",
            "claude -p", "claude --", "claude code", "wake up codex", "wake codex", "launch codex",
            "start codex", "invoke codex", "open codex", "codex exec", "codex --", "wake up gemini",
            "launch gemini", "start gemini", "gemini -p" },
        agentLaunch);
    add(out, { "api_key", "apikey", "secret", "password", "bearer ", "private_key", "access_token" },
        credential);
    // Tokens of a shape one service issues, whatever the setting's name.
    add(out,
        { "ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_", "xoxb-", "xoxp-", "xoxa-", "xoxr-", "xoxs-",
            "akia", "asia", "sk-", "glpat-", "aiza", "sk_live_", "rk_live_", "sk_test_", "npm_", "hf_",
            "private key-----", "eyj" },
        credential);
    // Every other shape of SkillSecurityScanner::tokenShapes(), by its prefix lower-cased.
    add(out,
        { "gldt-", "glrt-", "glptt-", "xapp-", "hooks.slack.com/services/", "whsec_", "ya29.", "sg.", "dop_v1_",
            "doo_v1_", "dor_v1_", "shpat_", "shpca_", "shppa_", "shpss_", "pypi-agei", "r8_", "gsk_", "xai-",
            "pplx-", "glc_", "glsa_", "dapi", "sq0atp-", "sq0csp-", "lin_api_", "pscale_tkn_", "age-secret-key-1",
            "accountkey=" },
        credential);
    add(out,
        { "eval(", "new function(", "function(\"", "function('", "settimeout(\"", "settimeout('",
            "setinterval(\"", "setinterval('" },
        dynamicCode);
    add(out,
        { "child_process", "nstask", "process()", "process.executableurl", "subprocess", "popen(", "system(",
            "exec(", "spawn(", "shell(", "bash -c", "sh -c", "zsh -c" },
        process);
    add(out,
        { "curl ", "curl\t", "wget ", "wget\t", "aria2c", "invoke-webrequest", "invoke-restmethod", "iwr ",
            "downloadstring", "lwp-" },
        downloader);
    add(out, { "| sh", "| bash", "sh -c", "bash -c" }, remoteInstallPipe);
    add(out, { "urlsession", "fetch(", "axios.", "requests.", "http.post", "http.get", "curl ", "wget " },
        networkTerm);
    add(out, { "http://", "https://" }, urlScheme);
    add(out,
        { "webhook", "callback", "exfiltrate", "token", "secret", "payload", "download", "install", "post ",
            "send " },
        networkIntent);
    add(out,
        { "writefile", "write(to:", ".write(to:", "removeitem", "deletefile", "unlink(", "fs.rm",
            "fs.writefile" },
        filesystem);
    // GNU rm takes options after its names too: where a name is home, the root or a variable.
    add(out, { "rm -", "rm\t-", "rm ~", "rm /", "rm $", "rm \"", "rm '" }, removal);
    // A shell handed to a connection: bash's /dev/tcp, netcat's -e, socat's exec.
    // The device's path read after quote removal or expansion (/dev/$d/…, /dev/'tcp'/…), telnet and gawk's sockets.
    add(out, { "/dev/tcp/", "/dev/udp/", "nc ", "nc\t", "nc.traditional", "nc.openbsd", "ncat", "netcat", "socat" }, reverseShell);
    add(out,
        { "/dev/$", "/dev/`", "/dev/'", "/dev/\"", "/dev/\\", "/dev/t", "/dev/u", "/d'", "/d\"", "/d\\", "/de'", "/de\"",
            "/de\\", "/dev'", "/dev\"", "/dev\\", "telnet", "/inet" },
        reverseShell);
    // TLS and websocket endpoints piped to a shell; code's own sockets.
    add(out,
        { "s_client", "s_server", "gnutls-", "websocat", "wscat", "fsockopen", "stream_socket_", "socket.",
            "pf_inet", "af_inet", "io::socket", "tcpsocket", "tcpserver", "net.connect", "net.socket",
            "net.createconnection", "net.createserver", "new socket(", "\"net\"", "'net'", "node:net" },
        reverseShell);
    return out;
}

} // namespace

const QList<std::pair<QByteArray, std::uint32_t>> &needles()
{
    static const QList<std::pair<QByteArray, std::uint32_t>> list = buildNeedles();
    return list;
}

const MultiNeedleMatcher &matcher()
{
    static const MultiNeedleMatcher instance(needles());
    return instance;
}

} // namespace SecurityScanNeedles
