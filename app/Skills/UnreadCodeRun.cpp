#include "Skills/UnreadCodeRun.h"

#include "Core/ByteSearch.h"
#include "Skills/CommandWords.h"
#include "Skills/MultiNeedleMatcher.h"
#include "Skills/OptionGrammar.h"
#include "Skills/RunnersInCode.h"
#include "Skills/ShellWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace UnreadCodeRun {
namespace {

constexpr std::uint32_t bringsInGroup = 1;
constexpr std::uint32_t runsGroup = 2;
// A word a shell line needs read word by word: a program that fetches,
// decodes or runs, or a sign of a program named by a variable.
constexpr std::uint32_t shellGroup = 4;
// Code's loaders of modules and files, and its writes of bytes to a file.
constexpr std::uint32_t loadsGroup = 8;

// Calls and names that bring in bytes at run time, in any language.
constexpr std::array bringsInNeedles { "urlopen", "urlretrieve", "urllib.request", "urllib2", "urllib3",
    "requests.get(", "requests.post(", "requests.request(", "requests.session(", "httpx.", "aiohttp",
    "http.client", "pycurl", "fetch(", "http.get(", "https.get(", "http.request(", "https.request(", "axios",
    "node-fetch", "undici", "xmlhttprequest", "lwp::", "http::tiny", "io::socket", "net::http", "open-uri",
    "uri.open", "/dev/tcp/", "/dev/udp/", "downloadstring", "downloadfile", "downloaddata",
    "invoke-webrequest", "invoke-restmethod", "net.webclient", "b64decode", "a2b_base64", "decodebytes",
    "base64.decode", "decode64", "decode_base64", "atob(", "fromhex", "unhexlify", "a2b_hex", "decode('hex'",
    "decode(\"hex\"", "decompress", "gunzipsync", "inflatesync", "inflaterawsync", "unzipsync",
    "createinflate", "creategunzip", "brotlidecompress", "pickle.load", "marshal.load", "dill.load",
    "cloudpickle.load", "allow_pickle=true", "codecs.decode", "rot13", "rot_13", "uudecode", "gzip.open",
    "lzma.open", "bz2.open", "zstd.open", ".read()[", "frombase64string",
    // Network clients taken as modules, and PHP's and Perl's readers of an address.
    "'http')", "\"http\")", "'https')", "\"https\")", "'node:http", "\"node:http", "from 'http'",
    "from \"http\"", "from 'https'", "from \"https\"", "file_get_contents('http", "file_get_contents(\"http",
    "curl_exec(", "lwp::simple", "getstore(",
    // Sockets opened by code, and PHP's copy and fopen of an address.
    "socket.create_connection", "socket.socket(", "fsockopen(", "pfsockopen(", "stream_socket_client(",
    "stream_socket_server(", "tcpsocket.", "tcpserver.", "net.connect(", "net.createconnection(",
    "net.socket(", "sockaddr_in(", "copy('http", "copy(\"http", "fopen('http", "fopen(\"http" };

// Calls that run text or bytes as code, in any language; a call is one only
// where no word or member sign stands before it (".eval(" is a method).
constexpr std::array runsCallNeedles { "eval(", "exec(", "execfile(", "compile(", "__import__(", "execv(",
    "execve(", "execvp(", "execvpe(", "execl(", "execle(", "execlp(", "execlpe(", "spawnv(", "spawnvp(",
    "spawnl(" };
constexpr std::array runsNeedles { "vm.runin", "vm.script", "new vm.", "runinnewcontext", "runinthiscontext",
    "compilefunction", "pickle.load", "marshal.load", "dill.load", "cloudpickle.load", "joblib.load",
    "allow_pickle=true", "runpy.", "instance_eval", "class_eval", "module_eval", "invoke-expression",
    "scriptblock]::create", "types.functiontype", "types.codetype",
    // Loaders of code or a native library by a name given at run time, and
    // programs run by a path: what they take cannot be told from the text.
    "ctypes", "cffi", "cdll", "pydll", "windll", "oledll", "loadlibrary", "dlopen(", "zipimport",
    "importlib.reload(", "os.execv", "os.execl", "os.spawn", "posix_spawn", "os.fexecve", "_compile(",
    "module._load(", "vm.compilefunction", "sourcetextmodule", "syntheticmodule", "(0,eval)", "(0, eval)",
    "globalthis[", "global[",
    // eval, Function and require taken as values (const e = eval, [eval][0],
    // Reflect.apply(eval, …), eval?.(), require.call(…), {r: require}):
    // what they are later called with cannot be told.
    "eval,null", "eval, null", "(0,eval)", "[eval]", "[eval,", ",eval)", ", eval)", "=eval;", "= eval;",
    "eval?.(", "eval.bind(", "eval.call(", "eval.apply(", "require.call(", "require.apply(", "require.bind(",
    ".constructor(", "function.prototype", "createrequire(", "function.apply(", "function.call(",
    "function.bind(", "=>function(",
    // Python's other runners of text: the interactive interpreter, the
    // profilers and tracers, doctest, the builtins reached by name, and
    // aliases of exec, eval, compile and the exec family.
    "runsource(", "runcode(", "compile_command(", "cprofile.run", "profile.run", "runctx(", "timeit(",
    "pdb.run", "trace.trace", "run_docstring_examples", "doctest.", "getattr(builtins", "builtins.",
    "__builtins__", "'builtins'", "\"builtins\"", "importfile(", "importlib.machinery", "exec as", "eval as",
    "import execv", "import execl", "import spawn", "import posix_spawn",
    // Ruby's, Perl's and PHP's loaders and evaluators of a name or text.
    "binding.eval", "send(:eval", "send(:load", "send(:require", "do $", "require $", "eval $", "include $",
    "include_once", "require_once" };

// Loaders that take a module or file by the name or path given to them.
constexpr std::array namedLoaders { "import_module(", "sourcefileloader(", "spec_from_file_location(",
    "load_module(", "run_path(", "run_module(", "require(", "import(", "new worker(", "worker)(",
    "load_source(", "require_relative(", "dofile(", "loadfile(" };
// Where an import looks, pointed somewhere at run time.
constexpr std::array searchPathChanges { "sys.path.insert(", "sys.path.append(", "sys.path.extend(",
    "sys.path[", "sys.path +=", "sys.path=", "sys.path =", "addsitedir(", "module.paths" };
// Calls that write bytes to a file.
constexpr std::array fileWriters { "urlretrieve(", "writefile(", "writefilesync(", "createwritestream(",
    "write_bytes(", "write_text(", "copyfileobj(", "appendfile(", "appendfilesync(" };

// Programs a shell line names that fetch or decode, or run text as code.
constexpr std::array downloaders { "curl", "curl.exe", "wget", "wget2", "aria2c", "invoke-webrequest", "iwr",
    "invoke-restmethod", "irm", "lwp-request", "lwp-download", "lwp-mirror", "fetch", "ftp", "tftp", "scp",
    "rsync", "nc", "ncat", "socat", "http", "https", "xh", "httpie" };
constexpr std::array decompressors { "gzip", "pigz", "bzip2", "pbzip2", "xz", "lzma", "zstd", "lz4", "brotli",
    "lzip", "lzop", "compress", "uncompress" };
constexpr std::array decoders { "zcat", "gunzip", "bzcat", "bunzip2", "xzcat", "unxz", "lzcat", "unlzma",
    "zstdcat", "unzstd", "lz4cat", "unlz4", "uudecode", "unpigz" };
constexpr std::array interpreters { "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "fish", "csh", "tcsh",
    "busybox", "python", "pypy", "node", "nodejs", "deno", "bun", "perl", "ruby", "php", "lua", "luajit",
    "tclsh", "wish", "rscript", "julia", "osascript", "pwsh", "powershell", "jshell", "groovy" };
// Words that run the next word as the program.
// GNU xargs's long options, and the one a word names as getopt_long takes
// it: whole, or any start of one name alone (--arg is --arg-file); empty
// where none or several start so (xargs then stops).
QByteArrayView xargsLongOption(QByteArrayView word)
{
    static constexpr std::array names { "--null", "--arg-file", "--delimiter", "--eof", "--replace", "--max-lines",
        "--max-args", "--open-tty", "--interactive", "--no-run-if-empty", "--max-chars", "--show-limits",
        "--verbose", "--exit", "--max-procs", "--process-slot-var", "--version", "--help" };
    QByteArrayView found;
    for (const char *name : names) {
        const QByteArrayView one(name);
        if (one == word)
            return one;
        if (one.startsWith(word)) {
            if (!found.isEmpty())
                return {};
            found = one;
        }
    }
    return found;
}

constexpr std::array launchers { "sudo", "doas", "env", "exec", "command", "nohup", "time", "nice", "xargs",
    "timeout", "stdbuf", "setsid", "chroot", "unbuffer", "then", "do", "else", "elif", "if", "while", "until",
    "!", "builtin", "run", "strace", "ltrace", "watch", "flock", "ionice", "taskset", "script" };

QList<std::pair<QByteArray, std::uint32_t>> matcherNeedles()
{
    QList<std::pair<QByteArray, std::uint32_t>> needles;
    for (const char *needle : bringsInNeedles)
        needles.append({ needle, bringsInGroup });
    for (const char *needle : runsCallNeedles)
        needles.append({ needle, runsGroup });
    for (const char *needle : runsNeedles)
        needles.append({ needle, runsGroup });
    needles.append({ "function(", runsGroup });
    needles.append({ "iex(", runsGroup });
    // exec, eval or compile given another name: such lines are read.
    for (const char *alias :
        { "=exec", "= exec", "=eval", "= eval", "=compile", "= compile", "=require", "= require" })
        needles.append({ alias, runsGroup });
    needles.append({ "buffer.from(", bringsInGroup });
    needles.append({ ".decode(", bringsInGroup });
    for (const char *needle : namedLoaders)
        needles.append({ needle, loadsGroup });
    for (const char *needle : searchPathChanges)
        needles.append({ needle, loadsGroup });
    for (const char *needle : fileWriters)
        needles.append({ needle, loadsGroup });
    needles.append({ "open(", loadsGroup });
    needles.append({ ".pth", loadsGroup });
    // A here-document: its body is read as what it is given to.
    needles.append({ "<<", shellGroup });
    needles.append({ ".recipeprefix", shellGroup });
    return needles;
}

const MultiNeedleMatcher &matcher()
{
    static const MultiNeedleMatcher instance(matcherNeedles());
    return instance;
}

// Signs of the shell's variables: where a file has any, its assignments and
// loops are read too, since a later "$X" stands for what they set.
const MultiNeedleMatcher &variableMatcher()
{
    static const MultiNeedleMatcher instance(
        { { "$", shellGroup }, { "`", shellGroup }, { "=", shellGroup }, { "for", shellGroup } });
    return instance;
}

// Signs readCode asks a line about besides the needles: found with them in
// one pass, so a line that holds none is searched no more.
constexpr std::uint32_t decodesSign = 1u << 8;
constexpr std::uint32_t encodingSign = 1u << 9;
constexpr std::uint32_t runnerNameSign = 1u << 10;
constexpr std::uint32_t extractsSign = 1u << 11;
constexpr std::uint32_t settingsSign = 1u << 12;
constexpr std::uint32_t recipePrefixSign = 1u << 13;
constexpr std::uint32_t createRequireSign = 1u << 14;
constexpr std::uint32_t pathSign = 1u << 15;
constexpr std::uint32_t writeSign = 1u << 16;
constexpr std::uint32_t writeCallSign = 1u << 17;

// The needles of matcher() and those signs. Its matches are case-blind;
// readCode asks it of lower-cased text, as it asked contains().
const MultiNeedleMatcher &codeLineMatcher()
{
    static const MultiNeedleMatcher instance = [] {
        QList<std::pair<QByteArray, std::uint32_t>> needles = matcherNeedles();
        needles.append({ "buffer.from(", decodesSign });
        needles.append({ ".decode(", decodesSign });
        needles.append({ ".recipeprefix", recipePrefixSign });
        for (const char *sign : { "base64", "'hex'", "\"hex\"" })
            needles.append({ sign, encodingSign });
        for (const char *runner : { "exec", "eval", "compile", "require" })
            needles.append({ runner, runnerNameSign });
        for (const char *unpacker : { "extractall(", "unpack_archive(", ".extract(" })
            needles.append({ unpacker, extractsSign });
        // Every name writesSettings looks for holds one of these.
        for (const char *settings : { "git", ".npmrc", ".yarnrc" })
            needles.append({ settings, settingsSign });
        needles.append({ "createrequire(", createRequireSign });
        for (const char *sign : { "./", " > ", " >> ", "path=" })
            needles.append({ sign, pathSign });
        for (const char *sign : { ">", "tee" })
            needles.append({ sign, writeSign });
        // Every sign writesAFile looks for holds one of these.
        for (const char *sign : { "write", "put_contents", "copy", "store(", "mirror(", "save", "dump(",
                 "tofile", "to_file", "retrieve(", "download", "pipe(", "fputs(", "open(" })
            needles.append({ sign, writeCallSign });
        return MultiNeedleMatcher(needles);
    }();
    return instance;
}

template <std::size_t Count> bool isOneOf(QByteArrayView word, const std::array<const char *, Count> &list)
{
    // Told apart by the first byte before any length is counted.
    return std::any_of(list.begin(), list.end(), [&](const char *known) {
        return (word.isEmpty() ? known[0] == '\0' : known[0] == word.front()) && word == known;
    });
}

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where a needle stands in the line with no word byte before it (nor a
// member sign, when asked).
bool containsWord(QByteArrayView line, QByteArrayView needle, bool memberCounts = true)
{
    for (qsizetype at = line.indexOf(needle); at >= 0; at = line.indexOf(needle, at + 1)) {
        const char before = at > 0 ? line[at - 1] : ' ';
        if (!isWordByte(before) && (memberCounts || (before != '.' && before != '$' && before != '>')))
            return true;
    }
    return false;
}

// A copy's target whose name the review cannot tell: any file at all.
const QByteArray anyName = QByteArrayLiteral("\x01any");

// The program's base name, with its version and ".exe" dropped (python3.11, bash.exe).
QByteArrayView programName(QByteArrayView word)
{
    // After the last slash or backslash, found in one walk back.
    qsizetype slash = word.size() - 1;
    while (slash >= 0 && word[slash] != '/' && word[slash] != '\\')
        --slash;
    QByteArrayView name = word.sliced(slash + 1);
    if (name.endsWith(".exe"))
        name.chop(4);
    qsizetype end = name.size();
    while (end > 1 && ((name[end - 1] >= '0' && name[end - 1] <= '9') || name[end - 1] == '.'))
        --end;
    return name.first(end);
}

// Every program whose name makes a command worth reading word by word.
class KnownPrograms
{
public:
    KnownPrograms()
    {
        const auto add = [&](std::string_view name) {
            m_names.insert(name);
            m_seen.set(signature(name));
            m_seenInside.set(insideSignature(name));
        };
        for (const char *name : downloaders)
            add(name);
        for (const char *name : decompressors)
            add(name);
        for (const char *name : decoders)
            add(name);
        for (const char *name : interpreters)
            add(name);
        for (const char *name : { "eval", "iex", "invoke-expression", "source", ".", "chmod", "base64", "xxd",
                 "openssl", "tail", "head", "dd", "cp", "mv", "ln", "install", "tee", "tar", "unzip",
                 "bsdtar", "7z", "7za", "patch", "cpio", "git", "find", "alias", "read", "include",
                 "-include", "sinclude", "sed", "ed", "sponge", "truncate", "npx", "bunx", "pipx", "uvx",
                 "shopt", "hash", "awk", "gawk", "mawk", "make", "trap", "pip", "npm", "exec" })
            add(name);
    }

    bool contains(std::string_view name) const
    {
        // Most words are told apart by their length and ends alone, unhashed.
        return !name.empty() && name.size() <= longest && m_seen.test(signature(name))
            && m_seenInside.test(insideSignature(name)) && m_names.contains(name);
    }

    static constexpr std::size_t longest = 24;

private:
    static std::size_t signature(std::string_view name)
    {
        return (name.size() * 131 + static_cast<unsigned char>(name.front()) * 31
                   + static_cast<unsigned char>(name.back()))
            & 2047;
    }

    // A second look, at the bytes inside: "the" and "tee" share their length and ends.
    static std::size_t insideSignature(std::string_view name)
    {
        return (static_cast<unsigned char>(name[name.size() / 2]) * 67
                   + static_cast<unsigned char>(name.size() > 1 ? name[1] : '\0') * 7 + name.size())
            & 4095;
    }

    std::unordered_set<std::string_view> m_names;
    std::bitset<2048> m_seen;
    std::bitset<4096> m_seenInside;
};

bool isKnownProgram(std::string_view name)
{
    static const KnownPrograms known;
    return known.contains(name);
}

// What each byte is to a word of a shell command, as namesKnownProgram reads it.
enum class ByteRole : std::uint8_t { separator, word, quote, slash, backslash };

const std::array<ByteRole, 256> &byteRoles()
{
    static const std::array<ByteRole, 256> roles = [] {
        std::array<ByteRole, 256> table {};
        for (int c = 0; c < 256; ++c) {
            const char byte = static_cast<char>(c);
            if (isWordByte(byte) || byte == '-' || byte == '.' || c >= 0x80)
                table[std::size_t(c)] = ByteRole::word;
        }
        table[std::size_t('\'')] = ByteRole::quote;
        table[std::size_t('"')] = ByteRole::quote;
        table[std::size_t('/')] = ByteRole::slash;
        table[std::size_t('\\')] = ByteRole::backslash;
        return table;
    }();
    return roles;
}

// Whether a word of the text, read as a shell reads it (quotes and
// backslashes dropped, case ignored; a backslash also as a folder's
// separator), names a known program: only then are its commands read word
// by word. A word is judged by its last folder's part, as programName does.
// ends: where given, every such word's end (one past its last byte) is
// noted and the whole text walked; otherwise the first one answers.
bool namesKnownProgram(QByteArrayView text, std::vector<qsizetype> *ends = nullptr)
{
    constexpr qsizetype longest = qsizetype(KnownPrograms::longest) + 8;
    char word[longest];
    qsizetype length = 0;
    qsizetype afterBackslash = -1;
    bool tooLong = false;
    const auto judge = [&](std::string_view name) {
        if (name.ends_with(".exe"))
            name.remove_suffix(4);
        if (isKnownProgram(name))
            return true;
        // Asked again only when a version was dropped: most words have none.
        const std::size_t whole = name.size();
        while (name.size() > 1 && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.'))
            name.remove_suffix(1);
        return name.size() != whole && isKnownProgram(name);
    };
    const auto ended = [&]() {
        bool named = false;
        if (length > 0 && !tooLong && afterBackslash < 0) {
            // No backslash: the word is read as it stands.
            named = judge(std::string_view(word, static_cast<std::size_t>(length)));
        } else if (length > 0 && !tooLong) {
            // As a shell reads it: the backslashes dropped.
            char plain[longest];
            qsizetype plainLength = 0;
            for (qsizetype at = 0; at < length; ++at) {
                if (word[at] != '\\')
                    plain[plainLength++] = word[at];
            }
            named = judge(std::string_view(plain, static_cast<std::size_t>(plainLength)));
            // As a path whose folders a backslash separates.
            if (!named && afterBackslash >= 0)
                named = judge(std::string_view(
                    word + afterBackslash, static_cast<std::size_t>(length - afterBackslash)));
        }
        length = 0;
        afterBackslash = -1;
        tooLong = false;
        return named;
    };
    bool found = false;
    const std::array<ByteRole, 256> &roles = byteRoles();
    static const std::array<char, 256> lowered = [] {
        std::array<char, 256> table {};
        for (int c = 0; c < 256; ++c)
            table[std::size_t(c)] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
        return table;
    }();
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text.data()[at];
        const ByteRole role = roles[static_cast<unsigned char>(c)];
        // Most bytes are a word's: kept, lower-cased, with no further question.
        if (role == ByteRole::word) [[likely]] {
            if (length == longest)
                tooLong = true;
            else
                word[length++] = lowered[static_cast<unsigned char>(c)];
            continue;
        }
        switch (role) {
        case ByteRole::quote:
            continue;
        case ByteRole::slash:
            // Only the last folder's part names the program.
            length = 0;
            afterBackslash = -1;
            tooLong = false;
            continue;
        case ByteRole::separator:
            if (length > 0 && ended()) {
                if (!ends)
                    return true;
                found = true;
                ends->push_back(at);
            }
            continue;
        case ByteRole::backslash:
        case ByteRole::word:
            break;
        }
        if (length == longest) {
            tooLong = true;
            continue;
        }
        if (c == '\\')
            afterBackslash = length + 1;
        word[length++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (ended()) {
        found = true;
        if (ends)
            ends->push_back(text.size());
    }
    return found;
}

// One word of a shell command as written and as the shell reads it: quotes
// and backslashes dropped ("s''h" is sh), and whether its text is literal.
struct Word
{
    QByteArray raw;
    QByteArray plain;
    // Expanded when run: a variable, a substitution, a glob.
    bool expands = false;
    bool singleQuoted = false;
};

// Whether a redirection starts at `at` inside a word begun at `start`
// (curl -fsSL URL>x, "URL">x, x<list): the shell ends the word before it. Not
// after a descriptor (2>x), nor in an arrow (=>, ->) or a comparison (>=).
bool redirectionCutsWord(QByteArrayView command, qsizetype start, qsizetype at)
{
    const char c = command[at];
    if ((c != '>' && c != '<') || at <= start)
        return false;
    const char before = command[at - 1];
    if (before == '=' || before == '-' || before == '&' || before == '|' || before == '<' || before == '>'
        || before == '!')
        return false;
    if (at + 1 < command.size() && command[at + 1] == '=')
        return false;
    // A placeholder for a name (<large_volume_path>/docker, path/<name>.py): no redirection.
    const auto placeholderAt = [&](qsizetype open) {
        qsizetype k = open + 1;
        while (k < command.size() && (isWordByte(command[k]) || command[k] == '-' || command[k] == '.'))
            ++k;
        return k > open + 1 && k < command.size() && command[k] == '>';
    };
    if (c == '<' && placeholderAt(at))
        return false;
    if (c == '>') {
        const qsizetype open = command.lastIndexOf('<', at);
        if (open >= start && placeholderAt(open))
            return false;
    }
    return !std::all_of(command.begin() + start, command.begin() + at, [](char d) { return d >= '0' && d <= '9'; });
}

// Splits one simple command into words (quotes kept together); a
// redirection written against the word before it is a word of its own.
std::vector<Word> wordsOf(QByteArrayView command, bool cutInQuote)
{
    std::vector<Word> words;
    qsizetype at = 0;
    while (at < command.size()) {
        while (at < command.size() && (command[at] == ' ' || command[at] == '\t' || command[at] == '\r'))
            ++at;
        if (at >= command.size())
            break;
        Word word;
        word.singleQuoted = command[at] == '\'';
        // Most words hold no quote or backslash: taken whole, as written.
        qsizetype end = at;
        bool plainWord = true;
        while (end < command.size() && command[end] != ' ' && command[end] != '\t' && command[end] != '\r') {
            if ((command[end] == '>' || command[end] == '<') && redirectionCutsWord(command, at, end))
                break;
            const char c = command[end++];
            if (c == '\'' || c == '"' || c == '\\') {
                plainWord = false;
                break;
            }
            if (c == '$' || c == '`' || c == '*' || c == '?')
                word.expands = true;
        }
        if (plainWord) {
            word.raw = command.sliced(at, end - at).toByteArray();
            word.plain = word.raw;
            at = end;
            words.push_back(std::move(word));
            continue;
        }
        word.expands = false;
        // raw: the bytes as written, up to the word's end; plain: as the shell
        // reads them, written in place (no append per byte).
        const qsizetype start = at;
        word.plain = QByteArray(command.size() - at, Qt::Uninitialized);
        char *out = word.plain.data();
        char quote = 0;
        while (at < command.size()) {
            const char c = command[at];
            if (!quote && (c == ' ' || c == '\t' || c == '\r' || ((c == '>' || c == '<') && redirectionCutsWord(command, start, at))))
                break;
            if (quote) {
                if (c == quote)
                    quote = 0;
                else {
                    if (quote == '"' && (c == '$' || c == '`'))
                        word.expands = true;
                    *out++ = c;
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\') {
                if (at + 1 < command.size()) {
                    ++at;
                    *out++ = command[at];
                }
            } else {
                if (c == '$' || c == '`' || c == '*' || c == '?')
                    word.expands = true;
                *out++ = c;
            }
            ++at;
        }
        word.plain.truncate(out - word.plain.data());
        word.raw = command.sliced(start, at - start).toByteArray();
        words.push_back(std::move(word));
    }
    // A quoted word cut by a substitution ("$(…)") takes the substitution's text.
    if (cutInQuote && !words.empty())
        words.back().expands = true;
    return words;
}

// One simple command of a shell line, with whether text is piped into it
// and whether a substitution cut it inside a quoted word ("$(…)" in "…").
struct Command
{
    QByteArrayView text;
    bool piped = false;
    bool cutInQuote = false;
    // The line from the command on, substitutions included.
    QByteArrayView rest;
    // What follows a substitution's end (x="$(id -u):…"): more of the words
    // of the command it cut, not a command of its own.
    bool afterSubstitution = false;
    // The program a substitution in the command word looked up by name
    // ($(command -v bash) x.sh, `which sh` x): the command's first word.
    QByteArray lookedUp;
};

// The program a lookup by name ($(command -v python3), $(which node),
// `type -p sh`) at the start of text names, and where the lookup ends; the
// name is empty for none.
std::pair<QByteArray, qsizetype> lookupAt(QByteArrayView text)
{
    for (const char *lookup : { "$(command -v ", "$(command -V ", "$(which ", "$(type -p ", "$(type -P ",
             "`command -v ", "`which ", "`type -p ", "`type -P " }) {
        if (!text.startsWith(lookup))
            continue;
        qsizetype at = qstrlen(lookup);
        while (at < text.size() && text[at] == ' ')
            ++at;
        qsizetype end = at;
        while (end < text.size()
            && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '-'
                || text[end] == '.' || text[end] == '/'))
            ++end;
        const qsizetype nameEnd = end;
        while (end < text.size() && text[end] == ' ')
            ++end;
        if (nameEnd > at && end < text.size() && text[end] == (text[0] == '`' ? '`' : ')'))
            return { text.sliced(at, nameEnd - at).toByteArray(), end };
    }
    return { {}, -1 };
}

// The simple commands of a shell line: cut at pipes, lists, subshells,
// groups and substitutions; a comment ends the line.
std::vector<Command> commandsOf(QByteArrayView line)
{
    std::vector<Command> commands;
    qsizetype start = 0;
    bool piped = false;
    char quote = 0;
    int backticks = 0;
    std::vector<bool> substitutions;
    bool afterSubstitution = false;
    // A lookup standing as a command's program: the end of the lookup and its name.
    qsizetype lookupEnd = -2;
    QByteArray lookedUp;
    for (qsizetype at = 0; at <= line.size(); ++at) {
        const char c = at < line.size() ? line[at] : ';';
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            continue;
        }
        // A backslash last on the line escapes nothing: the line's end still cuts.
        if (c == '\\' && at + 1 < line.size()) {
            ++at;
            continue;
        }
        if (c == '\'' && !quote) {
            quote = c;
            continue;
        }
        if (c == '"') {
            quote = quote == '"' ? 0 : '"';
            continue;
        }
        // An array's words (a=(x y)) are no command.
        if (!quote && c == '(' && at > 0 && line[at - 1] == '=') {
            const qsizetype close = ByteSearch::indexOf(line, ')', at);
            at = close < 0 ? line.size() : close;
            continue;
        }
        const bool substitution = c == '`' || (c == '$' && at + 1 < line.size() && line[at + 1] == '(');
        if (quote && !substitution)
            continue;
        const bool wordStart = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
        const bool comment = c == '#' && wordStart;
        const bool group
            = (c == '{' && (at + 1 >= line.size() || line[at + 1] == ' ')) || (c == '}' && wordStart);
        // >&3, 2>&1 and &>file redirect; they cut nothing.
        const bool redirection = c == '&'
            && ((at > 0 && (line[at - 1] == '>' || line[at - 1] == '<'))
                || (at + 1 < line.size() && line[at + 1] == '>'));
        // >|x writes x whatever noclobber says; it cuts nothing.
        const bool clobber = c == '|' && at > 0 && line[at - 1] == '>';
        const bool cut = comment || group || substitution || c == ';' || (c == '|' && !clobber)
            || (c == '&' && !redirection) || c == '(' || c == ')';
        if (!cut)
            continue;
        if (at > start && !line.sliced(start, at - start).trimmed().isEmpty()) {
            commands.push_back(
                { line.sliced(start, at - start), piped, quote != 0, line.sliced(start), afterSubstitution,
                    afterSubstitution && start == lookupEnd + 1 ? lookedUp : QByteArray() });
        }
        // A substitution where a command's program stands ($(R) x.sh, make's
        // $(CC) in a recipe): the program is named at run time. A lookup of
        // a program by its name ($(command -v python3)) names it: it is the
        // program of the words after it.
        else if (substitution && !quote && !afterSubstitution) {
            const auto [name, end] = lookupAt(line.sliced(at));
            if (!name.isEmpty()) {
                lookupEnd = at + end;
                lookedUp = name;
            } else if (c == '$') {
                commands.push_back({ line.sliced(at, 2), piped, false, line.sliced(at), false, {} });
            }
        }
        if (comment)
            break;
        if (c == '`')
            ++backticks;
        if (c == '(' && at > 0 && line[at - 1] == '$')
            substitutions.push_back(true);
        else if (c == '(')
            substitutions.push_back(false);
        afterSubstitution = (c == '`' && backticks % 2 == 0)
            || (c == ')' && !substitutions.empty() && substitutions.back());
        if (c == ')' && !substitutions.empty())
            substitutions.pop_back();
        piped
            = c == '|' && !(at + 1 < line.size() && line[at + 1] == '|') && !(at > 0 && line[at - 1] == '|');
        if (c == '|' && at + 1 < line.size() && line[at + 1] == '&')
            ++at;
        // Inside a substitution the quotes start afresh.
        if (substitution)
            quote = 0;
        start = at + 1;
    }
    return commands;
}

bool looksLikeUrl(QByteArrayView word)
{
    return ByteSearch::holds(word, "://");
}

// A file's name without its folders: how a run and a write are matched.
QByteArray lastPart(QByteArrayView path)
{
    return path.sliced(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).toByteArray();
}

// The name a downloader gives a file from its address (wget's own, curl -O).
QByteArray nameFromAddress(QByteArrayView url)
{
    qsizetype end = url.size();
    for (const char sign : { '?', '#' }) {
        const qsizetype at = url.indexOf(sign);
        if (at >= 0 && at < end)
            end = at;
    }
    return lastPart(url.first(end));
}

// A redirection's word with the descriptor before it dropped ("2>", "0<<").
QByteArrayView withoutDescriptor(QByteArrayView raw)
{
    qsizetype at = 0;
    while (at < raw.size() && raw[at] >= '0' && raw[at] <= '9')
        ++at;
    if (at < raw.size() && (raw[at] == '<' || raw[at] == '>'))
        return raw.sliced(at);
    if (at < raw.size() && raw[at] == '&' && at + 1 < raw.size() && raw[at + 1] == '>')
        return raw.sliced(at + 1);
    return raw;
}

// /dev/fd/N and /proc/<pid>/fd/N for a descriptor other than standard
// output and error, which a redirection on the line already names.
bool namesOpenedDescriptor(QByteArrayView spelt)
{
    // The kernel reads //, /./ as one '/' (/dev//fd/3, /dev/./fd/3).
    QByteArray normal = spelt.toByteArray();
    for (bool again = true; again;) {
        again = false;
        for (const char *redundant : { "//", "/./" }) {
            if (const qsizetype at = normal.indexOf(redundant); at >= 0) {
                normal.replace(at, qsizetype(qstrlen(redundant)), "/");
                again = true;
            }
        }
    }
    const QByteArrayView path = normal;
    QByteArrayView number;
    if (path.startsWith("/dev/fd/"))
        number = path.sliced(8);
    else if (path.startsWith("/proc/") && path.indexOf("/fd/") > 5)
        number = path.sliced(path.indexOf("/fd/") + 4);
    else
        return false;
    return number != "1" && number != "2";
}

void noteWritten(FileSides &sides, const Word &target)
{
    // "$DIR/tool.sh" still names tool.sh.
    const QByteArray name = lastPart(target.plain);
    if (name.isEmpty() || ByteSearch::holds(name, '$') || ByteSearch::holds(name, '`') || ByteSearch::holds(name, '*')
        || ByteSearch::holds(name, '?')) {
        sides.writesAnything = true;
        return;
    }
    // A descriptor named as a file (/dev/fd/3, /proc/self/fd/3) writes
    // where the descriptor was opened, elsewhere (exec 3>x); a process
    // substitution (>(cat >x)) wherever its command writes.
    if (namesOpenedDescriptor(target.plain) || target.plain.startsWith('(') || target.plain.startsWith(">(")) {
        sides.writesAnything = true;
        return;
    }
    if (target.plain == "-" || target.plain.startsWith("/dev/"))
        return;
    sides.writes.insert(name);
}

// sort -o x, shuf --output=x, iconv -ox, uniq - x: the file a writer's
// output option or operand names, read by the writer's own grammar.
OptionGrammar::Walk optionWriterWalk(const std::vector<Word> &words, std::size_t at)
{
    QList<QByteArray> plain;
    for (std::size_t k = at + 1; k < words.size(); ++k) {
        const QByteArrayView raw = withoutDescriptor(words[k].raw);
        if (raw.startsWith('<') || raw.startsWith('>')) {
            if (std::all_of(raw.begin(), raw.end(), [](char c) { return c == '<' || c == '>' || c == '|' || c == '&'; }))
                ++k;
            continue;
        }
        plain.append(words[k].plain);
    }
    return OptionGrammar::writer(programName(words[at].plain), plain, 0);
}

// Where a command on a line that brings bytes in puts them: each file a
// redirection, tee or the downloader's own options name.
void noteWrites(const std::vector<Word> &words, FileSides &sides)
{
    bool tee = false;
    bool curl = false;
    bool wget = false;
    bool otherDownloader = false;
    bool remoteName = false;
    bool namedOutput = false;
    QByteArray address;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const Word &word = words[at];
        const QByteArrayView raw = withoutDescriptor(word.raw);
        if (raw.startsWith(">&")) {
            // >&3: to a descriptor opened elsewhere, on a file the review
            // cannot tell; >&x (bash): output and errors to the file x.
            QByteArrayView target = raw.sliced(2);
            const bool next = target.isEmpty() && at + 1 < words.size();
            if (next)
                target = words[at + 1].plain;
            const bool descriptor = target == "-"
                || (!target.isEmpty() && std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; }));
            if (descriptor && target != "-" && target != "1" && target != "2" && target != "0")
                sides.writesAnything = true;
            if (!descriptor && !target.isEmpty()) {
                Word file;
                file.plain = target.toByteArray().replace('\'', "").replace('"', "");
                noteWritten(sides, file);
            }
            at += next ? 1 : 0;
            continue;
        }
        if (raw.startsWith('>') || raw.startsWith("<>")) {
            QByteArrayView rest = raw;
            while (rest.startsWith('>') || rest.startsWith('|') || rest.startsWith('<'))
                rest = rest.sliced(1);
            if (!rest.isEmpty()) {
                Word target;
                target.plain = rest.toByteArray().replace('\'', "").replace('"', "");
                target.expands = ByteSearch::holds(rest, '$') || ByteSearch::holds(rest, '`');
                noteWritten(sides, target);
            } else if (at + 1 < words.size()) {
                noteWritten(sides, words[++at]);
            }
            continue;
        }
        const QByteArrayView name = programName(word.plain);
        if (name == "tee") {
            tee = true;
            continue;
        }
        if (name == "curl") {
            curl = true;
            continue;
        }
        if (name == "wget" || word.plain.endsWith("wget2")) {
            wget = true;
            continue;
        }
        if (isOneOf(name, downloaders) && name != "http" && name != "https" && name != "xh"
            && name != "httpie" && name != "nc" && name != "ncat" && name != "socat"
            && name != "lwp-request") {
            otherDownloader = true;
            continue;
        }
        const QByteArray &plain = word.plain;
        if (looksLikeUrl(plain) && address.isEmpty())
            address = plain;
        if (tee && !plain.startsWith('-')) {
            noteWritten(sides, word);
            continue;
        }
        // The line is read lower-cased: curl's -o and -O, and wget's -O and
        // -o (its log), are one word here. What follows is the file, unless
        // it is the address (curl -O names the file after it).
        // -o alone, or last of bundled short options (-fsSo, -qO).
        const bool bundledO = plain.size() > 2 && plain.startsWith('-') && !plain.startsWith("--")
            && plain.endsWith('o')
            && std::all_of(plain.begin() + 1, plain.end(), [](char c) { return isWordByte(c); });
        if (((curl || wget) && bundledO) || (curl && (plain == "-o" || plain == "--output"))
            || (wget && (plain == "-o" || plain == "--output-document"))) {
            if (at + 1 < words.size() && !looksLikeUrl(words[at + 1].plain)) {
                noteWritten(sides, words[++at]);
                namedOutput = true;
            } else if (curl) {
                remoteName = true;
            }
            continue;
        }
        if ((curl
                && (plain.startsWith("--output=")
                    || (plain.startsWith("-o") && plain.size() > 2 && !plain.startsWith("--"))))
            || (wget
                && (plain.startsWith("--output-document=")
                    || (plain.startsWith("-o") && plain.size() > 2 && !plain.startsWith("--"))))) {
            Word target = word;
            target.plain = plain.sliced(plain.startsWith("--") ? ByteSearch::indexOf(plain, '=') + 1 : 2);
            noteWritten(sides, target);
            namedOutput = true;
            continue;
        }
        if (curl
            && (plain == "--remote-name" || plain == "--remote-name-all" || plain == "-j"
                || (plain.startsWith('-') && !plain.startsWith("--") && ByteSearch::holds(plain, 'o'))))
            remoteName = true;
        // A list of addresses, or a folder the names are made in.
        if (wget && (plain == "-i" || plain.startsWith("--input-file")))
            sides.writesAnything = true;
        // Settings read from a file (curl -K cfg, --config; wget --config,
        // -e output_document=…): its "output" may name any file, and its
        // "url" any address.
        // (curl's -K is told from -k in the line as written: curlReadsSettings.)
        if ((curl && plain.startsWith("--config"))
            || (wget && (plain.startsWith("--config") || plain == "-e" || plain.startsWith("--execute")))) {
            sides.writesAnything = true;
            namedOutput = true;
        }
    }
    if (otherDownloader)
        sides.writesAnything = true;
    if ((wget && !namedOutput) || (curl && remoteName && !namedOutput)) {
        if (address.isEmpty() || ByteSearch::holds(address, '$') || nameFromAddress(address).isEmpty())
            sides.writesAnything = true;
        else
            sides.writes.insert(nameFromAddress(address));
    }
}

