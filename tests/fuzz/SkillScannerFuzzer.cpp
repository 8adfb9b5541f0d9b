// libFuzzer target: one file of a downloaded skill package, its name and its
// bytes both from the input (the name is the first line, cut at 200 bytes),
// written to a real folder and scanned. The scan must neither crash nor throw,
// and every finding must point at that file with sane fields: on a line that
// exists once the (decoded) text is split at LF, CR LF and lone CR, with that
// line's own text as snippet; a file left unscanned is reported exactly when
// a shell or an agent would run or follow it.
#include "Core/NativeFileNames.h"
#include "Core/PackageFileReader.h"
#include "Skills/PackageFileText.h"
#include "Skills/SkillSecurityScanner.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray safeName(QByteArray name)
{
    name.replace('/', '_');
    name.replace('\0', '_');
    if (name.isEmpty() || name == "." || name == "..")
        name.prepend("f");
    return name.left(200);
}

// The lines as an interpreter ends them, written out independently of the scanner.
QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines { QByteArray() };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' || text[i] == '\r')
            lines.append(QByteArray());
        else
            lines.last() += text[i];
    }
    return lines;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(
        bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    static const QByteArray package = QFile::encodeName(folder.path()) + "/pkg";
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray name = safeName(newline < 0 ? QByteArray("SKILL.md") : input.left(newline));
    const QByteArray bytes = newline < 0 ? input : input.mid(newline + 1);

    ::mkdir(package.constData(), 0700);
    const QByteArray path = package + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        __builtin_trap();
    ::close(fd);

    const SkillSecurityReport report = SkillSecurityScanner::scan(QFile::decodeName(package));
    // By its bytes: QDir could not remove a name that is not UTF-8.
    ::unlink(path.constData());
    if (report.scannedFileCount != 1)
        __builtin_trap(); // the one file was missed
    const QString shown = NativeFileNames::display(name);
    const bool skipped = report.skippedBinaryFileCount + report.skippedLargeFileCount > 0;
    const QByteArray text = PackageFileText::fromMarkedUnicode(bytes).value_or(bytes);
    const QList<QByteArray> lines = splitLines(text);
    const bool ascii = isAscii(text);
    bool nameFinding = false;
    int unscannedFindings = 0;
    for (const SecurityFinding &finding : report.findings) {
        if (finding.filePath != shown || (finding.line && *finding.line < 1))
            __builtin_trap();
        nameFinding = nameFinding || finding.reason == QLatin1String("File name is not valid UTF-8");
        if (finding.reason.startsWith(QLatin1String("This file could not be scanned: ")))
            ++unscannedFindings;
        if (!finding.line)
            continue;
        if (skipped || *finding.line > lines.size())
            __builtin_trap(); // a line finding from an unscanned file, or past the last line
        if (finding.snippet.contains(QLatin1Char('\r')) || finding.snippet.contains(QLatin1Char('\n')))
            __builtin_trap(); // a line end left inside a line
        const qsizetype length = finding.category == QLatin1String("minified-or-obfuscated") ? 220 : 240;
        if (ascii && finding.snippet != QString::fromLatin1(lines[*finding.line - 1].left(length)))
            __builtin_trap(); // the snippet is not its line
    }
    const bool runnable = PackageFileText::isRunnable(
        shown, QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes)), false);
    if (unscannedFindings != (skipped && runnable ? 1 : 0))
        __builtin_trap(); // an unscanned script went unreported, or data was reported
    if (nameFinding == NativeFileNames::isUtf8(name))
        __builtin_trap(); // a name that is not UTF-8 went unreported
    // The display maps back to the name (a literal "\\x.." in a name is the one ambiguity).
    if (!name.contains('\\') && NativeFileNames::fromDisplay(shown) != name)
        __builtin_trap();
    return 0;
}
