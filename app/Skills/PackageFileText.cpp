#include "Skills/PackageFileText.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>

namespace PackageFileText {
namespace {

QByteArray decoded(QByteArrayView bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return QString(decoder.decode(bytes)).toUtf8();
}

// Whether every unit after the mark is a Unicode scalar value in UTF-32LE.
bool isUtf32LE(QByteArrayView bytes)
{
    if (bytes.size() % 4 != 0)
        return false;
    for (qsizetype i = 4; i < bytes.size(); i += 4) {
        const auto byte = [&](qsizetype k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k]));
        };
        const std::uint32_t unit = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
    }
    return true;
}

// Extensions of files a shell, an interpreter or an agent takes as
// instructions, lower case.
constexpr std::array runnableExtensions { "sh", "bash", "zsh", "ksh", "dash", "fish", "py", "pyw", "js",
    "mjs", "cjs", "ts", "mts", "cts", "rb", "pl", "php", "ps1", "psm1", "bat", "cmd", "lua", "md", "markdown",
    "mdx", "mkd" };
// PowerShell's own files, which it decodes by their byte-order mark.
constexpr std::array powerShellExtensions { "ps1", "psm1", "psd1" };
// Whole names that make and container builds run.
constexpr std::array runnableNames { "makefile", "gnumakefile", "dockerfile", "containerfile" };

// Extensions of compiled code that python, node, the JVM or the dynamic
// loader loads (a sourceless helper.pyc beside a script is imported).
constexpr std::array compiledExtensions { "pyc", "pyo", "so", "node", "wasm", "class", "jar" };

// Whether the lower-case name ends in "." and one of the extensions.
template <std::size_t Count>
bool hasExtension(const QString &lowerName, const std::array<const char *, Count> &extensions)
{
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(lowerName).sliced(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(),
        [&](const char *known) { return extension == QLatin1String(known); });
}

} // namespace

std::optional<QByteArray> fromMarkedUnicode(QByteArrayView bytes)
{
    // The UTF-32 marks first: the little-endian one begins like UTF-16's.
    // A UTF-16 file that opens with U+0000 looks the same; it is read as
    // UTF-16 when it does not decode cleanly as UTF-32.
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) && isUtf32LE(bytes))
        return decoded(bytes, QStringDecoder::Utf32LE);
    if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return decoded(bytes, QStringDecoder::Utf32BE);
    if (bytes.startsWith("\xFF\xFE"))
        return decoded(bytes, QStringDecoder::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decoded(bytes, QStringDecoder::Utf16BE);
    return std::nullopt;
}

bool isRunnable(const QString &name, QByteArrayView head, bool executable)
{
    if (executable)
        return true;
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    if (head.startsWith("#!"))
        return true;
    const QString lower = name.toLower();
    for (const char *whole : runnableNames) {
        if (lower == QLatin1String(whole))
            return true;
    }
    return hasExtension(lower, runnableExtensions);
}

bool isCompiledCode(const QString &name, QByteArrayView head)
{
    const QString lower = name.toLower();
    if (hasExtension(lower, compiledExtensions))
        return true;
    if (head.startsWith("\x7F"
                        "ELF")
        || head.startsWith(QByteArrayView("\0asm", 4)) || head.startsWith("\xCA\xFE\xBA\xBE"))
        return true;
    if (head.startsWith("PK\x03\x04") && lower.endsWith(QLatin1String(".jar")))
        return true;
    // Python's bytecode opens with its version's magic number, little-endian,
    // then CR LF: 3000-3999 for Python 3, 50000 and up for Python 2.
    if (head.size() >= 4 && head[2] == '\r' && head[3] == '\n') {
        const unsigned magic = static_cast<unsigned char>(head[0])
            | static_cast<unsigned>(static_cast<unsigned char>(head[1])) << 8;
        return (magic >= 3000 && magic < 4000) || (magic >= 50000 && magic < 63000);
    }
    return false;
}

bool isDataFormat(QByteArrayView head)
{
    const auto at = [&](qsizetype offset, QByteArrayView magic) {
        return head.size() >= offset + magic.size() && head.sliced(offset, magic.size()) == magic;
    };
    // Images.
    if (head.startsWith("\x89PNG\r\n\x1A\n") || head.startsWith("\xFF\xD8\xFF") || head.startsWith("GIF87a")
        || head.startsWith("GIF89a") || (head.startsWith("RIFF") && at(8, "WEBP"))
        || head.startsWith(QByteArrayView("\0\0\1\0", 4)) || head.startsWith(QByteArrayView("\0\0\2\0", 4))
        || (head.startsWith("BM") && at(6, QByteArrayView("\0\0\0\0", 4)))
        || head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return true;
    // PDF and fonts.
    if (head.startsWith("%PDF-") || head.startsWith("wOFF") || head.startsWith("wOF2")
        || head.startsWith(QByteArrayView("\0\1\0\0", 4)) || head.startsWith(QByteArrayView("true\0", 5))
        || head.startsWith(QByteArrayView("OTTO\0", 5)) || head.startsWith(QByteArrayView("ttcf\0", 5)))
        return true;
    // Audio and video: RIFF (WAVE, AVI), ISO media (MP4, MOV, M4A, HEIF, AVIF),
    // Matroska and WebM, Ogg, FLAC, MP3, AIFF, MIDI, MPEG program streams.
    return (head.startsWith("RIFF") && (at(8, "WAVE") || at(8, "AVI "))) || at(4, "ftyp")
        || head.startsWith("\x1A\x45\xDF\xA3") || head.startsWith(QByteArrayView("OggS\0", 5))
        || head.startsWith("fLaC")
        || (head.startsWith("ID3") && head.size() > 3 && head[3] >= 2 && head[3] <= 4)
        || head.startsWith("\xFF\xFB") || head.startsWith("\xFF\xF3") || head.startsWith("\xFF\xF2")
        || (head.startsWith("FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        || head.startsWith(QByteArrayView("MThd\0\0\0\x06", 8))
        || head.startsWith(QByteArrayView("\0\0\1\xBA", 4));
}

bool isInterpreterName(QStringView name)
{
    static const QStringList programs { "python", "pythonw", "pypy", "pypy3", "node", "nodejs", "deno", "bun",
        "env", "sh", "bash", "dash", "zsh", "ksh", "mksh", "csh", "tcsh", "fish", "ash", "busybox", "perl",
        "ruby", "php", "lua", "tclsh", "osascript", "pwsh", "ts-node", "tsx", "npx", "uv", "uvx" };
    const QString lower = name.toString().toLower();
    if (programs.contains(lower))
        return true;
    // python3, python3.11, pypy3.10.
    QStringView unversioned(lower);
    while (!unversioned.isEmpty() && (unversioned.back().isDigit() || unversioned.back() == QLatin1Char('.')))
        unversioned.chop(1);
    return unversioned.size() < lower.size() && programs.contains(unversioned.toString());
}

bool isDecodedByItsMark(const QString &name, bool executable)
{
    return !executable && hasExtension(name.toLower(), powerShellExtensions);
}

} // namespace PackageFileText