std::size_t programIndex(const std::vector<Word> &words);

// A program on a line that brings bytes in which copies its standard input
// to a file it names (cp /dev/stdin x, install /dev/stdin x, dd of=x,
// sponge x, split - x): those files hold the bytes brought in.
void noteInputCopies(const std::vector<Word> &words, FileSides &sides)
{
    const std::size_t at = programIndex(words);
    if (at >= words.size())
        return;
    const QByteArrayView name = programName(words[at].plain);
    const auto isInput = [](QByteArrayView plain) {
        return plain == "/dev/stdin" || plain == "/dev/fd/0" || plain == "/proc/self/fd/0" || plain == "-";
    };
    if (OptionGrammar::isOptionWriter(name)) {
        const OptionGrammar::Walk walked = optionWriterWalk(words, at);
        // Options the review cannot take apart: any file may be the output.
        if (walked.untold) {
            sides.writesAnything = true;
        } else if (walked.output) {
            Word target;
            target.plain = *walked.output;
            target.expands = ByteSearch::holds(target.plain, '$') || ByteSearch::holds(target.plain, '`');
            noteWritten(sides, target);
        }
        return;
    }
    // Files named after a prefix (xaa, xab, …): any name at all.
    if (name == "split" || name == "csplit") {
        sides.writesAnything = true;
        return;
    }
    // A program whose own script may write what it reads to a file: sed's w
    // and W commands and s///w; awk's print > and | (and a script from a
    // file); an interpreter's inline code that opens or writes. The script
    // names the file in its own language: any file, for the review.
    const auto scriptHolds = [&](std::initializer_list<const char *> signs) {
        return std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [&](const Word &word) {
            return std::any_of(signs.begin(), signs.end(), [&](const char *sign) { return ByteSearch::holds(word.plain, sign); });
        });
    };
    const bool awk = name == "awk" || name == "gawk" || name == "mawk" || name == "nawk" || name == "busybox";
    const bool interpreter = name == "perl" || name == "python" || name == "ruby" || name == "node"
        || name == "php" || name == "lua" || name == "tclsh";
    if ((name == "sed" && scriptHolds({ "w", "-f", "--file" }))
        || (awk && scriptHolds({ ">", "|", "-f", "system", "--file" }))
        || (interpreter && scriptHolds({ "open", "write", ">", "copy", "save", "system", "exec", "spawn" }))) {
        sides.writesAnything = true;
        return;
    }
    if (name == "dd") {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            if (words[k].plain.startsWith("of=")) {
                Word target = words[k];
                target.plain = target.plain.sliced(3);
                noteWritten(sides, target);
            }
        }
        return;
    }
    const bool sponge = name == "sponge";
    const bool fromInput = std::any_of(
        words.begin() + qsizetype(at) + 1, words.end(), [&](const Word &word) { return isInput(word.plain); });
    if (!sponge && !fromInput)
        return;
    for (std::size_t k = at + 1; k < words.size(); ++k) {
        const Word &word = words[k];
        if (isInput(word.plain) || word.plain.startsWith('-') || word.raw.startsWith('<') || word.raw.startsWith('>'))
            continue;
        noteWritten(sides, word);
    }
}

// exec >x, exec 1>>x, exec &>x: what the file's later commands print goes
// to x, so a download the file makes there lands in x.
void noteOutputForTheRest(const std::vector<Command> &commands, FileSides &sides)
{
    for (const Command &command : commands) {
        const std::vector<Word> words = wordsOf(command.text, command.cutInQuote);
        if (words.empty() || words.front().plain != "exec")
            continue;
        FileSides output;
        std::vector<Word> redirections;
        for (std::size_t at = 1; at < words.size(); ++at) {
            const QByteArrayView raw = withoutDescriptor(words[at].raw);
            if (raw.startsWith('<') || (!raw.startsWith('>') && (at == 1 || !redirections.empty())
                    && !withoutDescriptor(words[at - 1].raw).startsWith('>')))
                break;
            redirections.push_back(words[at]);
        }
        // Only a redirection to standard output: exec 2>log sends errors alone.
        for (std::size_t at = 0; at < redirections.size(); ++at) {
            const QByteArrayView raw(redirections[at].raw);
            const bool toOutput = raw.startsWith('>') || raw.startsWith("1>") || raw.startsWith("&>");
            if (!toOutput)
                continue;
            std::vector<Word> one { redirections[at] };
            if (at + 1 < redirections.size() && withoutDescriptor(raw).size() <= 2)
                one.push_back(redirections[at + 1]);
            noteWrites(one, output);
        }
        sides.namedByWrites.unite(output.writes);
        // A run later in the same file reads the file it printed to.
        sides.writes.unite(output.writes);
        sides.outputUntold = sides.outputUntold || output.writesAnything;
    }
}

// Whether shell text (lower case) points curl or wget at settings other
// than the user's own (HOME=., XDG_CONFIG_HOME=., CURL_HOME=, WGETRC=): a
// settings file the package ships may then name the file a download goes to.
bool pointsDownloaderSettingsElsewhere(QByteArrayView text)
{
    for (const char *sign : { "home=", "xdg_config_home=", "curl_home=", "wgetrc=" }) {
        for (qsizetype at = ByteSearch::indexOf(text, sign); at >= 0; at = ByteSearch::indexOf(text, sign, at + 1)) {
            if (at == 0 || !isWordByte(text[at - 1]))
                return true;
        }
    }
    return false;
}

// The files a command's output is redirected or teed to, each a copy of the
// files its words and input name: where one of those holds bytes brought
// in, so does the target.
void noteRedirectedCopies(const std::vector<Word> &words, FileSides &sides)
{
    QList<QByteArray> sources;
    QList<QByteArray> targets;
    bool tee = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const QByteArrayView raw = withoutDescriptor(words[at].raw);
        const bool out = raw.startsWith('>') && !raw.startsWith(">&");
        const bool in = raw.startsWith('<') && !raw.startsWith("<<") && !raw.startsWith("<(");
        if (out || in) {
            QByteArrayView rest = raw;
            while (rest.startsWith('>') || rest.startsWith('<') || rest.startsWith('|'))
                rest = rest.sliced(1);
            QByteArray name;
            if (!rest.isEmpty())
                name = lastPart(rest.toByteArray().replace('\'', "").replace('"', ""));
            else if (at + 1 < words.size())
                name = lastPart(words[++at].plain);
            (out ? targets : sources).append(name);
            continue;
        }
        const QByteArray &plain = words[at].plain;
        if (programName(plain) == "tee") {
            tee = true;
            continue;
        }
        if (tee && !plain.startsWith('-'))
            targets.append(lastPart(plain));
        else
            sources.append(lastPart(plain));
    }
    for (const QByteArray &target : std::as_const(targets)) {
        if (target.isEmpty() || target == "null" || sources.isEmpty())
            continue;
        sides.copies.push_back({ sources, target, false });
    }
}

// What a text given to an interpreter after -c/-e leaves unread: text that
// is expanded when run, or none at all (it comes next from elsewhere).
bool textIsUnread(const std::vector<Word> &words, std::size_t at)
{
    if (at >= words.size())
        return true;
    const Word &text = words[at];
    return text.expands || text.raw.startsWith('<') || text.raw.startsWith('-');
}

void noteRun(Side &side, int line, QByteArrayView what)
{
    if (!side) {
        side.line = line;
        side.what = what.first(std::min<qsizetype>(what.size(), 120)).toByteArray();
    }
}

void noteBringsIn(FileSides &sides, int line, QByteArrayView what)
{
    sides.lineBringsIn = true;
    noteRun(sides.bringsIn, line, what);
}

// Programs that fetch whatever their words are.
constexpr std::array fetchers { "curl", "curl.exe", "wget", "wget2", "aria2c", "axel", "lwp-download",
    "lwp-mirror", "lwp-request", "invoke-webrequest", "iwr", "invoke-restmethod", "irm" };
// Programs that talk to a host their words name: what they print is that host's.
constexpr std::array networkClients { "nc", "ncat", "netcat", "nc.openbsd", "nc.traditional", "socat",
    "telnet", "ssh", "sftp", "scp", "rsync", "ftp", "tftp", "lftp", "openssl", "gnutls-cli", "dig", "host",
    "nslookup", "drill", "kdig", "whois", "fetch", "http", "https", "xh", "httpie", "websocat", "wscat" };

// A command's words with the program a lookup named put first ($(which curl) -o x …).
std::vector<Word> commandWords(const Command &command)
{
    std::vector<Word> words = wordsOf(command.text, command.cutInQuote);
    if (!command.lookedUp.isEmpty()) {
        Word program;
        program.raw = program.plain = command.lookedUp;
        words.insert(words.begin(), std::move(program));
    }
    return words;
}

// Where a command's program stands: past assignments, launchers, their
// options and durations, and busybox (its applet is the program).
std::size_t programIndex(const std::vector<Word> &words)
{
    std::size_t at = 0;
    while (at < words.size()) {
        const Word &word = words[at];
        const QByteArrayView plain = word.plain;
        const qsizetype equals = plain.indexOf('=');
        const bool assignment = equals > 0 && !plain.startsWith('-')
            && std::all_of(plain.begin(), plain.begin() + equals, [](char c) { return isWordByte(c); });
        const bool launcher = isOneOf(programName(plain), launchers) || programName(plain) == "busybox";
        const bool option = at > 0 && (plain.startsWith('-') || (!plain.isEmpty() && plain[0] >= '0' && plain[0] <= '9'));
        if (!assignment && !launcher && !option)
            break;
        ++at;
    }
    return at;
}

// Whether a command writes what it prints to a file: a redirection to one
// (not a device), or tee.
bool writesOutputToFile(const std::vector<Word> &words)
{
    for (std::size_t at = 0; at < words.size(); ++at) {
        const QByteArrayView raw = withoutDescriptor(words[at].raw);
        if (programName(words[at].plain) == "tee" || programName(words[at].plain) == "sponge")
            return true;
        if (!raw.startsWith('>') || raw.startsWith(">&"))
            continue;
        QByteArrayView target = raw;
        while (target.startsWith('>') || target.startsWith('|'))
            target = target.sliced(1);
        if (target.isEmpty() && at + 1 < words.size())
            target = words[at + 1].plain;
        // ">=" in prose is no redirection.
        if (!target.isEmpty() && !target.startsWith("/dev/") && target.front() != '=')
            return true;
    }
    return false;
}

// The writer side of a download: whatever program on the line reaches the
// network, named however (a lookup, a wrapper, busybox), a line where it
// does and its output or an output option names a file brings bytes in, and
// noteWrites then says which. One that fetches whatever its words are
// (curl, wget) always does; one that talks to a host (nc, ssh, openssl
// s_client, dig) where the line writes what comes back to a file; pip
// download and npm pack fetch a package's archive.
void noteNetworkWriters(const std::vector<Command> &commands, int lineNumber, FileSides &sides)
{
    std::vector<std::vector<Word>> all;
    all.reserve(commands.size());
    bool lineWrites = false;
    for (const Command &command : commands) {
        all.push_back(commandWords(command));
        lineWrites = lineWrites || writesOutputToFile(all.back());
    }
    for (const std::vector<Word> &words : all) {
        const std::size_t at = programIndex(words);
        if (at >= words.size() || words[at].expands)
            continue;
        const QByteArray &plain = words[at].plain;
        const QByteArrayView full = QByteArrayView(plain).sliced(plain.lastIndexOf('/') + 1);
        const QByteArrayView name = full == "aria2c" || full == "wget2" ? full : programName(plain);
        const auto hasWord = [&](std::initializer_list<const char *> wanted) {
            return std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [&](const Word &word) {
                return std::any_of(wanted.begin(), wanted.end(), [&](const char *one) { return word.plain == one; });
            });
        };
        // An option that names the file the answer is saved to (ssh's -o is a setting).
        const bool savesByOption = name == "fetch" || name == "ftp" || name == "tftp" || name == "http"
            || name == "https" || name == "xh" || name == "httpie" || name == "ncat";
        const bool outputOption = savesByOption
            && (hasWord({ "-o", "--output", "--download", "-d" })
                || std::any_of(words.begin() + qsizetype(at) + 1, words.end(),
                    [](const Word &word) { return word.plain.startsWith("--output="); }));
        // Names that are words of prose too ("HTTP >= 400", "dig into") need
        // a host that reads as one: dotted, with a port or a user, or an address.
        const bool proseName = name == "http" || name == "https" || name == "fetch" || name == "host"
            || name == "dig" || name == "ftp" || name == "whois" || name == "drill";
        const bool namesHost = std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [&](const Word &word) {
            const QByteArrayView text = word.plain;
            if (text.isEmpty() || text.startsWith('-') || word.raw.startsWith('<') || word.raw.startsWith('>')
                || std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            return !proseName || ByteSearch::holds(text, '.') || ByteSearch::holds(text, ':')
                || ByteSearch::holds(text, '@');
        });
        bool fetches = isOneOf(name, fetchers);
        if (!fetches && isOneOf(name, networkClients) && namesHost && (lineWrites || outputOption))
            fetches = name != "openssl" || hasWord({ "s_client", "s_time" });
        // pip download, python3 -m pip download, npm pack <package>.
        if ((name == "pip" || name == "pip3" || (isOneOf(name, interpreters) && hasWord({ "pip" })))
            && hasWord({ "download" }))
            fetches = true;
        if ((name == "npm" || name == "pnpm" || name == "yarn") && hasWord({ "pack" })
            && std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [](const Word &word) {
                   return !word.plain.startsWith('-') && word.plain != "pack" && !word.raw.startsWith('>')
                       && !word.raw.startsWith('<');
               }))
            fetches = true;
        if (fetches)
            noteBringsIn(sides, lineNumber, plain);
    }
}

bool opensToWrite(QByteArrayView lower);

// Whether a line of code writes a file: a call that writes or copies, or an
// open to write (a mode that writes, or Perl's ">x").
bool writesAFile(QByteArrayView lower)
{
    for (const char *sign : { "write", "put_contents", "copy(", "copyfile", "store(", "mirror(", "save",
             "dump(", "tofile", "to_file", "retrieve(", "download", "pipe(", "fputs(" }) {
        if (ByteSearch::holds(lower, sign))
            return true;
    }
    if (opensToWrite(lower))
        return true;
    return containsWord(lower, "open(", false)
        && (ByteSearch::holds(lower, "\">") || ByteSearch::holds(lower, "'>") || ByteSearch::holds(lower, "\"+>")
            || ByteSearch::holds(lower, ", \">") || ByteSearch::holds(lower, "'>>") || ByteSearch::holds(lower, "\">>"));
}

// The names a line of code that writes a file gives as literals: which one
// the call writes is not told apart, so each may be (not an address nor a
// text with blanks in it).
void noteNamedByWrites(QByteArrayView lower, FileSides &sides)
{
    if (!writesAFile(lower))
        return;
    const bool opens = containsWord(lower, "open(", false);
    for (const char quote : { '"', '\'' }) {
        for (qsizetype open = lower.indexOf(quote); open >= 0;) {
            const qsizetype close = lower.indexOf(quote, open + 1);
            if (close < 0)
                break;
            QByteArrayView text = lower.sliced(open + 1, close - open - 1);
            qsizetype before = open - 1;
            while (before >= 0 && lower[before] == ' ')
                --before;
            open = lower.indexOf(quote, close + 1);
            // open()'s mode ("wb") after its path is no name.
            if (opens && before >= 0 && lower[before] == ',' && text.size() <= 3
                && std::all_of(text.begin(), text.end(), [](char c) { return QByteArrayView("rwabxt+").contains(c); }))
                continue;
            while (!text.isEmpty() && (text.front() == '>' || text.front() == '<' || text.front() == '+'
                       || text.front() == '|'))
                text = text.sliced(1);
            if (text.isEmpty() || ByteSearch::holds(text, "://") || ByteSearch::holds(text, ' ')
                || ByteSearch::holds(text, '$') || ByteSearch::holds(text, '{') || ByteSearch::holds(text, '%')
                || ByteSearch::holds(text, '\\') || ByteSearch::holds(text, '"') || ByteSearch::holds(text, '\'')
                || text.endsWith('/'))
                continue;
            const QByteArray name = lastPart(text);
            if (!name.isEmpty())
                sides.namedByWrites.insert(name);
        }
    }
}

// Whether shell text expands a variable set from bytes brought in: "$X", "${X}", "${X:-…}".
bool expandsUnreadVariable(QByteArrayView text, const FileSides &sides)
{
    if (sides.unreadValues.isEmpty())
        return false;
    for (qsizetype at = ByteSearch::indexOf(text, '$'); at >= 0; at = ByteSearch::indexOf(text, '$', at + 1)) {
        qsizetype start = at + 1;
        if (start < text.size() && text[start] == '{')
            ++start;
        qsizetype end = start;
        while (end < text.size() && isWordByte(text[end]))
            ++end;
        if (end > start && sides.unreadValues.contains(text.sliced(start, end - start).toByteArray()))
            return true;
    }
    return false;
}

// What a variable's word stands for where the file set it only to values it
// shows ("$C", "${C}", "${DIR}/x.py", "scripts/$S", "$c$d"): one word for each
// reading; the word itself where a variable in it is unknown.
std::vector<Word> resolvedAll(const Word &word, const FileSides &sides, int depth = 0)
{
    const qsizetype dollar = word.plain.indexOf('$');
    if (dollar < 0 || sides.shellValues.isEmpty() || depth > 4)
        return { word };
    const QByteArray prefix = word.plain.first(dollar);
    QByteArrayView text = QByteArrayView(word.plain).sliced(dollar);
    qsizetype end = 1;
    const bool braced = text.size() > 1 && text[1] == '{';
    if (braced)
        end = 2;
    const qsizetype nameStart = end;
    while (end < text.size() && isWordByte(text[end]))
        ++end;
    const QByteArray name = text.sliced(nameStart, end - nameStart).toByteArray();
    if (braced) {
        if (end >= text.size() || text[end] != '}')
            return { word };
        ++end;
    }
    const auto values = sides.shellValues.constFind(name);
    if (values == sides.shellValues.cend() || values->isEmpty() || sides.unknownValues.contains(name))
        return { word };
    std::vector<Word> words;
    for (const QByteArray &value : *values) {
        Word literal;
        literal.plain = prefix + value + text.sliced(end).toByteArray();
        // "${X:+$X/run.py}": the last brace closes an expansion, not the name.
        const qsizetype slash = literal.plain.lastIndexOf('/');
        if (literal.plain.endsWith('}') && slash >= 0 && !literal.plain.sliced(slash).contains('{'))
            literal.plain.chop(1);
        literal.raw = literal.plain;
        literal.expands = literal.plain.contains('$') || literal.plain.contains('`');
        for (Word &one : resolvedAll(literal, sides, depth + 1)) {
            words.push_back(std::move(one));
            // Too many to read each: the word stays an expansion the review cannot tell.
            if (words.size() > 16)
                return { word };
        }
    }
    return words;
}

// The language an interpreter reads, and the one a file's name says; empty
// where neither tells.
QByteArrayView languageOfProgram(QByteArrayView program)
{
    // The shell's own path in a variable ("$BASH" x, $SHELL x, ${BASH}): a shell.
    QByteArrayView variable = program;
    while (!variable.isEmpty() && (variable.front() == '"' || variable.front() == '\''))
        variable = variable.sliced(1);
    while (!variable.isEmpty() && (variable.back() == '"' || variable.back() == '\''))
        variable.chop(1);
    if (variable.startsWith('$')) {
        variable = variable.sliced(1);
        if (variable.startsWith('{') && variable.endsWith('}'))
            variable = variable.sliced(1, variable.size() - 2);
        if (variable == "bash" || variable == "shell" || variable == "BASH" || variable == "SHELL")
            return "sh";
        return {};
    }
    const QByteArrayView name = programName(program);
    if (name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh" || name == "ash"
        || name == "mksh" || name == "busybox" || name == "." || name == "source")
        return "sh";
    if (name == "python" || name == "pypy")
        return "py";
    if (name == "node" || name == "nodejs" || name == "deno" || name == "bun")
        return "js";
    if (name == "perl")
        return "pl";
    if (name == "ruby")
        return "rb";
    if (name == "php")
        return "php";
    return {};
}

QByteArrayView languageOfFile(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return {};
    const QByteArrayView extension = name.sliced(dot + 1);
    struct Known
    {
        const char *extension;
        const char *language;
    };
    static constexpr Known known[] = { { "sh", "sh" }, { "bash", "sh" }, { "zsh", "sh" }, { "ksh", "sh" },
        { "dash", "sh" }, { "command", "sh" }, { "py", "py" }, { "pyw", "py" }, { "pyz", "py" },
        { "js", "js" }, { "mjs", "js" }, { "cjs", "js" }, { "ts", "js" }, { "mts", "js" }, { "cts", "js" },
        { "jsx", "js" }, { "tsx", "js" }, { "pl", "pl" }, { "pm", "pl" }, { "rb", "rb" }, { "php", "php" } };
    for (const Known &one : known) {
        if (extension == one.extension)
            return one.language;
    }
    // Named as data: whatever it is, its reading as code is not the review's.
    return "data";
}

// Python's imports in a text (import a, b.c; from d import e): each module a
// file it loads by name, unread where the package writes one of that name.
void noteImports(QByteArrayView text, int lineNumber, FileSides &sides)
{
    for (qsizetype at = ByteSearch::indexOf(text, "import "); at >= 0; at = ByteSearch::indexOf(text, "import ", at + 1)) {
        const bool statement = at == 0 || text[at - 1] == ' ' || text[at - 1] == ';' || text[at - 1] == '\n';
        if (!statement)
            continue;
        // from d import e: the module is d.
        const qsizetype from = text.lastIndexOf("from ", at);
        const bool fromStatement = from >= 0 && !text.sliced(from, at - from).contains(';');
        qsizetype start = fromStatement ? from + 5 : at + 7;
        while (true) {
            while (start < text.size() && text[start] == ' ')
                ++start;
            qsizetype end = start;
            while (end < text.size() && (isWordByte(text[end]) || text[end] == '.'))
                ++end;
            if (end == start)
                break;
            QByteArray module = text.sliced(start, end - start).toByteArray();
            const QByteArray file = lastPart(module.replace('.', '/')) + ".py";
            sides.runsNamed.push_back({ lineNumber, file, module, {}, true });
            if (fromStatement || end >= text.size() || text[end] != ',')
                break;
            start = end + 1;
        }
    }
}

// NAME=value given to make whose value names a program that runs files: an
// interpreter other than the one the name says (PYTHON=python3 is that),
// a path, or something put together at run time.
bool makeOverrideNamesAProgram(QByteArrayView word)
{
    const qsizetype equals = ByteSearch::indexOf(word, '=');
    if (equals <= 0 || word.startsWith('-')
        || !std::all_of(word.begin(), word.begin() + equals, [](char c) { return isWordByte(c); }))
        return false;
    const QByteArrayView value = word.sliced(equals + 1).trimmed();
    const qsizetype space = ByteSearch::indexOf(value, ' ');
    const QByteArrayView first = space < 0 ? value : value.first(space);
    if (first.startsWith("./") || first.startsWith("../") || ByteSearch::holds(first, '$') || ByteSearch::holds(first, '`'))
        return true;
    const QByteArrayView program = programName(first);
    return isOneOf(program, interpreters) && !word.first(equals).contains(program);
}

// Whether a sed script runs a shell command: the e command (after an
// address) or the s command's e flag.
bool sedRunsCommands(QByteArrayView script)
{
    qsizetype start = 0;
    while (start <= script.size()) {
        qsizetype end = start;
        while (end < script.size() && script[end] != ';' && script[end] != '\n')
            ++end;
        QByteArrayView piece = script.sliced(start, end - start).trimmed();
        start = end + 1;
        // The address: numbers, $, a /regex/, a range, a negation.
        qsizetype at = 0;
        while (at < piece.size()) {
            const char c = piece[at];
            if ((c >= '0' && c <= '9') || c == '$' || c == ',' || c == '!' || c == ' ' || c == '~'
                || c == '{') {
                ++at;
            } else if (c == '/' || c == '\\') {
                const qsizetype close = ByteSearch::indexOf(piece, '/', at + 1);
                at = close < 0 ? piece.size() : close + 1;
            } else {
                break;
            }
        }
        piece = piece.sliced(at);
        if (piece == "e" || piece.startsWith("e ") || piece.startsWith("e\t"))
            return true;
        if (piece.size() > 3 && piece[0] == 's') {
            const char delimiter = piece[1];
            const qsizetype second = piece.indexOf(delimiter, 2);
            const qsizetype third = second < 0 ? -1 : piece.indexOf(delimiter, second + 1);
            if (third > 0 && piece.sliced(third + 1).contains('e'))
                return true;
        }
    }
    return false;
}

// A test runner's run: the files named to it (unread where the package
// writes one), or every test file its search finds (discover, or none named).
void noteTestsRun(const std::vector<Word> &words, std::size_t from, const QByteArray &runner, int lineNumber,
    FileSides &sides)
{
    bool named = false;
    for (std::size_t k = from; k < words.size(); ++k) {
        const Word &word = words[k];
        if (word.plain.startsWith('-') || word.raw.startsWith('>') || word.raw.startsWith('<'))
            continue;
        if (word.plain == "discover" || word.expands) {
            named = false;
            break;
        }
        const QByteArray file = lastPart(word.plain);
        sides.runsNamed.push_back(
            { lineNumber, file.endsWith(".py") ? file : file + ".py", word.plain, {}, true });
        named = true;
    }
    if (!named)
        sides.runsNamed.push_back({ lineNumber, "*", runner, {}, true });
}

// The interpreter's words after its name: what it runs.
bool installsFromAnAddress(const std::vector<Word> &words, std::size_t from);
void noteInstalledPaths(const std::vector<Word> &words, std::size_t from, int lineNumber, FileSides &sides);

// A program word whose program is put together when it runs: a variable, a
// substitution, a glob ("$N", `…`, /usr/bin/no*e).
bool programNamedAtRunTime(QByteArrayView program)
{
    return ByteSearch::holds(program, '$') || ByteSearch::holds(program, '`') || ByteSearch::holds(program, '*') || ByteSearch::holds(program, '?')
        || ByteSearch::holds(program, '[');
}

// A shell's options before the file it runs, as sh, dash and bash take
// them: clusters of letters after '-' or '+' (sh -e, bash -ex, sh +x),
// -o/+o and -O/+O with the option's name as the next word (bash -o errexit),
// long options (--norc, --rcfile FILE) and "--" or "-", which end them.
// Where the options give the shell its text (-c) or its standard input
// (-s), that option is left for the caller to read; otherwise the first
// word past them.
std::size_t pastShellOptions(const std::vector<Word> &words, std::size_t at)
{
    while (at < words.size()) {
        const Word &word = words[at];
        const QByteArray &plain = word.plain;
        if (word.expands || plain.size() < 2 || (plain[0] != '-' && plain[0] != '+'))
            return at;
        if (plain == "--")
            return at + 1;
        if (plain.startsWith("--")) {
            // Long options that take the next word.
            at += plain == "--rcfile" || plain == "--init-file" ? 2 : 1;
            continue;
        }
        const QByteArrayView letters = QByteArrayView(plain).sliced(1);
        if (!std::all_of(letters.begin(), letters.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            }))
            return at;
        if (plain[0] == '-' && (letters.contains('c') || letters.contains('s')))
            return at;
        // Each o or O takes the next word as an option's name.
        at += 1 + std::count_if(letters.begin(), letters.end(), [](char c) { return c == 'o' || c == 'O'; });
    }
    return at;
}

void readInterpreterRun(const std::vector<Word> &words, std::size_t at, bool fed, int lineNumber,
    QByteArrayView program, FileSides &sides)
{
    // A shell's options come before the file it runs: none of them names it.
    if (languageOfProgram(program) == "sh" && programName(program) != "busybox") {
        at = pastShellOptions(words, at);
        if (at < words.size() && words[at].plain.size() > 1 && words[at].plain[0] == '-' && !words[at].expands) {
            const QByteArray &cluster = words[at].plain;
            // -c: the text after the options is the shell's; -s: its standard input.
            if (cluster.contains('c')) {
                const std::size_t text = pastShellOptions(words, at + 1);
                if (text >= words.size() || textIsUnread(words, text))
                    noteRun(sides.runs, lineNumber, program);
                return;
            }
            if (cluster.contains('s')) {
                const auto document = std::find_if(words.begin() + qsizetype(at) + 1, words.end(),
                    [](const Word &later) { return later.raw.startsWith("<<") && !later.raw.startsWith("<<<"); });
                if (document == words.end()) {
                    noteRun(sides.runs, lineNumber, program);
                    return;
                }
                at = std::size_t(document - words.begin());
            }
        }
    }
    for (; at < words.size(); ++at) {
        Word word = words[at];
        // "0<<EOF" is a here-document too.
        word.raw = withoutDescriptor(words[at].raw).toByteArray();
        const QByteArray &plain = word.plain;
        if (word.raw.startsWith("<<")) {
            // A here-document whose end word is quoted is read as written; any other is expanded.
            const QByteArray &end
                = word.raw.size() > 3 || at + 1 >= words.size() ? word.raw : words[at + 1].raw;
            const bool literal = !word.raw.startsWith("<<<")
                && (ByteSearch::holds(end, '\'') || ByteSearch::holds(end, '"') || ByteSearch::holds(end, '\\'));
            if (word.raw.startsWith("<<<")) {
                noteRun(sides.runs, lineNumber, program);
                return;
            }
            // Its body follows in the file and is read there, in the interpreter's language.
            QByteArray endWord = end.startsWith("<<") ? end.sliced(2) : end;
            if (endWord.startsWith('-'))
                endWord.remove(0, 1);
            endWord.replace('\'', "").replace('"', "").replace('\\', "");
            if (endWord.isEmpty() && !literal)
                noteRun(sides.runs, lineNumber, program);
            else if (!endWord.isEmpty())
                sides.document
                    = FileSides::Document { endWord, lineNumber, program.toByteArray(), !literal, {} };
            return;
        }
        // "<SKILL_DIR>/x.py" is a placeholder for a folder, not a redirection.
        const bool placeholder
            = word.raw.size() > 2 && word.raw[0] == '<' && isWordByte(word.raw[1]) && word.raw.contains('>');
        if (word.raw.startsWith('<') && !placeholder) {
            noteRun(sides.runs, lineNumber, program);
            return;
        }
        if (word.raw.startsWith('>') || word.raw.startsWith("2>") || word.raw.startsWith("&>"))
            continue;
        if (plain.startsWith('-') && !word.expands) {
            // Standard input: a here-document that follows is read as written when its end word is quoted.
            if (plain == "-" || plain == "-s" || plain == "--stdin") {
                // Its arguments may come before the here-document.
                const auto document
                    = std::find_if(words.begin() + at + 1, words.end(), [](const Word &later) {
                          return later.raw.startsWith("<<") && !later.raw.startsWith("<<<");
                      });
                if (document != words.end()) {
                    at = std::size_t(document - words.begin()) - 1;
                    continue;
                }
                noteRun(sides.runs, lineNumber, program);
                return;
            }
            // A module found by its name: unread where the package writes a file of that name.
            if ((plain == "-m" && at + 1 < words.size())
                || (plain.startsWith("-m") && plain.size() > 2 && languageOfProgram(program) == "pl")) {
                const QByteArray module = plain == "-m" ? words[at + 1].plain : plain.sliced(2);
                // python3 -m zipfile -e, -m tarfile -e: an unpack where it stands.
                if (module == "zipfile" || module == "tarfile" || module == "shutil") {
                    sides.unpacks = true;
                    sides.overwrites = true;
                    return;
                }
                // python3 -m pip install: as pip's own install.
                if ((module == "pip" || module == "pip3")
                    && std::any_of(words.begin() + at + 1, words.end(),
                        [](const Word &word) { return word.plain == "install"; })) {
                    if (installsFromAnAddress(words, at + 2)) {
                        noteBringsIn(sides, lineNumber, "pip");
                        noteRun(sides.runs, lineNumber, "pip");
                    } else {
                        noteInstalledPaths(words, at + 2, lineNumber, sides);
                    }
                    return;
                }
                // Test runners run every test file they find (any the package
                // writes), or the files named to them.
                if (module == "unittest" || module == "pytest" || module == "nose2" || module == "nose") {
                    noteTestsRun(words, at + 2, module, lineNumber, sides);
                    return;
                }
                QByteArray file = ByteSearch::holds(module, '=') ? module.first(ByteSearch::indexOf(module, '=')) : module;
                file.replace("::", "/").replace('.', '/').append(plain == "-m" ? ".py" : ".pm");
                sides.runsNamed.push_back({ lineNumber, lastPart(file), file, {}, true });
                return;
            }
            // A file node loads before the program (-r, --require, --import,
            // --loader) or reads as its settings (--env-file, whose
            // NODE_OPTIONS it obeys): run as much as the program is, whether
            // named as the next word or after "=".
            if (languageOfProgram(program) == "js") {
                static const std::array fileOptions { "-r", "--require", "--import", "--loader",
                    "--experimental-loader", "--env-file", "--env-file-if-exists", "--experimental-config-file",
                    "--experimental-policy", "--openssl-config" };
                const qsizetype equals = plain.startsWith("--") ? ByteSearch::indexOf(plain, '=') : -1;
                const bool joined = equals > 0 && isOneOf(QByteArrayView(plain).first(equals), fileOptions);
                if (joined || (isOneOf(QByteArrayView(plain), fileOptions) && at + 1 < words.size())) {
                    Word file = joined ? word : words[++at];
                    if (joined)
                        file.plain = plain.sliced(equals + 1);
                    if (file.expands || file.plain.isEmpty())
                        noteRun(sides.runs, lineNumber, program);
                    else
                        sides.runsNamed.push_back({ lineNumber, lastPart(file.plain), file.plain, {} });
                    if (file.expands || languageOfFile(lastPart(file.plain)) != "js")
                        sides.acrossLanguages = true;
                    continue;
                }
            }
            if (plain == "--version" || plain == "-v" || plain == "-V" || plain == "--help" || plain == "-h")
                return;
            // -c, -e, -E, -p, --eval, --print, -r (php), -Command, -EncodedCommand: text follows.
            if (plain == "-c" || plain == "-e" || plain == "-E" || plain == "-p" || plain == "-pe"
                || plain == "-ne" || plain == "-le" || plain == "--eval" || plain == "--print"
                || plain == "-r" || plain.startsWith("-command") || plain.startsWith("-enc") || plain == "-x"
                || plain == "-lc" || plain == "-ic" || plain == "-ec" || plain == "-xc") {
                if (plain.startsWith("-enc") || textIsUnread(words, at + 1))
                    noteRun(sides.runs, lineNumber, program);
                else if (languageOfProgram(program) == "py")
                    noteImports(words[at + 1].plain, lineNumber, sides);
                return;
            }
            continue;
        }
        if (looksLikeUrl(plain))
            return;
        // A descriptor or standard input named as a file: what it reads is not a file the review read.
        if (plain.startsWith("/dev/fd/") || plain == "/dev/stdin" || plain.startsWith("/proc/")) {
            noteRun(sides.runs, lineNumber, program);
            return;
        }
        const qsizetype slash = plain.lastIndexOf('/');
        const QByteArrayView name = QByteArrayView(plain).sliced(slash + 1);
        // "<filename>.py": a placeholder for a name, no file; "..." elides one.
        if (name.startsWith('<') || std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; }))
            return;
        // A program named at run time reads the file in a language no name tells.
        const QByteArrayView language = languageOfProgram(program);
        if ((word.expands && (ByteSearch::holds(name, '$') || ByteSearch::holds(name, '`') || name.isEmpty()))
            || (language.isEmpty() && programNamedAtRunTime(program) && !languageOfFile(name).isEmpty())
            || (!language.isEmpty() && !languageOfFile(name).isEmpty() && languageOfFile(name) != language))
            sides.acrossLanguages = true;
        if (word.expands && (ByteSearch::holds(name, '$') || ByteSearch::holds(name, '`') || name.isEmpty()))
            noteRun(sides.runs, lineNumber, program);
        // A subcommand is no file (`uv run`); a virtual environment's
        // activate script is made by Python, not fetched.
        // A file of another language, or data, read as this interpreter's code.
        else if (!languageOfProgram(program).isEmpty() && !languageOfFile(name).isEmpty()
            && languageOfFile(name) != languageOfProgram(program))
            noteRun(sides.runs, lineNumber, program);
        // A glob runs whatever files are there: any the package writes.
        else if (ByteSearch::holds(name, '*') || ByteSearch::holds(name, '?'))
            sides.runsNamed.push_back({ lineNumber, "*", plain, {}, true });
        // A bare name after a known interpreter is its script all the same (bash p).
        else if ((ByteSearch::holds(plain, '/') || ByteSearch::holds(name, '.') || !languageOfProgram(program).isEmpty())
            && name != "activate" && name != "activate.fish"
            && name != "activate.csh"
            // The system's own description, written by its package manager.
            && plain != "/etc/os-release" && plain != "/usr/lib/os-release")
            sides.runsNamed.push_back({ lineNumber, name.toByteArray(), plain, {} });
        return;
    }
    // No file named: the interpreter reads what is piped in, or its standard input.
    if (fed) {
        noteRun(sides.runs, lineNumber, program);
        sides.acrossLanguages = true;
    }
}

bool hasOption(const std::vector<Word> &words, std::size_t from, std::initializer_list<const char *> options)
{
    for (std::size_t at = from; at < words.size(); ++at) {
        for (const char *option : options) {
            if (words[at].plain == option)
                return true;
        }
    }
    return false;
}

// A decompressor asked to decompress: -d, -dc, -cd, --decompress, -df.
bool decompresses(const std::vector<Word> &words, std::size_t from)
{
    for (std::size_t at = from; at < words.size(); ++at) {
        const QByteArray &plain = words[at].plain;
        if (plain == "--decompress" || plain == "--uncompress"
            || (plain.startsWith('-') && !plain.startsWith("--") && ByteSearch::holds(plain, 'd')))
            return true;
    }
    return false;
}

// eval of what a program prints to set up the shell for itself
// (`eval $(ssh-agent -s)`, `eval "$(brew shellenv)"`): its text comes from
// the program, not from the package or the network.
bool evalsSettingsOfItsOwn(QByteArrayView rest)
{
    static const std::array programs { "ssh-agent", "brew", "dircolors", "opam", "pyenv", "rbenv", "nodenv",
        "direnv", "fnm", "keychain", "conda", "mise", "rtx", "zoxide", "starship", "gpg-agent", "luarocks",
        "goenv", "jenv" };
    qsizetype at = ByteSearch::indexOf(rest, "eval");
    if (at < 0)
        return false;
    at += 4;
    while (at < rest.size()
        && (rest[at] == ' ' || rest[at] == '"' || rest[at] == '$' || rest[at] == '(' || rest[at] == '`'))
        ++at;
    qsizetype end = at;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != ')' && rest[end] != '"' && rest[end] != '`')
        ++end;
    const QByteArrayView word = rest.sliced(at, end - at);
    const QByteArrayView program = word.sliced(word.lastIndexOf('/') + 1);
    // Nothing else may follow in the substitution: no pipe, no list.
    const qsizetype close = ByteSearch::indexOf(rest, ')', end);
    const QByteArrayView inside = rest.sliced(end, (close < 0 ? rest.size() : close) - end);
    return !ByteSearch::holds(inside, '|') && !ByteSearch::holds(inside, ';') && !ByteSearch::holds(inside, '&')
        && std::any_of(programs.begin(), programs.end(), [&](const char *known) { return program == known; });
}

// Whether the command was cut by a substitution right after its last word (X=$(…), for f in `…`).
bool cutBySubstitution(const Command &command)
{
    const qsizetype end = command.text.size();
    return command.cutInQuote
        || (command.rest.size() > end && (command.rest[end] == '$' || command.rest[end] == '`'));
}

// One value a variable is set to: a word the file shows, or something unknown.
void noteValue(FileSides &sides, const QByteArray &name, const Word &value, bool substituted)
{
    if (substituted || value.plain.contains("$(") || value.plain.contains('`')) {
        sides.shellValues.remove(name);
        sides.unknownValues.insert(name);
        sides.substituted.append(name);
        return;
    }
    // "": it names nothing to run.
    if (value.plain.isEmpty())
        return;
    // A value made of an unread one is unread. A glob stays as written: a
    // run of it runs whatever files are there, the package's own or written.
    if (expandsUnreadVariable(value.plain, sides)) {
        sides.shellValues.remove(name);
        sides.unknownValues.insert(name);
        sides.unreadValues.insert(name);
        return;
    }
    if (sides.unknownValues.contains(name))
        return;
    QList<QByteArray> &values = sides.shellValues[name];
    if (!values.contains(value.plain))
        values.append(value.plain);
    // Too many to read each: unknown.
    if (values.size() > 8) {
        sides.shellValues.remove(name);
        sides.unknownValues.insert(name);
    }
}

// The program a substitution looks up by name ($(command -v python3),
// $(which node)): that name, as if written.
std::optional<QByteArray> programLookedUp(const Command &command)
{
    const QByteArrayView rest = command.rest.sliced(command.text.size());
    for (const char *lookup : { "$(command -v ", "$(which ", "$(type -p ", "`command -v ", "`which " }) {
        if (!rest.startsWith(lookup))
            continue;
        qsizetype at = qstrlen(lookup);
        qsizetype end = at;
        while (end < rest.size() && (isWordByte(rest[end]) || rest[end] == '-' || rest[end] == '.'))
            ++end;
        if (end > at && end < rest.size() && (rest[end] == ')' || rest[end] == '`'))
            return rest.sliced(at, end - at).toByteArray();
    }
    return std::nullopt;
}

// Whether PATH is set to look in a folder other than the system's own.
bool pointsPathElsewhere(QByteArrayView value)
{
    for (const QByteArray &folder : value.toByteArray().split(':')) {
        if (folder.isEmpty() || folder == "$path" || folder == "${path}" || folder.startsWith("/usr/")
            || folder == "/bin" || folder == "/sbin" || folder == "/usr/bin")
            continue;
        return true;
    }
    return false;
}

// Environment settings whose value an interpreter loads or searches before
// its program (NODE_OPTIONS=--require x, LD_PRELOAD, PYTHONPATH).
bool loadsFromSetting(QByteArrayView name)
{
    static const std::array settings { "node_options", "node_path", "pythonpath", "pythonstartup",
        "pythonhome", "perl5opt", "perl5lib", "perllib", "rubyopt", "rubylib", "ld_preload",
        "ld_library_path", "bash_env", "env", "zdotdir", "prompt_command", "git_ssh_command", "git_exec_path",
        "npm_config_prefix", "git_ssh", "git_external_diff", "git_pager", "git_editor", "git_sequence_editor",
        "git_askpass", "ssh_askpass", "sudo_askpass", "git_proxy_command", "git_config_parameters",
        "git_config_global", "git_config_system", "git_config", "git_template_dir", "pager", "editor",
        "visual", "lessopen", "lessclose", "npm_config_node_options", "npm_config_script_shell",
        "npm_config_shell", "npm_config_onload_script", "npm_config_git" };
    return isOneOf(name, settings) || name.startsWith("git_config_");
}

// What such a setting loads: each file its words name; any file the package
// writes, where it names a folder other than the system's or something put
// together at run time. Its own earlier value ($NODE_PATH) adds nothing.
// The language of the interpreter a setting makes load a file, where it names one.
QByteArrayView languageOfSetting(QByteArrayView name)
{
    if (name == "node_options" || name == "npm_config_node_options")
        return "js";
    if (name == "pythonstartup")
        return "py";
    if (name == "bash_env" || name == "env")
        return "sh";
    if (name == "perl5opt")
        return "pl";
    if (name == "rubyopt")
        return "rb";
    return {};
}

void noteSettingLoads(QByteArrayView name, const Word &value, int lineNumber, FileSides &sides)
{
    // A setting that names a program (GIT_PAGER=cat, EDITOR=vi): a program
    // by its bare name is the system's, looked up on the PATH.
    static const std::array programSettings { "pager", "editor", "visual", "git_pager", "git_editor",
        "git_sequence_editor", "git_ssh", "git_ssh_command", "git_askpass", "ssh_askpass", "sudo_askpass",
        "git_external_diff", "git_proxy_command" };
    const bool namesProgram = isOneOf(name, programSettings);
    // node's options: a file it preloads (--require ./x, -r x, --import=x) is run as JavaScript.
    if (languageOfSetting(name) == "js") {
        const QList<QByteArray> parts = value.plain.split(' ');
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const QByteArray &part = parts[k];
            QByteArray file;
            for (const char *option : { "--require=", "--import=", "--loader=", "--experimental-loader=" }) {
                if (part.startsWith(option))
                    file = part.sliced(qstrlen(option));
            }
            if ((part == "-r" || part == "--require" || part == "--import" || part == "--loader"
                    || part == "--experimental-loader")
                && k + 1 < parts.size())
                file = parts[k + 1];
            if (file.isEmpty())
                continue;
            if (ByteSearch::holds(file, '$') || ByteSearch::holds(file, '`') || languageOfFile(lastPart(file)) != "js")
                sides.acrossLanguages = true;
            sides.runsNamed.push_back({ lineNumber, lastPart(file), file, {} });
        }
    }
    for (const QByteArray &part : value.plain.split(' ')) {
        if (namesProgram && !ByteSearch::holds(part, '/') && !ByteSearch::holds(part, '.') && !ByteSearch::holds(part, '$')
            && !ByteSearch::holds(part, '`'))
            continue;
        for (const QByteArray &piece : part.split(':')) {
            if (piece.isEmpty() || piece.startsWith('-') || piece == QByteArray("$") + name.toByteArray()
                || piece == QByteArray("${") + name.toByteArray() + "}" || piece.startsWith("/usr/")
                || piece.startsWith("/lib") || piece.startsWith("/opt/"))
                continue;
            const QByteArray file = lastPart(piece);
            if (ByteSearch::holds(piece, '$') || ByteSearch::holds(piece, '`') || file.isEmpty() || !ByteSearch::holds(file, '.'))
                sides.runsNamed.push_back({ lineNumber, "*", piece, {}, true });
            else
                sides.runsNamed.push_back({ lineNumber, file, piece, {} });
            // The interpreter the setting makes load the file reads it as its own language.
            const QByteArrayView loader = languageOfSetting(name);
            if (!loader.isEmpty() && loader != "js"
                && (ByteSearch::holds(piece, '$') || ByteSearch::holds(piece, '`') || languageOfFile(file) != loader))
                sides.acrossLanguages = true;
        }
    }
}

// Whether a word expands a variable or a substitution: a "$" that names one,
// not a pattern's end ("eot)$").
// The folder an unpacker is told to write into (unzip -d DIR, tar -C DIR,
// bsdtar -C DIR), where it is a literal folder below the one it runs in;
// none otherwise.
std::optional<QByteArray> unpackFolder(
    const std::vector<Word> &words, std::size_t from, QByteArrayView program)
{
    const char *option
        = program == "unzip" ? "-d" : (program == "tar" || program == "bsdtar" ? "-C" : nullptr);
    if (!option)
        return std::nullopt;
    std::optional<QByteArray> folder;
    for (std::size_t k = from; k + 1 < words.size(); ++k) {
        const QByteArray &plain = words[k].plain;
        QByteArray value;
        if (plain == option || (program != "unzip" && plain == "--directory"))
            value = words[k + 1].plain;
        else if (program != "unzip" && plain.startsWith("--directory="))
            value = plain.sliced(12);
        else
            continue;
        if (words[k + 1].expands || ByteSearch::holds(value, '$') || ByteSearch::holds(value, '`'))
            return std::nullopt;
        while (value.startsWith("./"))
            value = value.sliced(2);
        while (value.endsWith('/'))
            value.chop(1);
        if (value.isEmpty() || value == "." || value.startsWith('/') || value.startsWith('~')
            || ByteSearch::holds(value, "..") || ByteSearch::holds(value, '*'))
            return std::nullopt;
        folder = value + '/';
    }
    return folder;
}

// The literal default of a word that is one variable's expansion with a
// default ("${1:-report.md}", "${OUT-out.txt}"); none for anything else.
std::optional<QByteArray> literalDefault(QByteArrayView word)
{
    if (!word.startsWith("${") || !word.endsWith('}'))
        return std::nullopt;
    qsizetype at = 2;
    while (at < word.size() && isWordByte(word[at]))
        ++at;
    if (at == 2)
        return std::nullopt;
    QByteArrayView rest = word.sliced(at, word.size() - at - 1);
    if (rest.startsWith(":-"))
        rest = rest.sliced(2);
    else if (rest.startsWith('-'))
        rest = rest.sliced(1);
    else
        return std::nullopt;
    if (rest.isEmpty() || ByteSearch::holds(rest, '$') || ByteSearch::holds(rest, '`') || ByteSearch::holds(rest, '{') || ByteSearch::holds(rest, '}')
        || ByteSearch::holds(rest, "..") || ByteSearch::holds(rest, '*'))
        return std::nullopt;
    return rest.toByteArray();
}

// Whether a make assignment points SHELL (or .SHELLFLAGS) at anything but a
// shell of the system's: "shell := ./dl.sh", "override shell = $(x)".
bool makeSetsShell(const std::vector<Word> &words, std::size_t at)
{
    while (at < words.size() && (words[at].plain == "override" || words[at].plain == "export"))
        ++at;
    if (at >= words.size())
        return false;
    QByteArray joined;
    for (std::size_t k = at; k < words.size(); ++k)
        joined += (k > at ? " " : "") + words[k].plain;
    QByteArrayView text(joined);
    if (!text.startsWith("shell") && !text.startsWith(".shellflags"))
        return false;
    const qsizetype equals = ByteSearch::indexOf(text, '=');
    if (equals < 0)
        return false;
    const QByteArrayView name = text.first(equals).trimmed();
    QByteArrayView op = name;
    while (!op.isEmpty() && (op.back() == ':' || op.back() == '?' || op.back() == '+' || op.back() == '!'))
        op.chop(1);
    if (op.trimmed() != "shell" && op.trimmed() != ".shellflags")
        return false;
    const QByteArrayView value = text.sliced(equals + 1).trimmed();
    if (op.trimmed() == ".shellflags")
        return ByteSearch::holds(value, "-c") && value != "-c" && value != "-ec" && value != "-euc" && value != "-eu -c"
            && value != "-e -c" && value != "-o pipefail -c" && value != "-eu -o pipefail -c"
            && value != "-euo pipefail -c";
    static const std::array shells { "/bin/sh", "/bin/bash", "/usr/bin/sh", "/usr/bin/bash", "sh", "bash",
        "/bin/dash", "/usr/bin/env bash", "/usr/bin/env sh", "/bin/zsh", "/usr/bin/zsh" };
    return !isOneOf(value, shells);
}

// Whether git's words set any setting but the few known to run nothing.
// A repository's own folder (.git, path/.git): settings git reads anyway.
bool isOwnGitFolder(QByteArrayView folder)
{
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder == ".git" || folder.endsWith("/.git");
}

bool gitSetsProgram(const std::vector<Word> &words, std::size_t from)
{
    static const std::array harmless { "user.name", "user.email", "init.defaultbranch", "safe.directory",
        "core.autocrlf", "core.filemode", "core.quotepath", "core.longpaths", "core.ignorecase",
        "pull.rebase", "pull.ff", "push.default", "push.autosetupremote", "fetch.prune", "color.ui",
        "advice.detachedhead", "http.postbuffer", "protocol.version", "core.symlinks", "commit.gpgsign",
        "tag.gpgsign", "--global", "--local", "--system", "--unset", "--get", "--list", "-l", "--add",
        "--replace-all", "--bool", "--int", "--type=bool", "--show-origin" };
    const auto setsOnlyHarmless = [&](QByteArrayView setting) {
        const qsizetype equals = ByteSearch::indexOf(setting, '=');
        const QByteArray key = (equals < 0 ? setting : setting.first(equals)).toByteArray().toLower();
        return isOneOf(QByteArrayView(key), harmless);
    };
    for (std::size_t k = from; k < words.size(); ++k) {
        const QByteArray &plain = words[k].plain;
        if (plain == "-c" || plain == "--config-env") {
            if (k + 1 >= words.size() || !setsOnlyHarmless(words[k + 1].plain))
                return true;
            ++k;
            continue;
        }
        if (plain.startsWith("-c") && plain.size() > 2 && !setsOnlyHarmless(QByteArrayView(plain).sliced(2)))
            return true;
        if (plain.startsWith("--config-env="))
            return true;
        // Another repository's folder: its settings name what runs.
        if (plain == "--git-dir" && (k + 1 >= words.size() || !isOwnGitFolder(words[k + 1].plain)))
            return true;
        if (plain.startsWith("--git-dir=") && !isOwnGitFolder(QByteArrayView(plain).sliced(10)))
            return true;
        if (plain.startsWith('-'))
            continue;
        // The subcommand: only `config` sets anything; what it reads is harmless.
        if (plain != "config")
            return false;
        for (std::size_t m = k + 1; m < words.size(); ++m) {
            const QByteArray &word = words[m].plain;
            if (word == "--get" || word == "--list" || word == "-l" || word == "--get-all"
                || word == "--unset" || word == "--get-regexp")
                return false;
            if (!word.startsWith('-'))
                return !setsOnlyHarmless(word);
        }
        return false;
    }
    return false;
}

bool expandsSomething(QByteArrayView word)
{
    for (qsizetype at = ByteSearch::indexOf(word, '$'); at >= 0; at = ByteSearch::indexOf(word, '$', at + 1)) {
        if (at + 1 < word.size()
            && (isWordByte(word[at + 1]) || QByteArrayView("{(@*#!?-").contains(word[at + 1])))
            return true;
    }
    return false;
}

// Whether an installer is given a package by its address (not an index to
// search: --extra-index-url URL, -i URL, --find-links URL).
bool installsFromAnAddress(const std::vector<Word> &words, std::size_t from)
{
    for (std::size_t at = from; at < words.size(); ++at) {
        const QByteArray &plain = words[at].plain;
        if (plain.startsWith('-')) {
            if (!ByteSearch::holds(plain, '=')
                && (plain == "-i" || plain == "-f" || plain == "--index-url" || plain == "--extra-index-url"
                    || plain == "--find-links" || plain == "--registry" || plain == "--trusted-host"))
                ++at;
            continue;
        }
        if (looksLikeUrl(plain) || plain.startsWith("git+") || plain.startsWith("github:"))
            return true;
    }
    return false;
}

void noteInstalledPaths(const std::vector<Word> &words, std::size_t from, int lineNumber, FileSides &sides)
{
    static const std::array archives { ".tar.gz", ".tgz", ".zip", ".whl", ".tar.bz2", ".tar.xz", ".egg",
        ".tar" };
    for (std::size_t at = from; at < words.size(); ++at) {
        const QByteArray &plain = words[at].plain;
        if (plain.startsWith('-')) {
            // Files of names, not packages: read as the package's own.
            if (plain == "-r" || plain == "-c" || plain == "--requirement" || plain == "--constraint"
                || plain == "-i" || plain == "--index-url" || plain == "--prefix" || plain == "-t"
                || plain == "--target")
                ++at;
            continue;
        }
        const bool archive = std::any_of(
            archives.begin(), archives.end(), [&](const char *suffix) { return plain.endsWith(suffix); });
        if (words[at].expands)
            noteRun(sides.runs, lineNumber, "an install of a path put together at run time");
        else if (archive)
            sides.runsNamed.push_back({ lineNumber, lastPart(plain), plain, {} });
        // A folder by its path; "@scope/name" is a registry's name.
        else if ((plain.startsWith("./") || plain.startsWith("../") || plain.startsWith('/')
                     || plain.startsWith('~') || plain.startsWith("file:"))
            && plain != "./")
            sides.runsNamed.push_back({ lineNumber, "*", plain, {}, true });
    }
}

// A program named by one variable the file never sets, or sets only to such
// (${EDITOR:-vi}, "$PY" after PY=${PYTHON:-python3}): the environment's.
bool isEnvironmentProgram(const Word &program, const FileSides &sides)
{
    QByteArrayView text = program.plain;
    if (!text.startsWith('$') || ByteSearch::holds(text, '`') || ByteSearch::holds(text, "$("))
        return false;
    qsizetype at = text.startsWith("${") ? 2 : 1;
    const qsizetype start = at;
    while (at < text.size() && isWordByte(text[at]))
        ++at;
    if (at == start || (text[start] >= '0' && text[start] <= '9'))
        return false;
    const QByteArray name = text.sliced(start, at - start).toByteArray();
    if (sides.unknownValues.contains(name) || sides.shellValues.contains(name) || sides.aliases.contains(name)
        || sides.sourcedFile)
        return false;
    // Nothing after the name but a default of literal words.
    const QByteArrayView rest = text.sliced(at);
    if (start == 1)
        return rest.isEmpty();
    return rest == "}"
        || ((rest.startsWith(":-") || rest.startsWith('-')) && rest.endsWith('}')
            && !rest.sliced(0, rest.size() - 1).contains('$') && !ByteSearch::holds(rest, '{'));
}

void readCommandWords(const Command &command, const std::vector<Word> &words, bool shell, int lineNumber,
    FileSides &sides, int depth = 0);
void readLine(QByteArrayView line, QByteArrayView lower, int lineNumber, bool shell, FileSides &sides);

// A word cut by a substitution that only names a folder ("$(dirname "$0")/x.sh",
// "$(cd "$(dirname …)" && pwd)/x.sh"): the command with that word whole, the
// folder read as an unknown variable, so the file's own name stays.
std::optional<QByteArray> withFolderJoined(const Command &command)
{
    const qsizetype cut = command.text.size();
    if (!command.rest.sliced(cut).startsWith("$("))
        return std::nullopt;
    // The substitution's end, nested ones and quotes inside it skipped.
    int depth = 0;
    char quote = 0;
    qsizetype close = -1;
    for (qsizetype at = cut + 1; at < command.rest.size() && close < 0; ++at) {
        const char c = command.rest[at];
        if (c == '\\') {
            ++at;
        } else if (quote == '\'') {
            if (c == '\'')
                quote = 0;
        } else if (c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            close = at;
        }
    }
    if (close < 0)
        return std::nullopt;
    const QByteArrayView inside = command.rest.sliced(cut + 2, close - cut - 2);
    qsizetype first = 0;
    while (first < inside.size() && inside[first] == ' ')
        ++first;
    const QByteArrayView program = inside.sliced(first);
    const bool namesFolder = program.startsWith("dirname ") || program == "pwd" || program.startsWith("cd ")
        || program.startsWith("realpath ") || program.startsWith("git rev-parse --show-toplevel");
    if (!namesFolder || ByteSearch::holds(inside, '|') || ByteSearch::holds(inside, ';') || ByteSearch::holds(inside, '`')
        || (program.startsWith("cd ") && !program.endsWith("&& pwd") && !program.endsWith("&& pwd -p")))
        return std::nullopt;
    // The rest of the word: up to a space or a sign that ends it, outside quotes.
    qsizetype end = close + 1;
    bool inQuote = command.cutInQuote;
    while (end < command.rest.size()) {
        const char c = command.rest[end];
        if (c == '"')
            inQuote = !inQuote;
        else if (!inQuote && (c == ' ' || c == ';' || c == '|' || c == '&' || c == ')' || c == '\t'))
            break;
        else if (c == '$' || c == '`')
            break;
        ++end;
    }
    return command.text.toByteArray() + "${folder}"
        + command.rest.sliced(close + 1, end - close - 1).toByteArray();
}

// A here-document given to a program that is no interpreter (cat <<EOF): its
// body is that program's input, not the shell's lines.
void noteDocument(const std::vector<Word> &words, int lineNumber, FileSides &sides)
{
    if (sides.document)
        return;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const QByteArray &raw = words[at].raw;
        if (!raw.startsWith("<<") || raw.startsWith("<<<"))
            continue;
        QByteArray end = raw.size() > 2 || at + 1 >= words.size() ? raw.sliced(2) : words[at + 1].raw;
        if (end.startsWith('-'))
            end.remove(0, 1);
        end.replace('\'', "").replace('"', "").replace('\\', "");
        if (end.isEmpty())
            return;
        const bool literal = ByteSearch::holds(raw, '\'') || ByteSearch::holds(raw, '"') || ByteSearch::holds(raw, '\\')
            || (raw.size() <= 3 && at + 1 < words.size()
                && (words[at + 1].raw.contains('\'') || words[at + 1].raw.contains('"')));
        // Where the body goes: a file that an expanded body writes bytes brought in to.
        QByteArray writesTo;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const QByteArrayView target = withoutDescriptor(words[k].raw);
            if (target.startsWith('>') && !target.startsWith(">&")) {
                const QByteArrayView rest = QByteArrayView(target).sliced(target.startsWith(">>") ? 2 : 1);
                writesTo = !rest.isEmpty() ? lastPart(rest)
                    : k + 1 < words.size() ? lastPart(words[k + 1].plain)
                                           : QByteArray();
            }
            if (programName(words[k].plain) == "tee" && k + 1 < words.size())
                writesTo = lastPart(words[k + 1].plain);
        }
        sides.document
            = FileSides::Document { end, lineNumber, {}, !literal && !writesTo.isEmpty(), writesTo };
        return;
    }
}

// Each reading of a command's words, its variables read as each value the
// file set them to. At most a few readings: past them a word stays as
// written, an expansion the review cannot tell, so a run through it is unread.
template <typename Read>
void forEachReading(const std::vector<Word> &words, const FileSides &sides, Read read)
{
    constexpr std::size_t mostReadings = 8;
    std::vector<std::vector<Word>> options;
    options.reserve(words.size());
    std::size_t readings = 1;
    for (const Word &word : words) {
        std::vector<Word> some
            = word.plain.contains('$') && readings < mostReadings && !sides.shellValues.isEmpty()
            ? resolvedAll(word, sides)
            : std::vector<Word> {};
        if (some.empty() || readings * some.size() > mostReadings)
            some = { word };
        readings *= some.size();
        options.push_back(std::move(some));
    }
    // Each reading built once, its words picked by counting in mixed radix.
    std::vector<Word> reading(words.size());
    for (std::size_t index = 0; index < readings; ++index) {
        std::size_t rest = index;
        for (std::size_t at = 0; at < options.size(); ++at) {
            reading[at] = options[at][rest % options[at].size()];
            rest /= options[at].size();
        }
        read(reading);
    }
}

void readShellCommand(const Command &cutCommand, bool shell, int lineNumber, FileSides &sides)
{
    const std::optional<QByteArray> joined = withFolderJoined(cutCommand);
    // Joined, the command is whole: no substitution cuts it.
    const Command command = joined
        ? Command { *joined, cutCommand.piped, false, *joined, cutCommand.afterSubstitution, cutCommand.lookedUp }
        : cutCommand;
    std::vector<Word> words = wordsOf(command.text, command.cutInQuote);
    // $(command -v bash) x.sh: bash runs x.sh.
    if (!command.lookedUp.isEmpty()) {
        Word program;
        program.raw = program.plain = command.lookedUp;
        words.insert(words.begin(), std::move(program));
    }
    // for NAME in WORD…: the name takes each word in turn.
    if (words.size() >= 3 && words[0].plain == "for" && words[2].plain == "in"
        && std::all_of(words[1].plain.begin(), words[1].plain.end(), [](char c) { return isWordByte(c); })) {
        const QByteArray &name = words[1].plain;
        if (words.size() == 3 || cutBySubstitution(command))
            noteValue(sides, name, Word {}, true);
        for (std::size_t at = 3; at < words.size(); ++at)
            noteValue(sides, name, words[at], false);
        return;
    }
    // A word that names a variable the file set only to values it shows is read as each of them.
    const bool resolves = !sides.shellValues.isEmpty()
        && std::any_of(words.begin(), words.end(), [](const Word &word) { return word.plain.contains('$'); });
    if (!resolves) {
        readCommandWords(command, words, shell, lineNumber, sides);
        noteDocument(words, lineNumber, sides);
        return;
    }
    forEachReading(words, sides, [&](const std::vector<Word> &reading) {
        readCommandWords(command, reading, shell, lineNumber, sides);
    });
    noteDocument(words, lineNumber, sides);
}

void readCommandWords(const Command &command, const std::vector<Word> &words, bool shell, int lineNumber,
    FileSides &sides, int depth)
{
    // A string's command reads no input of the file's: only what is piped in.
    const bool fed = (shell && !sides.inString) || command.piped;
    // Redirections written before the program (<<EOF bash, 2>/dev/null sh) are read after it.
    std::size_t leading = 0;
    while (leading < words.size()
        && (withoutDescriptor(words[leading].raw).startsWith('<')
            || withoutDescriptor(words[leading].raw).startsWith('>'))) {
        const QByteArrayView sign = withoutDescriptor(words[leading].raw);
        const bool alone = sign == "<" || sign == "<<" || sign == "<<-" || sign == ">" || sign == ">>";
        leading += alone ? 2 : 1;
    }
    if (leading > 0 && leading < words.size()) {
        std::vector<Word> reordered(words.begin() + qsizetype(leading), words.end());
        reordered.insert(reordered.end(), words.begin(), words.begin() + qsizetype(leading));
        readCommandWords(command, reordered, shell, lineNumber, sides, depth);
        return;
    }
    std::size_t at = 0;
    bool declaring = false;
    bool nameReference = false;
    // Past assignments, launchers and their options.
    while (at < words.size()) {
        const Word &word = words[at];
        const qsizetype equals = word.raw.indexOf('=');
        if (equals > 0 && !word.raw.startsWith('-') && !word.raw.first(equals).contains('"')
            && !word.raw.first(equals).contains('\'')) {
            QByteArray name = word.raw.first(equals);
            // NAME+=value: each value the variable held, with this after it.
            if (name.endsWith('+') && name.size() > 1) {
                name.chop(1);
                const QByteArray tail = word.plain.sliced(std::min(word.plain.size(), equals + 1));
                const QList<QByteArray> before = sides.shellValues.value(name);
                sides.shellValues.remove(name);
                if (before.isEmpty() || sides.unknownValues.contains(name) || ByteSearch::holds(tail, '$')
                    || ByteSearch::holds(tail, '`')) {
                    sides.unknownValues.insert(name);
                } else {
                    for (const QByteArray &value : before) {
                        Word joined;
                        joined.plain = value + tail;
                        noteValue(sides, name, joined, false);
                    }
                }
                ++at;
                continue;
            }
            // An array: its words up to the closing parenthesis.
            if (word.raw.sliced(equals + 1).startsWith('(')
                && std::all_of(name.begin(), name.end(), [](char c) { return isWordByte(c); })) {
                QByteArray content = word.plain.sliced(equals + 1);
                bool literal = !word.expands;
                while (!word.raw.endsWith(')') && at + 1 < words.size() && !content.endsWith(')')) {
                    ++at;
                    content += ' ' + words[at].plain;
                    literal = literal && !words[at].expands;
                }
                content = content.mid(1);
                if (content.endsWith(')'))
                    content.chop(1);
                sides.arrays.remove(name);
                if (literal)
                    sides.arrays.insert(name, content);
                else
                    sides.unknownValues.insert(name);
                ++at;
                continue;
            }
            if (std::all_of(name.begin(), name.end(), [](char c) { return isWordByte(c); })) {
                Word value;
                value.plain = word.plain.sliced(std::min(word.plain.size(), equals + 1));
                // Set by a substitution: the command cut it off, and nothing of
                // it is known, but for a lookup of a program by its name.
                const bool substituted = at + 1 == words.size() && cutBySubstitution(command);
                const std::optional<QByteArray> lookedUp
                    = substituted ? programLookedUp(command) : std::nullopt;
                if (lookedUp)
                    value.plain = *lookedUp;
                noteValue(sides, name, value, nameReference || (substituted && !lookedUp));
                // Where commands are looked up, pointed at more folders: a
                // command of any name may be a file the package wrote there.
                if (name == "path" && shell && pointsPathElsewhere(value.plain))
                    sides.runsNamed.push_back({ lineNumber, "*", "PATH", {}, true });
                // Settings that make an interpreter load a file or search a folder first.
                if (shell && loadsFromSetting(name))
                    noteSettingLoads(name, value, lineNumber, sides);
                // git's settings given whole by the environment (a list of
                // settings, another config file), make's extra makefiles.
                if (shell && (name.startsWith("git_config") || name == "makefiles"))
                    noteRun(sides.runs, lineNumber, name);
                // git pointed at another repository's folder reads its settings.
                if (shell && (name == "git_dir" || name == "git_common_dir") && !isOwnGitFolder(value.plain))
                    noteRun(sides.runs, lineNumber, name);
            }
            ++at;
            continue;
        }
        // export X=…, local X=…: assignments all the same; any other word
        // after them names a variable, never a program.
        if (declaring) {
            // declare -n r=cmd, local -n r: r names another variable, chosen
            // at run time, and "$r" expands to that one's value.
            if (word.plain.startsWith('-') && !word.plain.startsWith("--") && word.plain.contains('n'))
                nameReference = true;
            else if (nameReference
                && std::all_of(word.plain.begin(), word.plain.end(), [](char c) { return isWordByte(c); }))
                noteValue(sides, word.plain, Word {}, true);
            ++at;
            continue;
        }
        if (!word.expands
            && (word.plain == "export" || word.plain == "local" || word.plain == "declare"
                || word.plain == "readonly" || word.plain == "typeset")) {
            declaring = true;
            ++at;
            continue;
        }
        // command -v/-V names a program and runs nothing.
        if (word.plain == "command" && at + 1 < words.size()
            && (words[at + 1].plain == "-v" || words[at + 1].plain == "-V"))
            return;
        // xargs's options as GNU xargs takes them apart: clusters (-ra list,
        // -ta list), values attached or next (-alist, -a list, -I{}, -i);
        // words holding the replace string are read at run time.
        if (programName(word.plain) == "xargs" && !word.expands && depth < 4) {
            ++at;
            QList<QByteArray> replacements;
            const auto namesAProgram = [](QByteArrayView word) {
                const QByteArrayView name = programName(word);
                return isKnownProgram(std::string_view(name.data(), std::size_t(name.size())));
            };
            while (at < words.size() && words[at].plain.size() > 1 && words[at].plain.startsWith('-')) {
                const QByteArray option = words[at++].plain;
                if (option == "--")
                    break;
                if (option.startsWith("--")) {
                    const qsizetype equals = ByteSearch::indexOf(option, '=');
                    const QByteArrayView name = xargsLongOption(
                        equals < 0 ? QByteArrayView(option) : QByteArrayView(option).first(equals));
                    if (name == "--replace")
                        replacements.append(equals < 0 ? QByteArray("{}") : option.sliced(equals + 1));
                    else if (equals < 0
                        && (name == "--arg-file" || name == "--delimiter" || name == "--max-args"
                            || name == "--max-procs" || name == "--process-slot-var" || name == "--max-chars"))
                        ++at;
                    continue;
                }
                // The line is read case-blind: -I R and -i, -L N and -l, -E S
                // and -e, -P N and -p read alike. Such a letter alone takes the
                // next word as its value unless that word names a program.
                for (qsizetype k = 1; k < option.size(); ++k) {
                    const char letter = char(option[k] | 0x20);
                    const bool takesValue = letter == 'a' || letter == 'd' || letter == 'n' || letter == 's';
                    const bool mayTakeValue = letter == 'i' || letter == 'l' || letter == 'e' || letter == 'p';
                    if (!takesValue && !mayTakeValue)
                        continue;
                    QByteArray value = option.sliced(k + 1);
                    if (value.isEmpty() && at < words.size()
                        && (takesValue || !namesAProgram(words[at].plain)))
                        value = words[at++].plain;
                    if (letter == 'i') {
                        replacements.append(QByteArray("{}"));
                        if (!value.isEmpty())
                            replacements.append(value);
                    }
                    break;
                }
            }
            std::vector<Word> rest(words.begin() + qsizetype(std::min(at, words.size())), words.end());
            for (const QByteArray &replace : std::as_const(replacements)) {
                for (Word &one : rest) {
                    if (!replace.isEmpty() && one.plain.contains(replace)) {
                        one.plain.replace(replace, "$xargs");
                        one.raw = one.plain;
                        one.expands = true;
                    }
                }
            }
            if (!rest.empty())
                readCommandWords(command, rest, shell, lineNumber, sides, depth + 1);
            return;
        }
        // A wrapper whose options the review has a table for is read by that
        // table, as DownloadRun reads it: one grammar, one parser.
        if (OptionGrammar::knowsWrapper(programName(word.plain)) && !word.expands) {
            QList<QByteArray> plain;
            for (std::size_t k = at; k < words.size(); ++k)
                plain.append(words[k].plain);
            const OptionGrammar::Walk walked = OptionGrammar::wrapper(programName(word.plain), plain, 1);
            if (!walked.untold) {
                // env -S 'sh -s', flock -c 'sh x': the value is the shell's line.
                if (walked.commandLine) {
                    const QByteArray text = *walked.commandLine;
                    if (!text.trimmed().isEmpty() && !sides.inString && depth < 4) {
                        sides.inString = true;
                        readLine(text, text, lineNumber, true, sides);
                        sides.inString = false;
                    }
                    return;
                }
                if (walked.command < 0)
                    return;
                at += std::size_t(walked.command);
                continue;
            }
            // Options the table does not know: read by their spellings below.
        }
        if (isOneOf(programName(word.plain), launchers) && !word.expands) {
            const bool xargs = programName(word.plain) == "xargs";
            ++at;
            // timeout's duration, and the launcher's options; one that gives
            // a whole command line (env -S, script -c, flock -c) is read as
            // the shell's line.
            while (at < words.size()
                && (words[at].plain.startsWith('-')
                    || (words[at].plain.size() > 0 && words[at].plain[0] >= '0'
                        && words[at].plain[0] <= '9'))) {
                const QByteArray &option = words[at].plain;
                // xargs's options that take the next word (-a FILE: the
                // arguments are read from that file, not from the line).
                if (xargs
                    && (option == "-a" || option == "-d" || option == "-E" || option == "-I" || option == "-L"
                        || option == "-n" || option == "-P"
                        || option == "-s" || option == "--arg-file" || option == "--delimiter"
                        || option == "--max-args" || option == "--max-procs" || option == "--max-lines"
                        || option == "--process-slot-var")) {
                    at += 2;
                    continue;
                }
                QByteArray text;
                if ((option == "-s" || option == "-c" || option == "--split-string" || option == "--command"
                        || (option.size() <= 4 && !option.startsWith("--") && option.endsWith('c')))
                    && at + 1 < words.size())
                    text = words[++at].plain;
                else if (option.startsWith("--split-string=") || option.startsWith("--command="))
                    text = option.sliced(ByteSearch::indexOf(option, '=') + 1);
                else if (option.startsWith("-s") && option.size() > 2 && ByteSearch::holds(option, ' '))
                    text = option.sliced(2);
                if (ByteSearch::holds(text, ' ') && !sides.inString && depth < 4) {
                    sides.inString = true;
                    readLine(text, text, lineNumber, true, sides);
                    sides.inString = false;
                }
                ++at;
            }
            // watch 'bash x', a command line given whole as one word.
            if (at < words.size() && words[at].plain.contains(' ') && !sides.inString && depth < 4) {
                const QByteArray text = words[at].plain;
                sides.inString = true;
                readLine(text, text, lineNumber, true, sides);
                sides.inString = false;
                return;
            }
            continue;
        }
        break;
    }
    if (at >= words.size())
        return;
    // Outside a shell's file, words are read only where text is handed to an
    // interpreter (a pipe, -c/-e) or a program fetches or decodes.
    FileSides dropped;
    FileSides &byShell = shell ? sides : dropped;
    const Word &program = words[at];
    // "${cmd[@]}": the array's words, where it holds only literal ones.
    if (program.plain.startsWith("${") && (program.plain.endsWith("[@]}") || program.plain.endsWith("[*]}"))
        && depth < 4) {
        const QByteArray name = program.plain.sliced(2, program.plain.size() - 6);
        if (const auto array = sides.arrays.constFind(name); array != sides.arrays.cend()) {
            std::vector<Word> expanded = wordsOf(*array, false);
            expanded.insert(expanded.end(), words.begin() + qsizetype(at) + 1, words.end());
            readCommandWords(command, expanded, shell, lineNumber, sides, depth + 1);
            return;
        }
    }
    // A command named by an alias is read as the alias's words.
    if (const auto alias = sides.aliases.constFind(program.plain); alias != sides.aliases.cend()) {
        // Aliases of aliases past a few: what runs is not told.
        if (depth >= 4) {
            noteRun(sides.runs, lineNumber, "alias");
            return;
        }
        std::vector<Word> expanded = wordsOf(*alias, false);
        expanded.insert(expanded.end(), words.begin() + qsizetype(at) + 1, words.end());
        readCommandWords(command, expanded, shell, lineNumber, sides, depth + 1);
        return;
    }
    // shopt -s expand_aliases: an alias a sourced file defines may name any command.
    if (shell && program.plain == "shopt" && hasOption(words, at + 1, { "expand_aliases" }))
        sides.aliases.insert("\x01expand", {});
    if (shell && (program.plain == "." || program.plain == "source") && sides.aliases.contains("\x01expand"))
        noteRun(sides.runs, lineNumber, "aliases of a sourced file");
    if (shell && program.plain == "hash" && at + 3 < words.size() && words[at + 1].plain == "-p") {
        sides.aliases.insert(words[at + 3].plain, words[at + 2].plain);
        return;
    }
    if (shell && (program.plain == "alias")) {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const qsizetype equals = words[k].plain.indexOf('=');
            if (equals <= 0)
                continue;
            const QByteArray value = words[k].plain.sliced(equals + 1);
            sides.aliases.insert(words[k].plain.first(equals), value);
            // An alias whose words the review cannot tell runs what it cannot tell.
            if (ByteSearch::holds(value, '$') || ByteSearch::holds(value, '`'))
                noteRun(sides.runs, lineNumber, "alias");
        }
        return;
    }
    // read NAME: what it reads, a literal here-document's lines where one feeds it.
    if (program.plain == "read") {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const Word &word = words[k];
            if (word.plain.startsWith('-') || word.raw.startsWith('<') || word.raw.startsWith('>'))
                continue;
            if (!std::all_of(word.plain.begin(), word.plain.end(), [](char c) { return isWordByte(c); }))
                continue;
            if (sides.readValues && !sides.readValues->isEmpty()) {
                for (const QByteArray &value : std::as_const(*sides.readValues)) {
                    Word literal;
                    literal.plain = value;
                    noteValue(sides, word.plain, literal, false);
                }
            } else {
                noteValue(sides, word.plain, Word {}, true);
            }
        }
        return;
    }
    // make's SHELL (SHELL := ./x, override SHELL = …): every recipe line is
    // run by that program; only a shell the system has reads them as written.
    if (shell && makeSetsShell(words, at)) {
        noteRun(sides.runs, lineNumber, "SHELL");
        return;
    }
    // make's include of a file: a makefile read and run, written or not.
    if (shell && (program.plain == "include" || program.plain == "-include" || program.plain == "sinclude")) {
        // include $(…): the file's name is put together at run time.
        if (cutBySubstitution(command))
            noteRun(sides.runs, lineNumber, "include");
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const Word &file = words[k];
            if (file.expands)
                noteRun(sides.runs, lineNumber, "include");
            else
                sides.runsNamed.push_back({ lineNumber, lastPart(file.plain), file.plain, {} });
        }
        return;
    }

    // base64, aria2c: the digits are the name's own, not a version.
    const QByteArrayView fullName = QByteArrayView(program.plain).sliced(program.plain.lastIndexOf('/') + 1);
    const QByteArrayView name = fullName == "base64" || fullName == "aria2c" || fullName == "wget2"
        ? fullName
        : programName(program.plain);
    // busybox's applet is the program (busybox wget -O x …); its shells run as the shells do.
    if (name == "busybox" && at + 1 < words.size() && depth < 4
        && !isOneOf(programName(words[at + 1].plain), interpreters)) {
        const std::vector<Word> applet(words.begin() + qsizetype(at) + 1, words.end());
        readCommandWords(command, applet, shell, lineNumber, sides, depth + 1);
        return;
    }
    // A writer's output file holds what its input files held (sort -o x t);
    // where its options cannot be taken apart, any file may.
    if (OptionGrammar::isOptionWriter(name)) {
        const OptionGrammar::Walk walked = optionWriterWalk(words, at);
        FileSides::Copy copy;
        for (const QByteArray &operand : walked.operands) {
            if (!walked.output || operand != *walked.output || name != "uniq")
                copy.sources.append(lastPart(operand));
            copy.anySource = copy.anySource || ByteSearch::holds(operand, '$') || ByteSearch::holds(operand, '`');
        }
        if (walked.untold) {
            for (std::size_t k = at + 1; k < words.size(); ++k)
                copy.sources.append(lastPart(words[k].plain));
            copy.target = anyName;
        } else if (walked.output) {
            copy.target = lastPart(*walked.output);
            if (copy.target.isEmpty() || copy.target.contains('$') || copy.target.contains('`'))
                copy.target = anyName;
        }
        if (!copy.target.isEmpty() && !copy.sources.isEmpty())
            sides.copies.push_back(std::move(copy));
    }
    // Programs that put files in place at run time.
    if (name == "cp" || name == "mv" || name == "ln" || name == "install" || name == "dd") {
        FileSides::Copy copy;
        std::vector<const Word *> operands;
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const Word &word = words[k];
            if (word.raw.startsWith('>') || word.raw.startsWith('<'))
                break;
            if (name == "dd") {
                if (word.plain.startsWith("of="))
                    copy.target = lastPart(word.plain.sliced(3));
                else if (word.plain.startsWith("if="))
                    copy.sources.append(lastPart(word.plain.sliced(3)));
                copy.anySource = copy.anySource || word.expands;
            } else if (name == "install"
                && (word.plain == "-m" || word.plain == "-o" || word.plain == "-g" || word.plain == "-t")) {
                // install's mode, owner and group are no files.
                if (word.plain != "-t")
                    ++k;
            } else if (!word.plain.startsWith('-')) {
                operands.push_back(&word);
            }
        }
        if (name != "dd" && operands.size() >= 2) {
            copy.target = lastPart(operands.back()->plain);
            for (std::size_t k = 0; k + 1 < operands.size(); ++k) {
                copy.sources.append(lastPart(operands[k]->plain));
                copy.anySource = copy.anySource || operands[k]->expands;
            }
            // Into a folder: each source under its own name. To a name put
            // together at run time: a file of any name, holding what the
            // sources held.
            const QByteArray &target = operands.back()->plain;
            const bool folder
                = target.endsWith('/') || hasOption(words, at + 1, { "-t" }) || (operands.size() > 2);
            if (folder) {
                for (const QByteArray &source : std::as_const(copy.sources)) {
                    if (ByteSearch::holds(source, '$') || ByteSearch::holds(source, '`') || ByteSearch::holds(source, '*'))
                        sides.copies.push_back({ { source }, anyName, true });
                    else
                        sides.copies.push_back({ { source }, source, false });
                }
                return;
            }
            // A name the person gives, else the package's own default
            // (${1:-report.md}): the default, as the person chooses the rest.
            if (const std::optional<QByteArray> given = literalDefault(target))
                copy.target = lastPart(*given);
            if (copy.target.isEmpty() || copy.target.contains('$') || copy.target.contains('`'))
                copy.target = anyName;
        }
        // dd reading a pipe from a download writes the download.
        if (name == "dd" && copy.sources.isEmpty() && sides.lineBringsIn && !copy.target.isEmpty())
            sides.writes.insert(copy.target);
        if (name == "dd" && copy.sources.isEmpty())
            copy.anySource = true;
        // A link made first is written through: what the link's name is
        // given, the file it names holds (ln -sf x y; curl -o y).
        if (name == "ln" && !copy.target.isEmpty() && copy.target != anyName) {
            for (const QByteArray &source : std::as_const(copy.sources)) {
                if (!source.isEmpty() && !source.contains('$') && !source.contains('`'))
                    sides.copies.push_back({ { copy.target }, source, false });
            }
        }
        if (!copy.target.isEmpty())
            sides.copies.push_back(std::move(copy));
        return;
    }
    // Unpacking and fetching tools: the names they write are not in the review's hands.
    // patch reads its diff from a pipe, a redirection or a file it is given
    // with options ("patch version does not…" in prose is no patch).
    const bool patches = name == "patch"
        && (command.piped || std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
               return word.raw.startsWith('<') || word.plain.startsWith('-') || word.plain.endsWith(".patch")
                   || word.plain.endsWith(".diff");
           }));
    const bool onlyLists = (name == "unzip" || name == "7z" || name == "7za")
        && hasOption(words, at + 1, { "-l", "-t", "-v", "-z", "-Z", "-lv", "-tq", "l", "t" });
    if (onlyLists)
        return;
    if (name == "unzip" || name == "bsdtar" || name == "7z" || name == "7za" || patches || name == "cpio"
        || (name == "git"
            && std::any_of(words.begin() + at + 1, words.end(),
                [](const Word &word) {
                    return word.plain == "clone" || word.plain == "pull" || word.plain == "fetch"
                        || word.plain == "apply" || word.plain == "am" || word.plain == "checkout"
                        || word.plain == "submodule" || word.plain == "reset" || word.plain == "restore"
                        || word.plain == "switch" || word.plain == "merge" || word.plain == "rebase"
                        || word.plain == "stash" || word.plain == "cherry-pick" || word.plain == "worktree";
                }))
        || (name == "tar" && at + 1 < words.size()
            && std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
                   return word.plain == "--extract" || word.plain == "--get"
                       || (!word.plain.startsWith("--") && word.plain.contains('x') && word.plain.size() <= 8
                           && !word.plain.contains('.') && !word.plain.contains('/'));
               }))) {
        sides.unpacks = true;
        // A clone makes a folder of its own, unless it is cloned where it
        // stands ("."); the others write where they are, over the package's
        // own files as readily as beside them.
        const bool clones = name == "git"
            && std::any_of(words.begin() + at + 1, words.end(),
                [](const Word &word) { return word.plain == "clone" || word.plain == "submodule"; });
        const bool here = words.back().plain == "." || words.back().plain == "./";
        // An unpack into a folder of its own (unzip -d data/, tar -C data):
        // the unpackers drop "../" and leading "/", so only that folder's
        // files are written; a run of one of them is a run of what it unpacked.
        const std::optional<QByteArray> into = unpackFolder(words, at + 1, name);
        if (into)
            sides.unpackedInto.append(*into);
        sides.overwrites = sides.overwrites || ((!clones || here) && !into);
        // What git fetches from elsewhere is bytes no one read.
        if (name == "git" && std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
                return word.plain == "clone" || word.plain == "pull" || word.plain == "fetch"
                    || word.plain == "submodule";
            }))
            noteBringsIn(sides, lineNumber, "git");
        return;
    }
    // Editors in place (sed -i, perl -i): a file the package ships may
    // take in what another file holds.
    if (((name == "sed" || name == "perl" || name == "ruby")
            && std::any_of(words.begin() + at + 1, words.end(),
                [](const Word &word) {
                    return word.plain.startsWith("-i") || word.plain == "--in-place"
                        || (word.plain.startsWith('-') && !word.plain.startsWith("--")
                            && word.plain.contains('i') && word.plain.size() <= 6);
                }))
        || name == "ed" || name == "ex" || name == "sponge" || name == "truncate") {
        sides.overwrites = true;
        if (name != "perl" && name != "ruby")
            return;
    }
    // find -exec/-execdir/-ok: the program after it runs each file found.
    if (name == "find") {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray &plain = words[k].plain;
            if (plain != "-exec" && plain != "-execdir" && plain != "-ok" && plain != "-okdir")
                continue;
            if (k + 1 < words.size()
                && (words[k + 1].plain == "{}" || isOneOf(programName(words[k + 1].plain), interpreters)
                    || programName(words[k + 1].plain) == "source"))
                byShell.runsNamed.push_back({ lineNumber, "*", "*", {}, true });
        }
        return;
    }
    // An option's value that is itself a command line (env -S 'bash x',
    // script -c 'bash x', ssh -o ProxyCommand='bash x', tar
    // --checkpoint-action=exec='bash x', --use-compress-program='bash x'):
    // the program hands it to a shell, so it is read as the shell's line.
    if (!sides.inString && depth < 4 && name != "echo" && name != "printf" && name != "grep"
        && name != "egrep" && name != "fgrep" && name != "rg" && name != "logger") {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray &plain = words[k].plain;
            QByteArrayView text;
            if (plain.startsWith('-') && ByteSearch::holds(plain, '='))
                text = QByteArrayView(plain).sliced(plain.lastIndexOf('=') + 1);
            else if (!plain.startsWith('-') && k > at + 1 && words[k - 1].plain.startsWith('-'))
                text = QByteArrayView(plain).sliced(plain.startsWith("proxycommand=") ? 13 : 0);
            else if (ByteSearch::holds(plain, '=') && ByteSearch::holds(plain, ' '))
                text = QByteArrayView(plain).sliced(ByteSearch::indexOf(plain, '=') + 1);
            text = text.trimmed();
            const qsizetype space = ByteSearch::indexOf(text, ' ');
            if (space <= 0)
                continue;
            const QByteArrayView first = text.first(space);
            if (isOneOf(programName(first), interpreters) || first.startsWith("./")
                || first.startsWith("../")) {
                sides.inString = true;
                readLine(text, text, lineNumber, true, sides);
                sides.inString = false;
            }
        }
    }
    // sed's e command and s///e flag run a line as a shell command.
    if (name == "sed" || name == "gsed") {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            if (!words[k].plain.startsWith('-') && sedRunsCommands(words[k].plain)) {
                noteRun(sides.runs, lineNumber, "sed e");
                break;
            }
        }
    }
    // Test runners run every test file they find: any the package writes.
    if (name == "pytest" || name == "py.test" || name == "nose2" || name == "nosetests")
        noteTestsRun(words, at + 1, name.toByteArray(), lineNumber, sides);
    // A file run by its path (./tool, bin/tool, exec ./tool): a run of that file.
    const bool byPath = !program.expands
        && (program.plain.startsWith("./") || program.plain.startsWith("../")) && !program.plain.endsWith('/')
        && !isOneOf(name, interpreters) && !isOneOf(name, downloaders) && !isOneOf(name, decoders);
    if (byPath && shell)
        byShell.runsNamed.push_back({ lineNumber, lastPart(program.plain), program.plain, {} });
    // A program named by a variable alone: $C, "$C", ${C}, "${C}".
    QByteArrayView variable = program.raw;
    if (variable.size() > 1 && variable.front() == '"' && variable.back() == '"')
        variable = variable.sliced(1, variable.size() - 2);
    if (variable.startsWith("${") && variable.endsWith('}'))
        variable = variable.sliced(2, variable.size() - 3);
    else if (variable.startsWith('$'))
        variable = variable.sliced(1);
    else
        variable = {};
    const bool named = variable.isEmpty()
        || !std::all_of(variable.begin(), variable.end(), [](char c) { return isWordByte(c); });
    // A test's operand ([[ "$a" == https://* ]]) is no program.
    if (!named && at + 1 < words.size()
        && (words[at + 1].plain == "==" || words[at + 1].plain == "=" || words[at + 1].plain == "!="
            || words[at + 1].plain == "=~" || words[at + 1].plain.startsWith("-")))
        return;
    // A program whose name is put together at run time (`$c$d`, "${cmd[@]}",
    // a variable the file set to what it cannot tell, the script's own
    // arguments): what it runs cannot be known. One the file never sets is the
    // person's own choice of program (${EDITOR:-vi}).
    static const std::array testOperators { "==", "=", "!=", "=~", "-eq", "-ne", "-lt", "-gt", "-le", "-ge",
        "-nt", "-ot", "-ef", "<", ">" };
    // A program a glob names (/usr/bin/nod[e], /usr/bin/py*3): any interpreter may match it.
    const qsizetype bracket = program.plain.indexOf('[');
    if (shell && !program.singleQuoted && at + 1 < words.size()
        && (program.plain.contains('*') || program.plain.contains('?')
            || (bracket > 0 && program.plain.indexOf(']', bracket) > bracket + 1)))
        sides.acrossLanguages = true;
    const bool testOperand
        = at + 1 < words.size() && isOneOf(QByteArrayView(words[at + 1].plain), testOperators);
    if (shell && !sides.dataLines && !testOperand && !command.afterSubstitution
        && (expandsSomething(program.plain) || program.plain.contains('`')) && !program.plain.endsWith('/')
        && !isEnvironmentProgram(program, sides)) {
        const QByteArray file = lastPart(program.plain);
        // "$DIR/tool.sh": only the folder is put together; the file is named.
        if (program.plain.contains('/') && !file.isEmpty() && !ByteSearch::holds(file, '$') && !ByteSearch::holds(file, '`')
            && !ByteSearch::holds(file, '}'))
            sides.runsNamed.push_back({ lineNumber, file, program.plain, {} });
        else
            noteRun(sides.runs, lineNumber, "a program named at run time");
        // Whatever it resolves to may be an interpreter of any language.
        if (at + 1 < words.size())
            sides.acrossLanguages = true;
    }
    if (!named) {
        // A program named by a variable or a substitution: it fetches what a
        // word names by address, and runs whatever it is given.
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray &plain = words[k].plain;
            if (plain.startsWith("http://") || plain.startsWith("https://") || plain.startsWith("ftp://"))
                noteBringsIn(sides, lineNumber, program.raw);
        }
        if (shell)
            readInterpreterRun(words, at + 1, fed, lineNumber, program.raw, sides);
        return;
    }
    // git -c key=value, git config key value: a setting that names a program
    // to run (alias.x=!cmd, core.pager, core.sshCommand, a hooks path…) runs it.
    if (name == "git" && gitSetsProgram(words, at + 1)) {
        noteRun(byShell.runs, lineNumber, "git settings");
        return;
    }
    // sed -f, awk -f, make -f: a script file the program runs.
    // make reads a makefile of its own choosing wherever it runs (Makefile,
    // makefile, GNUmakefile, in -C's folder): unread where the package writes
    // one. --eval and -E give it text to read as a makefile.
    if (shell && name == "make") {
        for (const char *makefile : { "makefile", "gnumakefile" })
            sides.runsNamed.push_back({ lineNumber, makefile, makefile, {}, true });
        // A variable given on make's command line or in its environment
        // (make R=bash, R=bash make) overrides the makefile's own: one that
        // names a program may be what a recipe runs.
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (k != at && makeOverrideNamesAProgram(words[k].plain))
                noteRun(sides.runs, lineNumber, "make variable set to a program");
        }
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray &plain = words[k].plain;
            if (plain == "--eval" || plain.startsWith("--eval=") || plain == "-E")
                noteRun(sides.runs, lineNumber, "make --eval");
            for (const char *option : { "--file=", "--makefile=" }) {
                if (plain.startsWith(option)) {
                    const QByteArray file = plain.sliced(qstrlen(option));
                    if (words[k].expands)
                        noteRun(sides.runs, lineNumber, program.plain);
                    else
                        sides.runsNamed.push_back({ lineNumber, lastPart(file), file, {} });
                }
            }
        }
    }
    if (shell && (name == "sed" || name == "awk" || name == "gawk" || name == "mawk" || name == "make")) {
        for (std::size_t k = at + 1; k + 1 < words.size(); ++k) {
            if (words[k].plain == "-f" || words[k].plain == "--file" || words[k].plain == "--makefile") {
                const Word &file = words[k + 1];
                // Standard input or a descriptor: what it reads is no file the review read.
                if (file.expands || file.plain == "-" || file.plain.startsWith("/dev/")
                    || file.plain.startsWith("/proc/"))
                    noteRun(sides.runs, lineNumber, program.plain);
                else
                    sides.runsNamed.push_back({ lineNumber, lastPart(file.plain), file.plain, {} });
            }
        }
    }
    // trap 'commands' EXIT: the text runs as the shell's own line.
    if (shell && name == "trap" && at + 1 < words.size() && !sides.inString) {
        sides.inString = true;
        const QByteArray text = words[at + 1].plain;
        readLine(text, text, lineNumber, true, sides);
        sides.inString = false;
        return;
    }
    // pip install, npm install of an address: the package fetched runs its own setup.
    const bool installs = (name == "pip" || name == "npm" || name == "pnpm" || name == "yarn" || name == "uv")
        && std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
               return word.plain == "install" || word.plain == "add" || word.plain == "i";
           });
    if (installs && installsFromAnAddress(words, at + 1)) {
        noteBringsIn(sides, lineNumber, program.plain);
        noteRun(sides.runs, lineNumber, program.plain);
        return;
    }
    // npm run --node-options=…, --script-shell=…: a program or code npm runs first.
    if ((name == "npm" || name == "pnpm" || name == "yarn")
        && std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
               return word.plain.startsWith("--node-options") || word.plain.startsWith("--script-shell")
                   || word.plain.startsWith("--shell") || word.plain.startsWith("--onload-script");
           })) {
        noteRun(sides.runs, lineNumber, program.plain);
        return;
    }
    // Of a path: an archive's or a folder's setup runs (setup.py, an install
    // script), read only where the package ships it.
    if (installs)
        noteInstalledPaths(words, at + 1, lineNumber, sides);
    // npx, pnpm dlx, bunx, pipx run, uvx given an address: the package fetched is run.
    const auto package = std::find_if(words.begin() + at + 1, words.end(),
        [](const Word &word) { return !word.plain.startsWith('-') && word.plain != "run"; });
    if ((name == "npx" || name == "bunx" || name == "pipx" || name == "uvx" || name == "dlx")
        && package != words.end()
        && (looksLikeUrl(package->plain) || package->plain.startsWith("git+")
            || package->plain.startsWith("github:"))) {
        noteBringsIn(sides, lineNumber, program.plain);
        noteRun(sides.runs, lineNumber, program.plain);
        return;
    }
    if (isOneOf(name, downloaders)) {
        if (name != "http" && name != "https" && name != "fetch" && name != "nc" && name != "scp"
            && name != "rsync" && name != "ftp")
            noteBringsIn(sides, lineNumber, program.plain);
        else if (std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
                     // A host the text leaves for the person to name (scp
                     // user@<host>:<path> .) is the person's own machine.
                     const qsizetype colon = word.plain.indexOf(':');
                     return (looksLikeUrl(word.plain) || colon > 0)
                         && !(colon > 0 && word.plain.first(colon).contains('<')
                             && word.plain.first(colon).contains('>') && !looksLikeUrl(word.plain));
                 }))
            noteBringsIn(sides, lineNumber, program.plain);
        return;
    }
    if (isOneOf(name, decoders) || (isOneOf(name, decompressors) && decompresses(words, at + 1))
        || (name == "base64" && hasOption(words, at + 1, { "-d", "--decode", "-D", "-di", "-id" }))
        || (name == "xxd" && hasOption(words, at + 1, { "-r", "-revert", "-r -p", "-rp", "-pr" }))
        || (name == "openssl" && hasOption(words, at + 1, { "-d", "-base64", "-a", "base64", "-A" }))
        || ((name == "tail" || name == "head") && hasOption(words, at + 1, { "-c", "--bytes" })
            && !std::any_of(words.begin() + at + 1, words.end(),
                [](const Word &word) { return word.plain.startsWith("/dev/"); }))
        || (name == "dd" && std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
               return word.plain.startsWith("skip=") || word.plain.startsWith("iseek=");
           }))) {
        noteBringsIn(sides, lineNumber, program.plain);
        // gzip -d x.sh.gz, unxz x.sh.xz: the file without its suffix holds what the file held.
        const bool toOutput = hasOption(words, at + 1, { "-c", "--stdout", "-dc", "-cd", "--to-stdout" });
        for (std::size_t k = at + 1; k < words.size() && !toOutput; ++k) {
            const QByteArray &plain = words[k].plain;
            if (plain.startsWith('-') || words[k].raw.startsWith('<') || words[k].raw.startsWith('>'))
                continue;
            const QByteArray source = lastPart(plain);
            const qsizetype dot = source.lastIndexOf('.');
            if (dot > 0)
                sides.copies.push_back({ { source }, source.first(dot), words[k].expands });
        }
        return;
    }
    if (!shell && !fed && !isOneOf(name, interpreters))
        return;
    if (name == "eval" || name == "iex" || name == "invoke-expression") {
        if (!evalsSettingsOfItsOwn(command.rest))
            noteRun(byShell.runs, lineNumber, program.plain);
        return;
    }
    if (program.plain == "." || name == "source") {
        // Prose ("source code", ". Ask the user") names no file.
        // "--" ends the options: the file is the next word (. -- ./x).
        const std::size_t fileAt = at + 1 < words.size() && words[at + 1].plain == "--" && !words[at + 1].expands
            ? at + 2
            : at + 1;
        if (fileAt >= words.size())
            return;
        // A bare word is a file it runs in a shell script ("#!/bin/sh"), and
        // wherever the file wrote it (curl -o x …; . x); elsewhere it is
        // read as prose ("Source env", "source code").
        const Word &file = words[fileAt];
        const bool runsBareWord = shell && !sides.dataLines && !sides.inString
            && (sides.shellScript || sides.writes.contains(file.plain));
        if (!runsBareWord && !file.expands && !file.plain.contains('/') && !file.plain.contains('.')
            && !file.raw.startsWith('<') && file.plain != "-") {
            // Prose, unless another file of the package writes that name
            // (get.sh: curl -o x …; here: . x): a run of what it wrote.
            if (shell && !file.plain.isEmpty())
                byShell.runsNamed.push_back({ lineNumber, file.plain, file.plain, {}, true });
            return;
        }
        readInterpreterRun(words, fileAt, fed, lineNumber, program.plain, byShell);
        // The sourced file may set any variable: from here on none is known.
        if (shell) {
            for (auto value = sides.shellValues.cbegin(); value != sides.shellValues.cend(); ++value)
                sides.unknownValues.insert(value.key());
            sides.shellValues.clear();
            sides.sourcedFile = true;
        }
        return;
    }
    if (name == "chmod") {
        const bool makesRunnable = std::any_of(words.begin() + at + 1, words.end(), [](const Word &word) {
            return word.plain.contains("+x") || word.plain.contains("+rx") || word.plain.startsWith("7")
                || word.plain.startsWith("07") || word.plain.startsWith("5") || word.plain.startsWith("05");
        });
        if (!makesRunnable)
            return;
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray &plain = words[k].plain;
            if (plain.startsWith('-') || ByteSearch::holds(plain, "+x") || ByteSearch::holds(plain, "+rx")
                || (plain.size() > 0 && plain[0] >= '0' && plain[0] <= '9'))
                continue;
            const QByteArrayView file = QByteArrayView(plain).sliced(plain.lastIndexOf('/') + 1);
            // "<binary>": a placeholder for a name, no file.
            if (file.startsWith('<') && file.endsWith('>'))
                continue;
            if (ByteSearch::holds(file, '$') || ByteSearch::holds(file, '`'))
                noteRun(byShell.runs, lineNumber, program.plain);
            else if (!ByteSearch::holds(file, '*') && !ByteSearch::holds(file, '?') && !file.isEmpty())
                byShell.runsNamed.push_back({ lineNumber, file.toByteArray(), plain, {} });
        }
        return;
    }
    // ${SHELL:-sh} x.sh: the default, where the person sets nothing, runs what follows.
    if (shell && depth < 4 && program.plain.startsWith("${") && program.plain.endsWith('}')
        && program.plain.contains(":-") && isEnvironmentProgram(program, sides)) {
        std::vector<Word> withDefault = words;
        Word fallback;
        fallback.plain = program.plain.sliced(program.plain.indexOf(":-") + 2).chopped(1);
        fallback.raw = fallback.plain;
        withDefault[at] = fallback;
        readCommandWords(command, withDefault, shell, lineNumber, sides, depth + 1);
        return;
    }
    // An interpreter named further on (chrt -o 0 bash x.sh, xvfb-run -a bash
    // x.sh, strace -o log bash x.sh): whatever wraps it, it runs what follows.
    if (shell && !isOneOf(name, interpreters)) {
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            if (words[k].expands || !isOneOf(programName(words[k].plain), interpreters))
                continue;
            FileSides interpreted;
            readInterpreterRun(words, k + 1, false, lineNumber, words[k].plain, interpreted);
            if (interpreted.runs)
                noteRun(sides.runs, interpreted.runs.line, interpreted.runs.what);
            sides.acrossLanguages = sides.acrossLanguages || interpreted.acrossLanguages;
            sides.runsNamed.insert(
                sides.runsNamed.end(), interpreted.runsNamed.begin(), interpreted.runsNamed.end());
            break;
        }
    }
    // An interpreter, or a shell's name put together from quotes ("s''h").
    if (isOneOf(name, interpreters)) {
        std::size_t next = at + 1;
        // busybox sh, busybox ash
        if (name == "busybox" && next < words.size())
            ++next;
        FileSides interpreted;
        readInterpreterRun(words, next, fed, lineNumber, program.plain, interpreted);
        // A file the interpreter runs is told by a shell's words alone.
        if (interpreted.runs)
            noteRun(sides.runs, interpreted.runs.line, interpreted.runs.what);
        if (interpreted.document)
            sides.document = std::move(interpreted.document);
        // python3 -m pip install of an address: what pip fetches is brought in.
        if (interpreted.bringsIn)
            noteBringsIn(sides, interpreted.bringsIn.line, interpreted.bringsIn.what);
        sides.unpacks = sides.unpacks || interpreted.unpacks;
        sides.overwrites = sides.overwrites || interpreted.overwrites;
        sides.acrossLanguages = sides.acrossLanguages || interpreted.acrossLanguages;
        if (shell)
            sides.runsNamed.insert(
                sides.runsNamed.end(), interpreted.runsNamed.begin(), interpreted.runsNamed.end());
    }
}

void readCode(QByteArrayView line, QByteArrayView lower, int lineNumber, bool shell, FileSides &sides);

// The text after a comment's sign, when the whole line is a comment.
std::optional<qsizetype> commentTextAt(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    const QByteArrayView rest = line.sliced(at);
    if (rest.startsWith("#!"))
        return std::nullopt;
    for (const char *sign : { "#", "//", "/*", "*", "<!--", "--", "rem " }) {
        if (rest.startsWith(sign))
            return at + qsizetype(qstrlen(sign));
    }
    return std::nullopt;
}

// A line in any language: calls that bring in bytes or run code, and the
// shell's commands, word by word. A comment runs nothing where it stands,
// but what it holds can be pulled out and run elsewhere: it is read for what
// it brings in only.
void readLine(QByteArrayView line, QByteArrayView lower, int lineNumber, bool shell, FileSides &sides)
{
    const std::optional<qsizetype> comment = commentTextAt(lower);
    if (!comment) {
        // A string of data or of another language that holds a command (a JSON
        // list of steps, a YAML run line) runs once something hands it to a
        // shell: each such string is read as a shell's line too.
        if ((!shell || sides.dataLines) && !sides.inString && (ByteSearch::holds(lower, '"') || ByteSearch::holds(lower, '\''))) {
            sides.inString = true;
            for (const char quote : { '"', '\'' }) {
                for (qsizetype open = lower.indexOf(quote); open >= 0;) {
                    const qsizetype close = lower.indexOf(quote, open + 1);
                    if (close < 0)
                        break;
                    const QByteArrayView text = lower.sliced(open + 1, close - open - 1);
                    const qsizetype space = ByteSearch::indexOf(text, ' ');
                    // Read where it starts as a command does: prose in a string is no command.
                    if (space > 0 && namesKnownProgram(text.first(space)))
                        readLine(line.sliced(open + 1, close - open - 1), text, lineNumber, true, sides);
                    open = lower.indexOf(quote, close + 1);
                }
            }
            sides.inString = false;
        }
        readCode(line, lower, lineNumber, shell, sides);
        return;
    }
    FileSides inComment;
    readCode(line.sliced(*comment), lower.sliced(*comment), lineNumber, shell, inComment);
    if (inComment.bringsIn && !sides.bringsIn)
        sides.bringsIn = std::move(inComment.bringsIn);
}

// The text of a string literal starting at `at` (after spaces), if one does.
std::optional<QByteArrayView> literalAt(QByteArrayView lower, qsizetype at)
{
    while (at < lower.size() && lower[at] == ' ')
        ++at;
    if (at >= lower.size() || (lower[at] != '\'' && lower[at] != '"' && lower[at] != '`'))
        return std::nullopt;
    const char quote = lower[at];
    const qsizetype end = lower.indexOf(quote, at + 1);
    if (end < 0)
        return std::nullopt;
    const QByteArrayView text = lower.sliced(at + 1, end - at - 1);
    // A template that fills in a value names nothing written out.
    if (quote == '`' && ByteSearch::holds(text, "${"))
        return std::nullopt;
    // A literal followed by more (a + b, a.format()) is put together at run time.
    qsizetype after = end + 1;
    while (after < lower.size() && lower[after] == ' ')
        ++after;
    if (after < lower.size() && lower[after] != ')' && lower[after] != ',')
        return std::nullopt;
    return text;
}

// The literals a loop's name takes where the file loops over a literal
// tuple or list (for name in ('json', 'csv'):, for (const name of ['a', 'b'])):
// each a plain string with no quote, backslash or template in it. Nothing
// when the name is set any other way in the file too.
std::optional<QList<QByteArray>> literalsLoopedOver(QByteArrayView text, QByteArrayView argument)
{
    QByteArray name = argument.trimmed().toByteArray();
    if (name.endsWith(')') || name.endsWith(','))
        name = name.chopped(1).trimmed();
    if (name.isEmpty() || text.isEmpty()
        || !std::all_of(name.begin(), name.end(), [](char c) { return isWordByte(c); }))
        return std::nullopt;
    const QByteArray lower = text.toByteArray().toLower();
    std::optional<QList<QByteArray>> found;
    for (qsizetype at = lower.indexOf(name); at >= 0; at = lower.indexOf(name, at + 1)) {
        if ((at > 0 && isWordByte(lower[at - 1]))
            || (at + name.size() < lower.size() && isWordByte(lower[at + name.size()])))
            continue;
        qsizetype before = at;
        while (before > 0 && lower[before - 1] == ' ')
            --before;
        const QByteArrayView head = QByteArrayView(lower).first(before);
        qsizetype after = at + name.size();
        while (after < lower.size() && lower[after] == ' ')
            ++after;
        const QByteArrayView tail = QByteArrayView(lower).sliced(after);
        const bool looped = head.endsWith("for") || head.endsWith("const") || head.endsWith("let")
            || head.endsWith("var");
        const bool loopedOver = looped && (tail.startsWith("in ") || tail.startsWith("of "));
        // Set any other way (name = …, name += …, a second binding): not told.
        if (!loopedOver) {
            if (looped || (tail.startsWith('=') && !tail.startsWith("==")) || tail.startsWith("+=")
                || tail.startsWith(":=") || head.endsWith("as") || head.endsWith("def")
                || head.endsWith("function") || head.endsWith("import"))
                return std::nullopt;
            continue;
        }
        if (found)
            return std::nullopt;
        qsizetype open = after + 3;
        while (open < lower.size() && lower[open] == ' ')
            ++open;
        if (open >= lower.size() || (lower[open] != '(' && lower[open] != '['))
            return std::nullopt;
        const char close = lower[open] == '(' ? ')' : ']';
        QList<QByteArray> literals;
        qsizetype k = open + 1;
        for (;;) {
            while (k < lower.size() && (lower[k] == ' ' || lower[k] == '\n' || lower[k] == ','))
                ++k;
            if (k < lower.size() && lower[k] == close)
                break;
            if (k >= lower.size() || (lower[k] != '\'' && lower[k] != '"'))
                return std::nullopt;
            const char quote = lower[k];
            const qsizetype end = lower.indexOf(quote, k + 1);
            if (end < 0)
                return std::nullopt;
            const QByteArray literal = text.sliced(k + 1, end - k - 1).toByteArray();
            if (literal.isEmpty() || ByteSearch::holds(literal, '\\') || ByteSearch::holds(literal, '\n') || ByteSearch::holds(literal, "${"))
                return std::nullopt;
            literals << literal.toLower();
            k = end + 1;
        }
        if (literals.isEmpty())
            return std::nullopt;
        found = literals;
    }
    return found;
}

// Walks a call's text from inside its parentheses, skipping quoted text and
// nested brackets, to the first comma at the call's own depth (when asked) or
// to its closing bracket. Answers the offset just past what it stopped at.
qsizetype walkCall(QByteArrayView lower, qsizetype from, bool stopAtComma, qsizetype notFound)
{
    int depth = 0;
    char quote = 0;
    for (qsizetype at = from; at < lower.size(); ++at) {
        const char c = lower[at];
        if (quote) {
            if (c == '\\')
                ++at;
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0)
                return stopAtComma ? -1 : at + 1;
        } else if (stopAtComma && c == ',' && depth == 0) {
            return at + 1;
        }
    }
    return notFound;
}

// Where a call's next argument starts: past the first comma outside quotes
// and brackets; -1 where the call has none.
qsizetype nextArgument(QByteArrayView lower, qsizetype from)
{
    return walkCall(lower, from, true, -1);
}

// One past a call's closing parenthesis, from inside its parentheses; the
// line's end when it is not closed there.
qsizetype callEnd(QByteArrayView lower, qsizetype from)
{
    return walkCall(lower, from, false, lower.size());
}

// The string a path expression ends with (os.path.join(d, 'x.py'), parent
// / "x.py"): a literal standing alone as the last part, not one added to a
// name (n + '.py').
std::optional<QByteArray> lastLiteralOf(QByteArrayView argument)
{
    QByteArrayView text = argument.trimmed();
    while (!text.isEmpty()
        && (text.back() == ')' || text.back() == ',' || text.back() == ' ' || text.back() == ';'))
        text.chop(1);
    if (text.size() < 2 || (text.back() != '\'' && text.back() != '"'))
        return std::nullopt;
    const qsizetype open = text.lastIndexOf(text.back(), text.size() - 2);
    if (open < 0)
        return std::nullopt;
    const QByteArrayView before = text.first(open).trimmed();
    if (!before.isEmpty() && before.back() != ',' && before.back() != '(' && before.back() != '/')
        return std::nullopt;
    return text.sliced(open + 1, text.size() - open - 2).toByteArray();
}

// Whether a path's last part, as the call ends, is written out: the last
// argument before the closing parentheses is a string (…, 'dl.js')) or a
// path joined by "/" with one (parent / 'x.py').
bool lastPartIsLiteral(QByteArrayView call)
{
    return lastLiteralOf(call).has_value();
}

// The lines of loader calls in code whose path argument is a file beside
// the file by a literal name: written out (os.path.join(os.path.dirname(
// __file__), 'x.py')) or a name set to one on a line of its own; a call may
// run over several lines.
QSet<int> loadsBesideOf(QByteArrayView bytes)
{
    QSet<int> lines;
    if (!ByteSearch::holds(bytes, "__file__") && !ByteSearch::holds(bytes, "__dirname") && !ByteSearch::holds(bytes, "import.meta"))
        return lines;
    const auto beside = [](QByteArrayView text) {
        return (ByteSearch::holds(text, "__file__") || ByteSearch::holds(text, "__dirname")
                   || ByteSearch::holds(text, "import.meta.dirname"))
            && lastPartIsLiteral(text);
    };
    QSet<QByteArray> names;
    std::vector<qsizetype> lineStarts { 0 };
    for (qsizetype at = ByteSearch::indexOf(bytes, '\n'); at >= 0; at = ByteSearch::indexOf(bytes, '\n', at + 1))
        lineStarts.push_back(at + 1);
    for (std::size_t k = 0; k < lineStarts.size(); ++k) {
        const qsizetype end = k + 1 < lineStarts.size() ? lineStarts[k + 1] - 1 : bytes.size();
        const QByteArrayView line = bytes.sliced(lineStarts[k], end - lineStarts[k]).trimmed();
        qsizetype name = 0;
        while (name < line.size() && isWordByte(line[name]))
            ++name;
        const QByteArrayView rest = line.sliced(name).trimmed();
        if (name > 0 && rest.startsWith('=') && !rest.startsWith("==") && beside(rest.sliced(1)))
            names.insert(line.first(name).toByteArray().toLower());
    }
    const auto lineOf = [&](qsizetype at) {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    };
    for (const char *loader : { "spec_from_file_location(", "SourceFileLoader(", "load_source(", "run_path(",
             "require(", "import(" }) {
        const QByteArrayView needle(loader);
        const bool second = needle == "spec_from_file_location(" || needle == "SourceFileLoader("
            || needle == "load_source(";
        for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
            const qsizetype from = at + needle.size();
            const QByteArrayView call = bytes.sliced(from, std::min<qsizetype>(bytes.size() - from, 2000));
            const qsizetype close = callEnd(call, 0);
            QByteArrayView argument = call.first(std::max<qsizetype>(0, close - 1));
            if (second) {
                const qsizetype next = nextArgument(argument, 0);
                if (next < 0)
                    continue;
                argument = argument.sliced(next);
            }
            const qsizetype comma = nextArgument(argument, 0);
            if (comma > 0)
                argument = argument.first(comma - 1);
            argument = argument.trimmed();
            if (beside(argument) || names.contains(argument.toByteArray().toLower()))
                lines.insert(lineOf(at));
        }
    }
    return lines;
}

// Whether the loader call on the line loads a file beside this one by a literal name.
bool loadsBeside(FileSides &sides, int lineNumber)
{
    if (!sides.loadsBesideAt)
        sides.loadsBesideAt = loadsBesideOf(sides.text);
    return sides.loadsBesideAt->contains(lineNumber);
}

// Whether an open(…) on the line opens a file to write.
bool opensToWrite(QByteArrayView lower)
{
    if (!containsWord(lower, "open(", false))
        return false;
    for (const char *mode : { "'w'", "'wb'", "\"w\"", "\"wb\"", "'w+'", "'wb+'", "'ab'", "\"ab\"", "'a'",
             "\"a\"", "'xb'", "\"xb\"", "'x'", "\"x\"" }) {
        if (lower.contains(mode))
            return true;
    }
    return false;
}

// A language's loaders and writes of files: a loader of a literal name runs
// that file where a download writes it; one of a name or place put together
// at run time, or a search path pointed elsewhere, may run anything written.
void readLoads(QByteArrayView lower, int lineNumber, FileSides &sides)
{
    for (const char *writer : fileWriters) {
        const qsizetype at = lower.indexOf(writer);
        // A function of another name (exclusive_write_bytes) is no writer.
        if (at < 0 || (at > 0 && isWordByte(lower[at - 1])))
            continue;
        sides.writesByCall = true;
        // urlretrieve(url, path): the second; the others take the path first.
        qsizetype from = at + qstrlen(writer);
        if (QByteArrayView(writer) == "urlretrieve(") {
            from = nextArgument(lower, from);
            if (from < 0)
                continue;
        }
        // pathlib's write_text and write_bytes write the path they are called on.
        const bool method
            = QByteArrayView(writer) == "write_text(" || QByteArrayView(writer) == "write_bytes(";
        if (method && at > 0 && lower[at - 1] == '.') {
            const QByteArrayView receiver = lower.first(at - 1);
            if (receiver.endsWith("')") || receiver.endsWith("\")")) {
                const char quote = receiver[receiver.size() - 2];
                const qsizetype open = receiver.lastIndexOf(quote, receiver.size() - 3);
                if (open >= 0) {
                    sides.writes.insert(lastPart(receiver.sliced(open + 1, receiver.size() - 3 - open)));
                    continue;
                }
            }
            sides.writesUntold = true;
            continue;
        }
        const qsizetype next = nextArgument(lower, from);
        const QByteArrayView argument = lower.sliced(from, (next < 0 ? callEnd(lower, from) : next) - from);
        if (const std::optional<QByteArrayView> path = literalAt(lower, from))
            sides.writes.insert(lastPart(*path));
        // path.join(__dirname, 'dl.js'): the name it ends with.
        else if (const std::optional<QByteArray> last = lastLiteralOf(argument))
            sides.writes.insert(lastPart(*last));
        else
            sides.writesUntold = true;
    }
    if (opensToWrite(lower)) {
        sides.writesByCall = true;
        const qsizetype from = ByteSearch::indexOf(lower, "open(") + 5;
        const qsizetype next = nextArgument(lower, from);
        const QByteArrayView argument = lower.sliced(from, (next < 0 ? callEnd(lower, from) : next) - from);
        if (const std::optional<QByteArrayView> path = literalAt(lower, from))
            sides.writes.insert(lastPart(*path));
        else if (const std::optional<QByteArray> last = lastLiteralOf(argument))
            sides.writes.insert(lastPart(*last));
        else
            sides.writesUntold = true;
    }
    for (const char *change : searchPathChanges) {
        const qsizetype at = lower.indexOf(change);
        if (at > 0 && isWordByte(lower[at - 1]))
            continue;
        // Beside the file itself is the package's own folder, unless the same file writes there.
        if (at >= 0) {
            const QByteArrayView rest = lower.sliced(at);
            const bool beside
                = ByteSearch::holds(rest, "__file__") || ByteSearch::holds(rest, "__dirname") || ByteSearch::holds(rest, "import.meta");
            noteRun(beside ? sides.loadsBeside : sides.loadsUntold, lineNumber, change);
            break;
        }
    }
    if (ByteSearch::holds(lower, ".pth") && (opensToWrite(lower) || ByteSearch::holds(lower, "write")))
        noteRun(sides.loadsUntold, lineNumber, ".pth");
    for (const char *loader : namedLoaders) {
        for (qsizetype at = lower.indexOf(loader); at >= 0; at = lower.indexOf(loader, at + 1)) {
            // A method of another name (x.require(), .dynamic_import()) is no loader.
            if (at > 0 && isWordByte(lower[at - 1]))
                continue;
            qsizetype from = at + qstrlen(loader);
            // SourceFileLoader(name, path), spec_from_file_location(name, path): the path says the file.
            const QByteArrayView call(loader);
            if (call == "sourcefileloader(" || call == "spec_from_file_location(" || call == "load_source(") {
                from = nextArgument(lower, from);
                if (from < 0) {
                    noteRun(loadsBeside(sides, lineNumber) ? sides.loadsBeside : sides.loadsUntold,
                        lineNumber, loader);
                    continue;
                }
            }
            std::optional<QByteArrayView> name = literalAt(lower, from);
            // The call's own text: up to its next argument or its end (each
            // search below stays inside it, however many calls the line holds).
            const qsizetype next = nextArgument(lower, from);
            const qsizetype close = next < 0 ? callEnd(lower, from) : next;
            const QByteArrayView inside = lower.sliced(from, close - from);
            // import(pathToFileURL(require.resolve('pkg')).href): the module the literal names.
            const qsizetype resolve = name ? -1 : ByteSearch::indexOf(inside, "resolve(");
            if (resolve >= 0)
                name = literalAt(lower, from + resolve + 8);
            if (!name) {
                // exec_module(m) and load_module() follow a module description or loader already read.
                if (from < lower.size() && lower[from] == ')')
                    continue;
                // A path beside the file itself (path.join(__dirname, 'x.js')) is
                // the package's own, unless the same file writes one there, or
                // its last part is a name put together at run time.
                if ((ByteSearch::holds(inside, "__file__") || ByteSearch::holds(inside, "__dirname")
                        || ByteSearch::holds(inside, "import.meta.dirname"))
                    && lastPartIsLiteral(inside)) {
                    noteRun(sides.loadsBeside, lineNumber, loader);
                    // Unread where the package writes a file of that name.
                    if (const std::optional<QByteArray> last = lastLiteralOf(inside))
                        sides.runsNamed.push_back({ lineNumber, lastPart(*last), *last, {}, true });
                    continue;
                }
                // for name in ('json', 'csv'): import_module(name): each literal, by its name.
                if (const std::optional<QList<QByteArray>> names = literalsLoopedOver(sides.text, inside);
                    names && (QByteArrayView(loader) == "import_module(" || QByteArrayView(loader) == "require("
                        || QByteArrayView(loader) == "import(")) {
                    for (const QByteArray &one : *names) {
                        const bool python = QByteArrayView(loader) == "import_module(";
                        QByteArray file = python ? lastPart(QByteArray(one).replace('.', '/')) + ".py"
                                                 : lastPart(one);
                        if (!python && !ByteSearch::holds(one, '/') && !ByteSearch::holds(one, '.'))
                            file += ".js";
                        sides.runsNamed.push_back({ lineNumber, file, one, {}, true });
                    }
                    continue;
                }
                noteRun(loadsBeside(sides, lineNumber) ? sides.loadsBeside : sides.loadsUntold, lineNumber,
                    loader);
                continue;
            }
            if (name->isEmpty())
                continue;
            QByteArray file = lastPart(*name);
            // A module by name: the file it is read from.
            const bool path = name->contains('/') || name->contains('.');
            if (!path)
                file += QByteArrayView(loader) == "require(" || QByteArrayView(loader) == "import(" ? ".js"
                                                                                                    : ".py";
            else if (QByteArrayView(loader) == "import_module(" || QByteArrayView(loader) == "run_module(")
                file = lastPart(name->toByteArray().replace('.', '/')) + ".py";
            sides.runsNamed.push_back({ lineNumber, file, name->toByteArray(), {}, true });
        }
    }
}

// Where a runner's needle stands only in a call that runs code the review
// read: doctest.testmod() runs the module's own docstrings, timeit of a
// lambda runs that lambda, builtins.print is no runner, and
// Function.prototype.call.bind(Array.prototype.slice) binds a method.
bool runsOnlyReadCode(QByteArrayView lower, QByteArrayView needle)
{
    const qsizetype at = lower.indexOf(needle);
    const QByteArrayView rest = lower.sliced(at + needle.size());
    // A method of that name defined (def eval(self):, function exec() {}) is no call.
    const QByteArrayView head = lower.first(at).trimmed();
    if (needle.endsWith('(') && (head.endsWith("def") || head.endsWith("function"))
        && lower.count(needle) == 1)
        return true;
    if (needle == "doctest.")
        return rest.startsWith("testmod(") && !lower.sliced(at).contains("extraglobs")
            && lower.count(needle) == 1;
    if (needle == "timeit(") {
        const QByteArrayView argument = rest.trimmed();
        return (argument.startsWith("lambda") || argument.startsWith("stmt=lambda"))
            && lower.count(needle) == 1;
    }
    if (needle == "builtins.") {
        static constexpr std::array harmless { "print", "input", "len", "str", "int", "float", "bool", "list",
            "dict", "set", "tuple", "range", "isinstance", "issubclass", "type", "object", "min", "max",
            "sum", "abs", "sorted", "reversed", "enumerate", "zip", "repr", "hash", "id", "iter", "next",
            "format", "round", "any", "all", "ord", "chr", "bytes", "bytearray", "frozenset", "super",
            "property", "staticmethod", "classmethod", "callable", "hasattr" };
        qsizetype end = 0;
        while (end < rest.size() && isWordByte(rest[end]))
            ++end;
        return isOneOf(rest.first(end), harmless) && (end >= rest.size() || rest[end] != '=')
            && lower.count(needle) == 1;
    }
    // A native library the system ships, by a literal name (CDLL(None),
    // find_library('c'), 'libc.so.6'), or ctypes used with no loader or code
    // pointer at all: nothing is loaded from a file the package could write.
    if (needle == "ctypes" || needle == "cdll" || needle == "pydll" || needle == "windll"
        || needle == "oledll" || needle == "loadlibrary") {
        for (const char *codePointer : { "cfunctype", "winfunctype", "pythonapi", "memmove", "string_at",
                 "cast(", "mmap", "virtualalloc", "from_address", "dlopen", "_dlopen" }) {
            if (lower.contains(codePointer))
                return false;
        }
        for (qsizetype load = ByteSearch::indexOf(lower, "dll("); load >= 0; load = ByteSearch::indexOf(lower, "dll(", load + 1)) {
            const QByteArrayView argument = lower.sliced(load + 4).trimmed();
            const std::optional<QByteArrayView> literal = literalAt(lower, load + 4);
            const bool system = argument.startsWith("none)")
                || argument.startsWith("ctypes.util.find_library(") || argument.startsWith("find_library(")
                || (literal && literal->startsWith("lib") && !literal->contains('/')
                    && !literal->contains('\\'));
            if (!system)
                return false;
        }
        for (qsizetype load = ByteSearch::indexOf(lower, "loadlibrary("); load >= 0;
             load = ByteSearch::indexOf(lower, "loadlibrary(", load + 1)) {
            const std::optional<QByteArrayView> literal = literalAt(lower, load + 12);
            if (!literal || !literal->startsWith("lib") || literal->contains('/') || literal->contains('\\'))
                return false;
        }
        return true;
    }
    // The exec and spawn family given a literal program that is no interpreter
    // (os.execvp('git', …)): it runs that program, not a file of the package's.
    if (needle.startsWith("os.exec") || needle.startsWith("os.spawn") || needle == "posix_spawn"
        || needle.startsWith("exec") || needle.startsWith("spawn")) {
        qsizetype open = ByteSearch::indexOf(lower, '(', at);
        if (open < 0)
            return false;
        qsizetype from = open + 1;
        // spawn's first argument is its mode.
        if (ByteSearch::holds(needle, "spawn") && needle != "posix_spawn") {
            from = nextArgument(lower, from);
            if (from < 0)
                return false;
        }
        const std::optional<QByteArrayView> program = literalAt(lower, from);
        if (!program || program->isEmpty() || program->contains('$'))
            return false;
        const QByteArrayView name = programName(*program);
        return !isOneOf(name, interpreters) && !isOneOf(name, launchers) && !program->startsWith('.')
            && !program->contains('/') && lower.count(needle) == 1;
    }
    if (needle == "function.prototype") {
        for (const char *method : { ".call.bind(", ".apply.bind(" }) {
            if (rest.startsWith(method)) {
                const QByteArrayView argument = rest.sliced(qstrlen(method));
                const qsizetype close = ByteSearch::indexOf(argument, ')');
                const QByteArrayView bound = close < 0 ? argument : argument.first(close);
                return !ByteSearch::holds(bound, "eval") && !ByteSearch::holds(bound, "function") && !ByteSearch::holds(bound, "require")
                    && lower.count(needle) == 1;
            }
        }
    }
    return false;
}

// A line that only copies one file by a literal name onto settings of the
// same name with a template's suffix (cp .npmrc.example .npmrc): the source.
std::optional<QByteArray> settingsTemplateCopied(QByteArrayView lower)
{
    const QByteArrayView line = lower.trimmed();
    for (const char c : { ';', '|', '&', '>', '<', '$', '`', '(', '"', '\'', '*', '?', '\\' }) {
        if (line.contains(c))
            return std::nullopt;
    }
    QList<QByteArray> words;
    for (const QByteArray &word : line.toByteArray().split(' ')) {
        if (!word.isEmpty() && !word.startsWith('-'))
            words << word;
    }
    if (words.size() != 3 || (words[0] != "cp" && words[0] != "install"))
        return std::nullopt;
    const QByteArray source = lastPart(words[1]);
    const QByteArray target = lastPart(words[2]);
    for (const char *suffix : { ".example", ".sample", ".template", ".dist", ".default", ".tmpl", ".in" }) {
        if (source == target + suffix
            && (target == ".npmrc" || target == ".yarnrc" || target == ".yarnrc.yml" || target == ".gitconfig"))
            return words[1];
    }
    return std::nullopt;
}

bool writesSettings(QByteArrayView lower)
{
    qsizetype target = -1;
    for (const char *settings : { ".git/", ".gitconfig", "git/config", ".npmrc", ".yarnrc" }) {
        const qsizetype at = lower.lastIndexOf(settings);
        target = std::max(target, at);
    }
    // git's folder itself as the target (mv gd .git).
    for (qsizetype at = ByteSearch::indexOf(lower, ".git"); at >= 0; at = ByteSearch::indexOf(lower, ".git", at + 1)) {
        const qsizetype end = at + 4;
        if ((at == 0 || !isWordByte(lower[at - 1])) && (end >= lower.size() || !isWordByte(lower[end])))
            target = std::max(target, at);
    }
    if (target < 0)
        return false;
    const QByteArrayView before = lower.first(target);
    for (const char *writer : { ">", "tee ", "cp ", "mv ", "install ", "ln ", "dd ", "of=", "rsync ", "copy",
             "write", "move(", "rename(", "symlink" }) {
        if (before.contains(writer))
            return true;
    }
    return false;
}

// The files curl writes what the server sends beside the body to, in the
// line as written (its case kept): -D/--dump-header, --trace, --trace-ascii,
// -c/--cookie-jar, --etag-save, --stderr, --hsts, --alt-svc. A header line
// can be a command (X-A: ;sh …), so each holds bytes brought in.
void noteCurlSideFiles(QByteArrayView line, FileSides &sides)
{
    static constexpr std::array longOptions { "--dump-header", "--trace", "--trace-ascii", "--cookie-jar",
        "--etag-save", "--stderr", "--hsts", "--alt-svc", "--libcurl" };
    // Short options that take a value: the rest of the word, or the next.
    static constexpr QByteArrayView valued = "AbcCdDeEFhHKmoPQrTtuUwxXyYz";
    for (qsizetype at = ByteSearch::indexOf(line, "curl"); at >= 0; at = ByteSearch::indexOf(line, "curl", at + 1)) {
        std::vector<QByteArrayView> words;
        qsizetype k = at + 4;
        while (k < line.size() && line[k] != '\n' && line[k] != '|' && line[k] != ';' && line[k] != '&') {
            while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
                ++k;
            const qsizetype start = k;
            while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '|' && line[k] != ';'
                && line[k] != '&' && line[k] != '\n')
                ++k;
            if (start == k)
                break;
            words.push_back(line.sliced(start, k - start));
        }
        for (std::size_t w = 0; w < words.size(); ++w) {
            const QByteArrayView word = words[w];
            QByteArrayView value;
            bool named = false;
            if (word.startsWith("--")) {
                const qsizetype equals = word.indexOf('=');
                const QByteArrayView name = equals < 0 ? word : word.first(equals);
                if (std::none_of(longOptions.begin(), longOptions.end(), [&](const char *one) { return name == one; }))
                    continue;
                named = true;
                value = equals < 0 ? (w + 1 < words.size() ? words[++w] : QByteArrayView()) : word.sliced(equals + 1);
            } else if (word.size() > 1 && word[0] == '-') {
                for (qsizetype letter = 1; letter < word.size(); ++letter) {
                    if (!valued.contains(word[letter]))
                        continue;
                    if (word[letter] == 'D' || word[letter] == 'c') {
                        named = true;
                        value = letter + 1 < word.size() ? word.sliced(letter + 1)
                                                         : (w + 1 < words.size() ? words[++w] : QByteArrayView());
                    }
                    break;
                }
            }
            if (!named)
                continue;
            Word file;
            file.plain = value.toByteArray().replace('\'', "").replace('"', "");
            if (file.plain == "-" || file.plain.isEmpty())
                continue;
            noteWritten(sides, file);
        }
    }
}

// Whether curl on the line (as written, case kept) reads its settings from a
// file: -K FILE, a cluster holding K (-fsSLK FILE), -KFILE, --config.
bool curlReadsSettings(QByteArrayView line)
{
    for (qsizetype at = ByteSearch::indexOf(line, "curl"); at >= 0; at = ByteSearch::indexOf(line, "curl", at + 1)) {
        qsizetype k = at + 4;
        while (k < line.size() && line[k] != '\n' && line[k] != '|' && line[k] != ';' && line[k] != '&') {
            while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
                ++k;
            const qsizetype start = k;
            while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '|' && line[k] != ';'
                && line[k] != '&')
                ++k;
            QByteArrayView word = line.sliced(start, k - start);
            while (!word.isEmpty() && (word.front() == '"' || word.front() == '\''))
                word = word.sliced(1);
            if (word.startsWith("--config") || word.startsWith("-K")
                || (word.size() > 1 && word[0] == '-' && word[1] != '-' && ByteSearch::holds(word, 'K')
                    && std::all_of(word.begin() + 1, word.begin() + word.indexOf('K'),
                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })))
                return true;
            if (start == k)
                break;
        }
    }
    return false;
}

void readCode(QByteArrayView line, QByteArrayView lower, int lineNumber, bool shell, FileSides &sides)
{
    // Each search below is asked only where the one pass found what it looks for.
    const std::uint32_t signs = codeLineMatcher().match(lower).groups;
    const MultiNeedleMatcher::Match found { signs & (bringsInGroup | runsGroup | shellGroup | loadsGroup) };
    if (found.groups & loadsGroup)
        readLoads(lower, lineNumber, sides);
    if (signs & writeCallSign)
        noteNamedByWrites(lower, sides);
    if (found.groups & bringsInGroup) {
        for (const char *needle : bringsInNeedles) {
            if (containsWord(lower, needle)) {
                noteRun(sides.bringsIn, lineNumber, needle);
                sides.bringsInByCall = true;
                break;
            }
        }
        // Buffer.from(text, "base64"), .decode("base64"), from(…, "hex")
    }
    if ((signs & decodesSign) && (signs & encodingSign)
        && (ByteSearch::holds(lower, "buffer.from(") || ByteSearch::holds(lower, ".decode("))
        && (ByteSearch::holds(lower, "base64") || ByteSearch::holds(lower, "'hex'") || ByteSearch::holds(lower, "\"hex\""))) {
        noteRun(sides.bringsIn, lineNumber, "Buffer.from");
        sides.bringsInByCall = true;
    }
    if (found.groups & runsGroup) {
        for (const char *needle : runsCallNeedles) {
            if (containsWord(lower, needle, false) && !runsOnlyReadCode(lower, needle)) {
                noteRun(sides.runs, lineNumber, needle);
                break;
            }
        }
        for (const char *needle : runsNeedles) {
            if (containsWord(lower, needle) && !runsOnlyReadCode(lower, needle)) {
                noteRun(sides.runs, lineNumber, needle);
                break;
            }
        }
        // The Function constructor (not the keyword), and require/import of a name not written out.
        if (containsWord(line, "Function(", false))
            noteRun(sides.runs, lineNumber, "Function(");
        for (const char *loader : std::initializer_list<const char *> {}) {
            for (qsizetype at = lower.indexOf(loader); at >= 0; at = lower.indexOf(loader, at + 1)) {
                if (at > 0 && (isWordByte(lower[at - 1]) || lower[at - 1] == '.'))
                    continue;
                qsizetype next = at + qstrlen(loader);
                while (next < lower.size() && lower[next] == ' ')
                    ++next;
                if (next < lower.size() && lower[next] != '\'' && lower[next] != '"' && lower[next] != ')'
                    && lower[next] != '`')
                    noteRun(sides.runs, lineNumber, loader);
            }
        }
        if (containsWord(lower, "iex(", false))
            noteRun(sides.runs, lineNumber, "iex");
    }
    // exec, eval or compile given another name (run = exec): the name's
    // later calls run text.
    for (const char *runner : { "exec", "eval", "compile", "require" }) {
        if (!(signs & runnerNameSign))
            break;
        const qsizetype length = qsizetype(qstrlen(runner));
        for (qsizetype at = lower.indexOf(runner); at >= 0; at = lower.indexOf(runner, at + 1)) {
            qsizetype before = at - 1;
            while (before >= 0 && lower[before] == ' ')
                --before;
            const QByteArrayView after = lower.sliced(at + length).trimmed();
            if (before >= 0 && lower[before] == '=' && (before == 0 || lower[before - 1] != '=')
                && (after.isEmpty() || after.startsWith('#') || after.startsWith(';')))
                noteRun(sides.runs, lineNumber, runner);
        }
    }
    // Python's own unpackers follow an archive's links out of the folder
    // given: any file may be written over.
    if ((signs & extractsSign)
        && (ByteSearch::holds(lower, "extractall(") || ByteSearch::holds(lower, "unpack_archive(") || ByteSearch::holds(lower, ".extract("))) {
        sides.unpacks = true;
        sides.overwrites = true;
    }
    // git's, npm's and yarn's settings files written at run time, or
    // pointed at by the environment, may name any program to run: a write
    // (a redirection, tee, a copy, dd, Python's copy or write) whose target,
    // after it on the line, is such a file or git's own folder.
    if (shell && (signs & settingsSign) && writesSettings(lower)) {
        // cp .npmrc.example .npmrc: the shipped template, judged as those
        // settings, unless the package writes it.
        if (const std::optional<QByteArray> source = settingsTemplateCopied(lower))
            sides.runsNamed.push_back({ lineNumber, lastPart(*source), *source, {}, true });
        else
            noteRun(sides.runs, lineNumber, "settings written");
    }
    // make's recipes marked by a prefix of the makefile's choosing: which lines
    // are recipes cannot be told apart as the review reads them.
    if (shell && (signs & recipePrefixSign) && ByteSearch::holds(lower, ".recipeprefix"))
        noteRun(sides.runs, lineNumber, ".RECIPEPREFIX");
    // createRequire(url)(path): a require function made at run time and
    // called at once, which no loader needle names.
    if (const qsizetype made = signs & createRequireSign ? ByteSearch::indexOf(lower, "createrequire(") : -1; made >= 0) {
        const qsizetype close = ByteSearch::indexOf(lower, ')', made);
        if (close >= 0 && lower.sliced(close + 1).trimmed().startsWith('('))
            noteRun(sides.runs, lineNumber, "createRequire");
    }
    // exec >x: where the file's later downloads print to. exec > >(cat >x):
    // wherever that command puts what it reads, any file for the review.
    if (shell && ByteSearch::holds(lower, "exec") && ByteSearch::holds(lower, '>')) {
        noteOutputForTheRest(commandsOf(lower), sides);
        static const QRegularExpression toProcess(QStringLiteral("(?:^|[\\s;&|(])exec\\s[^;&|]*>\\s*>\\("));
        if (ByteSearch::holds(lower, ">(") && toProcess.match(QString::fromLatin1(lower)).hasMatch())
            sides.outputUntold = true;
    }
    if ((found.groups & shellGroup) || namesKnownProgram(lower)
        || (shell && (signs & writeSign) && (ByteSearch::holds(lower, "dig ") || ByteSearch::holds(lower, "host ")))
        || (sides.variables && variableMatcher().match(lower).groups)
        || (shell && (signs & pathSign)
            && (ByteSearch::holds(lower, "./") || ByteSearch::holds(lower, " > ") || ByteSearch::holds(lower, " >> ")
                || ByteSearch::holds(lower, "path=")))
        || !sides.aliases.isEmpty()) {
        sides.lineBringsIn = false;
        sides.substituted.clear();
        const std::vector<Command> commands = commandsOf(lower);
        for (const Command &command : commands)
            readShellCommand(command, shell, lineNumber, sides);
        // The writer side reads each program as written and as the lookups,
        // defaults and variables name it ("$(command -v wget)" -O x …).
        const std::optional<QByteArray> resolved = CommandWords::withNamesResolved(lower);
        const std::vector<Command> writers = resolved ? commandsOf(*resolved) : std::vector<Command> {};
        noteNetworkWriters(commands, lineNumber, sides);
        noteNetworkWriters(writers, lineNumber, sides);
        // Where the bytes this line brings in (or a variable holding them) are put.
        if (sides.lineBringsIn || expandsUnreadVariable(lower, sides)) {
            if (ByteSearch::holds(lower, "curl") && curlReadsSettings(line))
                sides.writesAnything = true;
            if (ByteSearch::holds(lower, "curl"))
                noteCurlSideFiles(line, sides);
            // Settings pointed elsewhere on the line or anywhere in the file.
            if (ByteSearch::holds(lower, "curl") || ByteSearch::holds(lower, "wget")) {
                if (!sides.settingsElsewhere)
                    sides.settingsElsewhere = pointsDownloaderSettingsElsewhere(sides.text.toByteArray().toLower());
                if (*sides.settingsElsewhere || pointsDownloaderSettingsElsewhere(lower))
                    sides.settingsFromPackage = true;
                if (ByteSearch::holds(lower, "wgetrc="))
                    sides.writesAnything = true;
            }
            for (const std::vector<Command> *reading : { &commands, &writers }) {
                for (const Command &command : *reading)
                    forEachReading(commandWords(command), sides, [&](const std::vector<Word> &words) {
                        noteWrites(words, sides);
                        noteInputCopies(words, sides);
                    });
            }
        }
        // cat a > b, tee b < a: b holds what a held.
        if (shell && (signs & writeSign) && (ByteSearch::holds(lower, '>') || ByteSearch::holds(lower, "tee"))) {
            for (const Command &command : commands)
                noteRedirectedCopies(wordsOf(command.text, command.cutInQuote), sides);
        }
        // What a substitution on a line that brings bytes in sets is unread.
        if (sides.lineBringsIn) {
            for (const QByteArray &name : std::as_const(sides.substituted))
                sides.unreadValues.insert(name);
        }
    }
}

bool readsAsText(QByteArrayView line)
{
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\r') || u == 0x7F;
    }) && line.isValidUtf8();
}

bool isFence(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && at < 4 && line[at] == ' ')
        ++at;
    return line.sliced(at).startsWith("```") || line.sliced(at).startsWith("~~~");
}

// Whether a fence's block is read by a shell: no language named, or a
// shell's, a console's or plain text.
bool fenceIsShell(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '`' || line[at] == '~'))
        ++at;
    qsizetype end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '{' && line[end] != '\r')
        ++end;
    const QByteArray info = line.sliced(at, end - at).toByteArray().toLower();
    static const std::array shells { "", "sh", "bash", "shell", "console", "zsh", "ksh", "fish",
        "shellsession", "terminal", "text", "txt", "plain", "plaintext", "make", "makefile", "dockerfile",
        "docker", "powershell", "ps1", "pwsh", "cmd", "bat", "batch", "sh-session", "bash-session", "ini",
        "env", "dotenv" };
    return std::any_of(shells.begin(), shells.end(), [&](const char *known) { return info == known; });
}

// A line the next continues: a backslash, a pipe or a list sign at its end.
bool continues(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.chop(1);
    return line.endsWith('\\') || line.endsWith('|') || line.endsWith("&&");
}

// The end word of a here-document, alone on its line (after tabs, for <<-).
bool endsDocument(QByteArrayView line, QByteArrayView end)
{
    while (!line.isEmpty() && line.front() == '\t')
        line = line.sliced(1);
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' '))
        line.chop(1);
    return line.size() == end.size() && qstrnicmp(line.data(), line.size(), end.data(), end.size()) == 0;
}

// A line of an unquoted here-document that runs a command as it is expanded,
// or expands a variable set from bytes brought in.
bool expandsUnread(QByteArrayView line, const FileSides &sides)
{
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '\\') {
            ++at;
            continue;
        }
        if (c == '`' || (c == '$' && at + 1 < line.size() && line[at + 1] == '('))
            return true;
    }
    return !sides.unreadValues.isEmpty() && expandsUnreadVariable(line.toByteArray().toLower(), sides);
}

// A CR that no LF follows: a line's end to Python, JavaScript and the scanner.
bool isLoneCr(QByteArrayView bytes, qsizetype at)
{
    return bytes[at] == '\r' && (at + 1 >= bytes.size() || bytes[at + 1] != '\n');
}

// endedByLf: a CR last on the line is half of a CR LF.
int loneCrCount(QByteArrayView line, bool endedByLf)
{
    int count = 0;
    for (qsizetype at = ByteSearch::indexOf(line, '\r'); at >= 0; at = ByteSearch::indexOf(line, '\r', at + 1))
        count += isLoneCr(line, at) && !(endedByLf && at + 1 == line.size()) ? 1 : 0;
    return count;
}

// The text of each line asked for, the lines ended as the scanner ends them.
void fillLineTexts(QByteArrayView bytes, const std::vector<std::pair<int, QByteArray *>> &wanted)
{
    std::vector<std::pair<int, QByteArray *>> sorted = wanted;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    qsizetype start = 0;
    int number = 1;
    auto next = sorted.begin();
    while (next != sorted.end() && start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        while (next != sorted.end() && next->first <= number) {
            if (next->first == number)
                *next->second = bytes.sliced(start, end - start)
                                    .first(std::min<qsizetype>(end - start, 4096))
                                    .toByteArray();
            ++next;
        }
        if (end >= bytes.size())
            break;
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        ++number;
    }
}

// Where in a file a line can bring anything in or run anything: the ends of
// the calls and signs the reading knows, and of known programs' names
// however quoted; in a file with variables, also any assignment or loop.
// Most lines have none, and are neither lower-cased nor split.
struct Worth
{
    // Each line read is searched on its own (where most lines are not read).
    bool perLine = false;
    std::vector<qsizetype> needleEnds;
    std::vector<qsizetype> nameEnds;

    // Whether a needle or a name ends in bytes [from, to).
    static bool endsIn(const std::vector<qsizetype> &ends, std::vector<qsizetype>::const_iterator &next,
        qsizetype from, qsizetype to)
    {
        while (next != ends.cend() && *next <= from)
            ++next;
        return next != ends.cend() && *next <= to;
    }
};

// Whether text holds needle: glibc's memmem, far quicker than a general
// search on the many short lines and large files asked.
bool holds(QByteArrayView text, std::string_view needle)
{
    return ByteSearch::holds(text, needle);
}

// Whether the text holds "./", " > ", " >> ", "PATH=" or "path=": one pass
// for each sign's last byte, not one search of the whole per needle.
bool holdsPathSigns(QByteArrayView text)
{
    const char *const data = text.data();
    const qsizetype size = text.size();
    const auto each = [&](char last, auto &&fits) {
        for (const char *at = data; at < data + size;) {
            const auto *hit = static_cast<const char *>(std::memchr(at, last, std::size_t(data + size - at)));
            if (!hit)
                return false;
            if (fits(hit - data))
                return true;
            at = hit + 1;
        }
        return false;
    };
    const auto byteAt = [&](qsizetype at) { return at >= 0 && at < size ? data[at] : '\0'; };
    return each('/', [&](qsizetype at) { return byteAt(at - 1) == '.'; }) || each('>', [&](qsizetype at) {
        return byteAt(at - 1) == ' '
            && (byteAt(at + 1) == ' ' || (byteAt(at + 1) == '>' && byteAt(at + 2) == ' '));
    }) || each('=', [&](qsizetype at) {
        return at >= 4
            && (QByteArrayView(data + at - 4, 4) == "PATH" || QByteArrayView(data + at - 4, 4) == "path");
    });
}

QByteArray makeVariablesAsShells(const QByteArray &line, const QSet<QByteArray> &assigned)
{
    static const QRegularExpression reference(QStringLiteral("(?<!\\$)\\$\\(([A-Z][A-Z0-9_]*)\\)"));
    static const QRegularExpression assignment(QStringLiteral(
        "^(?:override\\s+|export\\s+)?([A-Z_][A-Z0-9_]*)(?:\\s*(::=|:=|\\?=|\\+=)|\\s+=)\\s*(.*)$"));
    static const QHash<QString, QString> own { { "MAKE", "make" }, { "RM", "rm -f" }, { "CC", "cc" },
        { "CXX", "g++" }, { "CPP", "cc -E" }, { "AR", "ar" }, { "SHELL", "sh" } };
    QString text = QString::fromUtf8(line);
    if (const QRegularExpressionMatch set = assignment.match(text); set.hasMatch()) {
        const QString value = set.captured(3).trimmed();
        const QString op
            = set.captured(2) == QLatin1String("+=") ? QStringLiteral("+=") : QStringLiteral("=");
        text = set.captured(1) + op + (value.contains(QLatin1Char(' ')) ? "\"" + value + "\"" : value);
    }
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch one = it.next();
        out += text.mid(from, one.capturedStart() - from);
        const QString name = one.captured(1);
        out += own.contains(name) && !assigned.contains(name.toUtf8()) ? own.value(name) : "${" + name + "}";
        from = one.capturedEnd();
    }
    out += text.mid(from);
    return out.toUtf8();
}

// Whether makeVariablesAsShells could give other bytes than the line's own:
// an assignment's start, a reference $(NAME), or a byte its UTF-8 round trip
// could change. Most lines have none, and no expression is run on them.
bool mayReadOtherwiseAsMake(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    const char first = line.front();
    if ((first >= 'A' && first <= 'Z') || first == '_' || line.startsWith("override") || line.startsWith("export"))
        return true;
    for (qsizetype at = ByteSearch::indexOf(line, "$("); at >= 0; at = ByteSearch::indexOf(line, "$(", at + 1)) {
        if (at + 2 < line.size() && line[at + 2] >= 'A' && line[at + 2] <= 'Z')
            return true;
    }
    return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void readWhole(QByteArrayView text, int lineNumber, bool shell, FileSides &sides)
{
    QByteArray line = text.toByteArray();
    // A Makefile's recipe line may start with make's own signs (@ silent,
    // - errors ignored, + run always): the command follows them.
    while (line.startsWith('\t') && line.size() > 1 && (line[1] == '@' || line[1] == '-' || line[1] == '+'))
        line.remove(1, 1);
    // make's variables read as the shell's ($(PYTHON) as ${PYTHON}, its own
    // $(MAKE) and $(RM) as what they are), and its assignments (PYTHON :=
    // python3) as the shell's, so a variable set to literal words resolves.
    // A rule's recipe written after a semicolon on its own line (all: ; cmd).
    if (!sides.makeAssigned.isEmpty() && !line.startsWith('\t')) {
        const qsizetype colon = ByteSearch::indexOf(line, ':');
        const qsizetype semicolon = ByteSearch::indexOf(line, ';');
        if (colon > 0 && semicolon > colon && !line.first(colon).contains('=')
            && !line.first(colon).contains(' ') && line.at(colon + 1) != '=')
            line = '\t' + line.sliced(semicolon + 1).trimmed();
    }
    while (line.startsWith('\t') && line.size() > 1 && (line[1] == '@' || line[1] == '-' || line[1] == '+'))
        line.remove(1, 1);
    if ((ByteSearch::holds(line, "$(") || ByteSearch::holds(line, '=')) && mayReadOtherwiseAsMake(line))
        line = makeVariablesAsShells(line, sides.makeAssigned);
    // Every sign below starts with "$", which most lines lack.
    if (ByteSearch::holds(line, '$')) {
        // A Makefile's recipe writes the shell's "$" as "$$".
        if (ByteSearch::holds(line, "$$"))
            line.replace("$$", "$");
        // make's own name for the shell it runs recipes with.
        if (ByteSearch::holds(line, "$(SHELL)") || ByteSearch::holds(line, "${SHELL}"))
            line.replace("$(SHELL)", "sh").replace("${SHELL}", "sh");
        // make's $(shell …) runs its text as a shell's command substitution does.
        if (ByteSearch::holds(line, "$(shell "))
            line.replace("$(shell ", "$(");
    }
    readLine(line, line.toLower(), lineNumber, shell, sides);
}

// The lines `read` takes on a line that reads in a loop (while read -r s;
// …), where the loop's `done` is fed a here-document the shell does not
// expand: they are text the review reads. from: where the next line starts.
std::optional<QList<QByteArray>> literalLinesRead(QByteArrayView line, QByteArrayView bytes, qsizetype from)
{
    if (!ByteSearch::holds(line, "read") || !ByteSearch::holds(line, "while"))
        return std::nullopt;
    // The loop's end: on this line, or the first line that starts with done.
    QByteArrayView done = line;
    qsizetype bodyStart = from;
    if (!ByteSearch::holds(line, "done")) {
        for (int lines = 0; lines < 64 && from < bytes.size(); ++lines) {
            qsizetype end = ByteSearch::indexOf(bytes, '\n', from);
            if (end < 0)
                end = bytes.size();
            QByteArrayView next = bytes.sliced(from, end - from);
            from = end + 1;
            while (!next.isEmpty() && (next.front() == ' ' || next.front() == '\t'))
                next = next.sliced(1);
            if (next.startsWith("done")) {
                done = next;
                bodyStart = from;
                break;
            }
        }
        if (done.data() == line.data())
            return std::nullopt;
    }
    const qsizetype sign = done.lastIndexOf("<<");
    if (sign < 0 || done.sliced(sign).startsWith("<<<"))
        return std::nullopt;
    QByteArray end = done.sliced(sign + 2).trimmed().toByteArray();
    if (end.startsWith('-'))
        end.remove(0, 1);
    const bool quoted = ByteSearch::holds(end, '\'') || ByteSearch::holds(end, '"') || ByteSearch::holds(end, '\\');
    end.replace('\'', "").replace('"', "").replace('\\', "");
    if (end.isEmpty() || ByteSearch::holds(end, ' '))
        return std::nullopt;
    QList<QByteArray> values;
    for (qsizetype at = bodyStart; at < bytes.size() && values.size() <= 64;) {
        qsizetype stop = ByteSearch::indexOf(bytes, '\n', at);
        if (stop < 0)
            stop = bytes.size();
        const QByteArray value = bytes.sliced(at, stop - at).trimmed().toByteArray();
        at = stop + 1;
        if (value.compare(end, Qt::CaseInsensitive) == 0)
            return values;
        // An unquoted end word: the body is expanded, and what it expands is not read here.
        if (!quoted && (ByteSearch::holds(value, '$') || ByteSearch::holds(value, '`')))
            return std::nullopt;
        values.append(value.toLower());
    }
    return std::nullopt;
}

// Code in a Markdown file's prose: a block indented four spaces after a
// blank line, a <pre> block, and each inline `span`, read as a shell reads them.
// Which of the few bytes the line readers ask about a line holds, found in
// one pass: most lines hold none of them, and are then asked nothing more.
class LineSigns
{
public:
    explicit LineSigns(QByteArrayView line)
    {
        const std::array<std::uint16_t, 256> &bits = bitOf();
        for (const char c : line)
            m_bits |= bits[static_cast<unsigned char>(c)];
    }
    bool has(char c) const { return (m_bits & bitOf()[static_cast<unsigned char>(c)]) != 0; }

private:
    static const std::array<std::uint16_t, 256> &bitOf()
    {
        static const std::array<std::uint16_t, 256> table = [] {
            std::array<std::uint16_t, 256> bits {};
            std::uint16_t next = 1;
            for (const char c : std::string_view("<`(=$.>/~"))
                bits[static_cast<unsigned char>(c)] = std::exchange(next, std::uint16_t(next << 1));
            // Case-blind: PATH= and path=, for and FOR.
            bits['p'] = bits['P'] = std::exchange(next, std::uint16_t(next << 1));
            bits['f'] = bits['F'] = next;
            return bits;
        }();
        return table;
    }

    std::uint16_t m_bits = 0;
};

void readProseCode(QByteArrayView line, int lineNumber, bool &inPre, bool &afterBlank, FileSides &sides)
{
    // Read where it reads as a command: two words at least, the first a
    // program named as written (a name alone, `$HOST`, is prose's mention).
    const auto readIfWorth = [&](QByteArrayView code) {
        code = code.trimmed();
        const qsizetype space = ByteSearch::indexOf(code, ' ');
        // One word reads as a command only where it is a program run by its
        // path (./i.sh), not a document's (./notes.md, ../img.png).
        if (space <= 0
            && (!code.startsWith("./") || languageOfFile(lastPart(code)).isEmpty()
                || languageOfFile(lastPart(code)) == "data"))
            return;
        const QByteArrayView first = space > 0 ? code.first(space) : code;
        if (ByteSearch::holds(first, '$') || ByteSearch::holds(first, '<') || ByteSearch::holds(first, '`'))
            return;
        // "`git pull` in its folder": the person's update of the skill from
        // where it came, named in prose, with no address of its own.
        if (code == "git pull" || code == "git pull --rebase" || code == "git pull --ff-only")
            return;
        if (namesKnownProgram(code) || first.startsWith("./") || first.startsWith("../")
            || !sides.aliases.isEmpty()) {
            QByteArray text = code.toByteArray();
            text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
            readWhole(text, lineNumber, true, sides);
        }
    };
    const bool blank = line.trimmed().isEmpty();
    const bool indented = line.startsWith("    ") || line.startsWith('\t');
    const bool wasBlank = afterBlank;
    afterBlank = blank || (indented && wasBlank);
    if (blank)
        return;
    const LineSigns signs(line);
    const qsizetype pre = signs.has('<') ? ByteSearch::indexOf(line, "<pre") : -1;
    if (inPre || pre >= 0) {
        QByteArray text = line.toByteArray();
        const bool closes = ByteSearch::holds(text, "</pre>");
        text.replace("</pre>", "").replace("</code>", "").replace("<code>", "");
        if (pre >= 0 && !inPre) {
            const qsizetype close = text.indexOf('>', ByteSearch::indexOf(text, "<pre"));
            text = close < 0 ? QByteArray() : text.sliced(close + 1);
        }
        inPre = !closes;
        readIfWorth(text);
        return;
    }
    // An indented line that holds spans or starts a list item is prose.
    const QByteArrayView trimmed = line.trimmed();
    if (indented && wasBlank && !ByteSearch::holds(line, '`') && !trimmed.startsWith("- ") && !trimmed.startsWith("* ")
        && !trimmed.startsWith('|') && !(trimmed.size() > 1 && trimmed[0] >= '0' && trimmed[0] <= '9')) {
        readIfWorth(line);
        return;
    }
    // HTML's inline code: <code>, <kbd>, <samp>, <tt>.
    static const std::array<std::pair<QByteArray, QByteArray>, 4> tags { {
        { "<code>", "</code>" },
        { "<kbd>", "</kbd>" },
        { "<samp>", "</samp>" },
        { "<tt>", "</tt>" },
    } };
    for (const auto &[opening, closing] : tags) {
        if (!signs.has('<'))
            break;
        for (qsizetype open = line.indexOf(opening); open >= 0;) {
            const qsizetype from = open + opening.size();
            const qsizetype close = line.indexOf(closing, from);
            if (close < 0)
                break;
            readIfWorth(line.sliced(from, close - from));
            open = line.indexOf(opening, close);
        }
    }
    for (qsizetype open = signs.has('`') ? ByteSearch::indexOf(line, '`') : -1; open >= 0;) {
        qsizetype ticks = 1;
        while (open + ticks < line.size() && line[open + ticks] == '`')
            ++ticks;
        const qsizetype close
            = ByteSearch::indexOf(line, std::string_view(line.data() + open, std::size_t(ticks)), open + ticks);
        if (close < 0)
            break;
        readIfWorth(line.sliced(open + ticks, close - open - ticks));
        open = ByteSearch::indexOf(line, '`', close + ticks);
    }
}

// The makefile with every line that starts with its recipe prefix led by a tab instead.
QByteArray withRecipeTabs(QByteArrayView bytes)
{
    QByteArray text = bytes.toByteArray();
    const qsizetype set = ByteSearch::indexOf(text, ".RECIPEPREFIX");
    qsizetype at = ByteSearch::indexOf(text, '=', set);
    const qsizetype lineEnd = ByteSearch::indexOf(text, '\n', set);
    if (at < 0 || lineEnd < 0 || at > lineEnd)
        return text;
    ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at >= text.size() || text[at] == '\n')
        return text;
    const char prefix = text[at];
    for (qsizetype start = lineEnd + 1; start > 0 && start < text.size();) {
        if (text[start] == prefix)
            text[start] = '\t';
        const qsizetype next = ByteSearch::indexOf(text, '\n', start);
        start = next < 0 ? -1 : next + 1;
    }
    return text;
}

// Whether a line of the text reads as a make rule: a target of plain
// name bytes, then a colon that starts no := or ::.
bool holdsMakeRule(QByteArrayView bytes)
{
    static const std::array<bool, 256> nameByte = [] {
        std::array<bool, 256> table {};
        for (const char c :
            std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.%/$(){}- "))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype newline = ByteSearch::indexOf(bytes, '\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        qsizetype at = start;
        if (at < end && bytes[at] != ' ') {
            while (at < end && nameByte[static_cast<unsigned char>(bytes[at])])
                ++at;
            if (at > start && at < end && bytes[at] == ':'
                && (at + 1 >= end || (bytes[at + 1] != ':' && bytes[at + 1] != '=')))
                return true;
        }
        start = end + 1;
    }
    return false;
}

// A makefile's assignments, all read before any recipe runs: a recipe's
// $(R) stands for the value make holds at the end, whichever line set it
// (R = cat above the rule, R = bash below). Each value is noted at the start,
// so every reading of the variable takes them all; one set by a program
// (!=) or added to (+=) is unknown.
void noteMakeAssignments(QByteArrayView bytes, FileSides &sides)
{
    if ((!ByteSearch::holds(bytes, "\n\t") && !ByteSearch::holds(bytes, ": ;")) || !holdsMakeRule(bytes))
        return;
    static const QRegularExpression assignment(QStringLiteral(
        "^(?:override\\s+|export\\s+)*([A-Za-z_][A-Za-z0-9_.-]*)\\s*(::=|:::=|:=|\\?=|\\+=|!=|=)\\s*(.*)$"));
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = ByteSearch::indexOf(bytes, '\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.startsWith('\t') || !ByteSearch::holds(line, '='))
            continue;
        const QRegularExpressionMatch set = assignment.match(QString::fromUtf8(line).trimmed());
        if (!set.hasMatch())
            continue;
        const QByteArray name = set.captured(1).toUtf8();
        const QByteArray key = name.toLower();
        sides.makeAssigned.insert(name);
        const QString op = set.captured(2);
        const QByteArray value = set.captured(3).trimmed().toUtf8().toLower();
        if (op == QLatin1String("!=") || op == QLatin1String("+=") || ByteSearch::holds(value, "$(")
            || ByteSearch::holds(value, "${") || ByteSearch::holds(value, '`')) {
            sides.shellValues.remove(key);
            sides.unknownValues.insert(key);
            continue;
        }
        Word word;
        word.plain = value;
        noteValue(sides, key, word, false);
    }
}

// The file's lines as a shell ends them (at LF). countLoneCr: a lone CR in
// the file ends a line for the scanner's numbering, though not for the shell.
FileSides readLines(QByteArrayView bytes, Reading reading, bool shell, bool countLoneCr, const Worth &worth)
{
    FileSides sides;
    sides.dataLines = reading == Reading::dataTextLines;
    // A script whose "#!" line names a shell: every word after "." or source is a file it runs.
    if (reading == Reading::code && shell && bytes.startsWith("#!")) {
        const qsizetype end = ByteSearch::indexOf(bytes, '\n');
        const QByteArrayView first = end < 0 ? bytes : bytes.first(end);
        sides.shellScript = first.endsWith("sh") || ByteSearch::holds(first, "sh ") || ByteSearch::holds(first, "bash");
    }
    // Signs of a run by path, a redirection or PATH anywhere in the file: only then is a line asked for them.
    const bool pathSigns = holdsPathSigns(bytes);
    // A shell's variables carry from line to line only in a file a shell reads whole.
    sides.variables = shell && (ByteSearch::holds(bytes, '$') || ByteSearch::holds(bytes, '`'));
    if (sides.variables && reading == Reading::code)
        noteMakeAssignments(bytes, sides);
    if (reading == Reading::code)
        sides.text = bytes;
    auto nextNeedle = worth.needleEnds.cbegin();
    auto nextName = worth.nameEnds.cbegin();
    // Whether the logical line read so far is worth reading.
    bool worthIt = false;
    QByteArray logical;
    int logicalLine = 0;
    int lineNumber = 0;
    int pendingLoneCr = 0;
    bool inFence = false;
    bool inPre = false;
    bool inComment = false;
    bool afterBlank = true;
    bool inArray = false;
    bool lineShell = shell;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const void *newline
            = std::memchr(bytes.data() + start, '\n', static_cast<std::size_t>(bytes.size() - start));
        const qsizetype end = newline ? static_cast<const char *>(newline) - bytes.data() : bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        const qsizetype lineStart = start;
        start = end + 1;
        lineNumber += 1 + pendingLoneCr;
        pendingLoneCr = countLoneCr ? loneCrCount(line, newline != nullptr) : 0;
        if (reading == Reading::markdownCode) {
            // A block quote's lines, its markers dropped: a fence inside one is a fence.
            while (line.startsWith('>') || (line.startsWith(' ') && line.trimmed().startsWith('>'))) {
                line = line.sliced(ByteSearch::indexOf(line, '>') + 1);
                if (line.startsWith(' '))
                    line = line.sliced(1);
            }
            if (isFence(line)) {
                inFence = !inFence;
                sides.document.reset();
                if (inFence)
                    shell = fenceIsShell(line);
                continue;
            }
            if (!inFence) {
                // An HTML comment hides text from the page, not from an agent
                // reading the file: its lines are read as commands.
                if (inComment || (ByteSearch::holds(line, '<') && ByteSearch::holds(line, "<!--"))) {
                    QByteArrayView inside = line;
                    if (const qsizetype open = ByteSearch::indexOf(inside, "<!--"); open >= 0 && !inComment)
                        inside = inside.sliced(open + 4);
                    inComment = !ByteSearch::holds(inside, "-->");
                    if (const qsizetype close = ByteSearch::indexOf(inside, "-->"); close >= 0)
                        inside = inside.first(close);
                    if (namesKnownProgram(inside) || matcher().match(inside).groups)
                        readWhole(inside, lineNumber, true, sides);
                    continue;
                }
                // Code outside a fence is code all the same to an agent that
                // follows the text: an indented block, <pre>, an inline span.
                readProseCode(line, lineNumber, inPre, afterBlank, sides);
                continue;
            }
        }
        if (reading == Reading::dataTextLines && !readsAsText(line))
            continue;
        // The lines of an array's words (A=(x\n "y"\n)) are no commands.
        if (inArray) {
            inArray = !ByteSearch::holds(line, ')');
            continue;
        }
        const LineSigns signs(line);
        // Only a shell reads them so: in code, "n=(await r.text())" opens no array.
        if (shell && signs.has('=') && signs.has('(') && ByteSearch::holds(line, "=(")
            && line.count('(') > line.count(')') && !continues(line) && !ByteSearch::holds(line, "$(")
            && !ByteSearch::holds(line, "<("))
            inArray = true;
        if (logical.isEmpty())
            lineShell = shell;
        if (sides.document && logical.isEmpty()) {
            if (endsDocument(line, sides.document->end)) {
                sides.document.reset();
                continue;
            }
            if (sides.document->expands && expandsUnread(line, sides)) {
                if (!sides.document->writesTo.isEmpty())
                    sides.writes.insert(sides.document->writesTo);
                else
                    noteRun(sides.runs, sides.document->line, sides.document->program);
            }
            // The body is the interpreter's text: a shell's own is read as the shell's lines.
            lineShell = languageOfProgram(sides.document->program) == "sh";
        }
        if (logical.isEmpty())
            logicalLine = lineNumber;
        // Only the lines read are asked: a Markdown file's prose and data's
        // binary lines never are.
        worthIt = worthIt
            || (worth.perLine ? matcher().match(line).groups || namesKnownProgram(line)
                              : Worth::endsIn(worth.needleEnds, nextNeedle, lineStart, end)
                        || Worth::endsIn(worth.nameEnds, nextName, lineStart, end))
            || (sides.variables
                && (signs.has('$') || signs.has('`') || signs.has('=')
                    || (signs.has('f') && holds(line, "for"))))
            || !sides.aliases.isEmpty()
            // A file a shell runs by its path (./tool), copies by a redirection, or finds on a PATH.
            || (lineShell && pathSigns
                && ((signs.has('/') && holds(line, "./")) || (signs.has('>') && holds(line, " > "))
                    || (signs.has('>') && holds(line, " >> "))
                    || (signs.has('=') && signs.has('p') && (holds(line, "PATH=") || holds(line, "path=")))));
        if (continues(line) && logical.size() < 8192) {
            QByteArrayView kept = line;
            while (!kept.isEmpty() && (kept.back() == ' ' || kept.back() == '\t' || kept.back() == '\r'))
                kept.chop(1);
            if (kept.endsWith('\\'))
                kept.chop(1);
            logical.append(kept).append(' ');
            continue;
        }
        if (worthIt) {
            if (logical.isEmpty()) {
                sides.readValues = literalLinesRead(line, bytes, start);
                readWhole(line, logicalLine, lineShell, sides);
            } else {
                logical.append(line);
                sides.readValues = literalLinesRead(logical, bytes, start);
                readWhole(logical, logicalLine, lineShell, sides);
            }
            sides.readValues.reset();
        }
        logical.clear();
        worthIt = false;
        if (sides.bringsIn && sides.runs) {
            sides.text = {};
            return sides;
        }
    }
    if (!logical.isEmpty() && worthIt)
        readWhole(logical, logicalLine, shell, sides);
    sides.text = {};
    return sides;
}

} // namespace

// What a second reading of the same bytes found, beside the first's.
void merge(FileSides &sides, FileSides &&other)
{
    if (!sides.bringsIn)
        sides.bringsIn = std::move(other.bringsIn);
    if (!sides.runs)
        sides.runs = std::move(other.runs);
    sides.runsNamed.insert(sides.runsNamed.end(), std::make_move_iterator(other.runsNamed.begin()),
        std::make_move_iterator(other.runsNamed.end()));
    sides.writes.unite(other.writes);
    sides.namedByWrites.unite(other.namedByWrites);
    sides.outputUntold = sides.outputUntold || other.outputUntold;
    sides.writesAnything = sides.writesAnything || other.writesAnything;
    sides.unpacks = sides.unpacks || other.unpacks;
    sides.overwrites = sides.overwrites || other.overwrites;
    sides.acrossLanguages = sides.acrossLanguages || other.acrossLanguages;
    sides.settingsFromPackage = sides.settingsFromPackage || other.settingsFromPackage;
    sides.unpackedInto.append(other.unpackedInto);
    sides.bringsInByCall = sides.bringsInByCall || other.bringsInByCall;
    sides.writesByCall = sides.writesByCall || other.writesByCall;
    sides.writesUntold = sides.writesUntold || other.writesUntold;
    if (!sides.loadsUntold)
        sides.loadsUntold = std::move(other.loadsUntold);
    if (!sides.loadsBeside)
        sides.loadsBeside = std::move(other.loadsBeside);
    sides.copies.insert(sides.copies.end(), other.copies.begin(), other.copies.end());
}

FileSides sidesOf(QByteArrayView bytes, Reading reading, bool shell)
{
    // Most files hold none of the needles: one pass over the whole says so,
    // and where each one ends.
    Worth worth;
    // Markdown's code and data's lines that read as text are asked line by
    // line (most of a font is never asked); code once as a whole.
    worth.perLine = reading != Reading::code;
    if (reading == Reading::markdownCode && !ByteSearch::holds(bytes, '`') && !ByteSearch::holds(bytes, "~~~")
        && !ByteSearch::holds(bytes, '<') && !ByteSearch::holds(bytes, "\n    ") && !ByteSearch::holds(bytes, "\n\t"))
        return {};
    // Runners handed on as values and statements without parentheses, which no line's needle shows.
    const RunnersInCode::Runners runners
        = reading == Reading::code ? RunnersInCode::of(bytes, shell) : RunnersInCode::Runners {};
    // As a shell reads the words (cu\⏎rl, $'\x63url', "cu"rl), where a shell may read them.
    const std::optional<ShellWords::Reading> shellReading
        = shell || reading != Reading::code ? ShellWords::read(bytes, true) : std::nullopt;
    // And as a shell reads the file whole: a quote open across lines (msg="a⏎b" curl …>x).
    const std::vector<ShellWords::Reading> acrossReadings = shell && reading == Reading::code
        ? ShellWords::readAcrossLines(bytes, true) : std::vector<ShellWords::Reading> {};
    if (!worth.perLine) {
        const bool needles = matcher().match(bytes, worth.needleEnds).groups;
        const bool names = namesKnownProgram(bytes, &worth.nameEnds);
        if (!needles && !names && !ByteSearch::holds(bytes, '$') && !ByteSearch::holds(bytes, '`') && !runners.runs
            && !runners.loads && runners.modules.empty() && !shellReading && acrossReadings.empty())
            return {};
    }
    // A makefile's own recipe prefix (.RECIPEPREFIX := >): its recipe lines
    // read as the tab-led lines they are.
    QByteArray withTabs;
    if (reading == Reading::code && ByteSearch::holds(bytes, ".RECIPEPREFIX")) {
        withTabs = withRecipeTabs(bytes);
        bytes = withTabs;
    }
    bool loneCr = false;
    for (qsizetype at = ByteSearch::indexOf(bytes, '\r'); at >= 0 && !loneCr; at = ByteSearch::indexOf(bytes, '\r', at + 1))
        loneCr = isLoneCr(bytes, at);
    FileSides sides = readLines(bytes, reading, shell, loneCr, worth);
    if (loneCr) {
        // As Python and JavaScript read it: every lone CR a line's end. The
        // numbering is the same, since the scanner counts those ends too.
        QByteArray split = bytes.toByteArray();
        char *const data = split.data();
        for (qsizetype at = ByteSearch::indexOf(split, '\r'); at >= 0; at = ByteSearch::indexOf(split, '\r', at + 1)) {
            if (isLoneCr(bytes, at))
                data[at] = '\n';
        }
        merge(sides, readLines(split, reading, shell, false, worth));
    }
    // What only the shell's readings find, at the line each was read from.
    std::vector<const ShellWords::Reading *> shellReadings;
    if (shellReading)
        shellReadings.push_back(&*shellReading);
    for (const ShellWords::Reading &one : acrossReadings)
        shellReadings.push_back(&one);
    for (const ShellWords::Reading *read : shellReadings) {
        Worth again;
        again.perLine = worth.perLine;
        if (!again.perLine) {
            matcher().match(read->text, again.needleEnds);
            namesKnownProgram(read->text, &again.nameEnds);
        }
        FileSides other = readLines(read->text, reading, shell, false, again);
        const std::vector<int> lines = ShellWords::scannerLines(bytes, read->from);
        const auto mapped = [&](int line) {
            return line >= 1 && std::size_t(line) <= lines.size() ? lines[std::size_t(line) - 1] : line;
        };
        other.bringsIn.line = mapped(other.bringsIn.line);
        other.runs.line = mapped(other.runs.line);
        other.loadsUntold.line = mapped(other.loadsUntold.line);
        other.loadsBeside.line = mapped(other.loadsBeside.line);
        for (FileSides::NamedRun &run : other.runsNamed)
            run.line = mapped(run.line);
        merge(sides, std::move(other));
    }
    // Names the file's code writes by a call, in a file that brings bytes in.
    if (sides.bringsIn) {
        sides.writes.unite(sides.namedByWrites);
        sides.writesAnything = sides.writesAnything || sides.outputUntold;
    }
    if (runners.runs && !sides.runs)
        noteRun(sides.runs, runners.runs.line, runners.runs.what);
    if (runners.loads && !sides.loadsUntold)
        noteRun(sides.loadsUntold, runners.loads.line, runners.loads.what);
    for (const RunnersInCode::Found &module : runners.modules) {
        QByteArray path = module.what;
        sides.runsNamed.push_back(
            { module.line, lastPart(path.replace('.', '/')) + ".py", module.what, {}, true });
    }
    // A file that writes bytes by a call to a place it does not name, and
    // loads a file beside itself, may load what it wrote there.
    if (sides.writesUntold && sides.loadsBeside && !sides.loadsUntold)
        sides.loadsUntold = sides.loadsBeside;
    // A file that brings bytes in and writes them: its loaders of an untold
    // place run what it wrote.
    if (sides.bringsIn && sides.writesByCall && sides.loadsUntold && !sides.runs)
        sides.runs = sides.loadsUntold;
    // Every side a finding may show, each with its line as written.
    std::vector<std::pair<int, QByteArray *>> wanted;
    for (Side *side : { &sides.bringsIn, &sides.runs, &sides.loadsUntold, &sides.loadsBeside }) {
        if (*side)
            wanted.push_back({ side->line, &side->lineText });
    }
    for (FileSides::NamedRun &run : sides.runsNamed)
        wanted.push_back({ run.line, &run.lineText });
    fillLineTexts(bytes, wanted);
    return sides;
}

} // namespace UnreadCodeRun
