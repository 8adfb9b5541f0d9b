// libFuzzer target: one file of a downloaded skill package, its name and its
// bytes both from the input (the name is the first line, cut at 200 bytes),
// written to a real folder and scanned. The scan must neither crash nor throw,
// and every finding must point at that file with sane fields: on a line that
// exists once the (decoded) text is split at LF, CR LF and lone CR, with that
// line's own text as snippet; a file left unscanned is reported exactly when
// its first bytes name no data format, or a shell or an agent would run or
// follow it (a zero byte anywhere in its raw bytes), or it declares an
// encoding its interpreter reads otherwise. A line is
// reported as commented-out code exactly when the readers of the file's
// languages, fed every line from the first, all say comment and none was lost
// before it; never in a shell script. A comment is reported live only
// where the file feeds text to an interpreter or a shell's reading joins it
// with live code.
#include "Core/NativeFileNames.h"
#include "Core/PackageFileReader.h"
#include "Skills/CommentLanguages.h"
#include "Skills/CommentLineDetector.h"
#include "Skills/CrossLanguageRun.h"
#include "Skills/InterpreterLine.h"
#include "Skills/PackageArchive.h"
#include "Skills/PackageFileText.h"
#include "Skills/ShellWords.h"
#include "Skills/SkillSecurityScanner.h"
#include "Skills/SourceEncodingDeclaration.h"
#include "Skills/UnreadCodeRun.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray safeName(QByteArray name)
{
    name.replace('/', '_');
    name.replace('\0', '_');
    if (name.isEmpty() || name == "." || name == "..")
        name.prepend("f");
    return name.left(200);
}

// The lines as an interpreter ends them, written out independently of the
// scanner, with how each ended.
QList<QByteArray> splitLines(const QByteArray &text, std::vector<SourceLineEnd> *ends = nullptr)
{
    QList<QByteArray> lines { QByteArray() };
    std::vector<SourceLineEnd> found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            found.push_back(SourceLineEnd::crLf);
            lines.append(QByteArray());
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            found.push_back(text[i] == '\n' ? SourceLineEnd::lf : SourceLineEnd::loneCr);
            lines.append(QByteArray());
        } else {
            lines.last() += text[i];
        }
    }
    found.push_back(SourceLineEnd::lf);
    if (ends)
        *ends = std::move(found);
    return lines;
}

// Per line (from 0), whether every reader of the file's languages says
// comment with none lost at or before it; the readers are fed each line.
std::vector<bool> commentLines(const QString &name, const QByteArray &text, const QList<QByteArray> &lines,
    const std::vector<SourceLineEnd> &ends)
{
    std::vector<std::unique_ptr<CommentReader>> readers = CommentLanguages::readersOfFile(name, text, false);
    std::vector<bool> comments(static_cast<std::size_t>(lines.size()), false);
    if (readers.empty())
        return comments;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool comment = true;
        for (const auto &reader : readers) {
            const LineReading reading = reader->read(lines[i], ends[static_cast<std::size_t>(i)]);
            if (reading == LineReading::lost)
                return comments;
            comment = comment && reading == LineReading::comment;
        }
        comments[static_cast<std::size_t>(i)] = comment;
    }
    return comments;
}

// The rules that report a line milder when it is a comment: the live
// category, and the commented one.
const std::pair<QLatin1String, QLatin1String> lowered[] = {
    { QLatin1String("process-execution"), QLatin1String("commented-dangerous-code") },
    { QLatin1String("network-access"), QLatin1String("commented-network-code") },
    { QLatin1String("filesystem-write"), QLatin1String("commented-filesystem-code") },
};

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
    const QString shown = NativeFileNames::display(name);
    // An archive's members are files of the package too, named "<archive>!/<member>".
    if (PackageArchive::startsAsArchive(bytes) || PackageArchive::endsAsZip(bytes)) {
        for (const SecurityFinding &finding : report.findings) {
            if (finding.filePath != shown && !finding.filePath.startsWith(shown + QLatin1String("!/")))
                __builtin_trap();
        }
        if (report.scannedFileCount < 1)
            __builtin_trap();
        return 0;
    }
    if (report.scannedFileCount != 1)
        __builtin_trap(); // the one file was missed
    const bool skipped = report.skippedBinaryFileCount + report.skippedLargeFileCount > 0;
    const bool runnable = PackageFileText::isRunnable(
        shown, QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes)), false);
    // A script's raw bytes count; only PowerShell's and data's are decoded by their mark.
    const bool decodable = !runnable || PackageFileText::isDecodedByItsMark(shown, false);
    const QByteArray marked = decodable ? PackageFileText::fromMarkedUnicode(bytes).value_or(bytes) : bytes;
    // A zero byte anywhere in a script, or one near the start of data, leaves the file unread.
    const bool binary = PackageFileReader::looksBinary(marked) || (runnable && marked.contains('\0'));
    // Compiled code is left unread whatever its bytes.
    const bool compiled = PackageFileText::isCompiledCode(
        shown, QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes)));
    if (skipped != (binary || compiled))
        __builtin_trap();
    const SourceEncodingDeclaration declared = SourceEncodingDeclaration::ofFile(shown, marked);
    const bool undecodable
        = !binary && !compiled && declared.decoding == SourceEncodingDeclaration::Decoding::unsupported;
    const QByteArray text = binary || compiled || undecodable ? marked : declared.utf8Text(marked);
    std::vector<SourceLineEnd> ends;
    const QList<QByteArray> lines = splitLines(text, &ends);
    const bool ascii = isAscii(text);
    const std::vector<bool> comments = commentLines(shown, text, lines, ends);
    const QString lowerName = shown.toLower();
    const std::optional<InterpreterLine> interpreter = InterpreterLine::read(lines.first());
    const bool shellScript = lowerName.endsWith(QLatin1String(".sh"))
        || lowerName.endsWith(QLatin1String(".bash")) || (interpreter && interpreter->program.endsWith("sh"));
    // The scanner's own detector, read to the end: nothing lowered from its first lost line on.
    std::vector<SourceLine> sourceLines;
    for (qsizetype i = 0; i < lines.size(); ++i)
        sourceLines.push_back({ lines[i], ends[static_cast<std::size_t>(i)] });
    CommentLineDetector detector(shown, text, sourceLines);
    detector.isCommentLine(sourceLines.size() - 1);
    const std::optional<std::size_t> lost = detector.firstLostLine();
    // A package of one file named like an interpreter, or a program of both
    // Python and JavaScript, lowers nothing.
    const CommentLanguageSet bothLoaders
        = languageBit(CommentLanguage::python) | languageBit(CommentLanguage::javascript);
    // So does one that runs a file across languages or feeds text to an
    // interpreter (a pipe into a shell, text handed to python -c). Whether
    // the file is read as a shell's decides some of those: a line may be
    // lowered only where neither reading feeds one, and is live where either does.
    const bool markdown = lowerName.endsWith(QLatin1String(".md"))
        || lowerName.endsWith(QLatin1String(".markdown")) || lowerName.endsWith(QLatin1String(".mdx"));
    const bool feedsAsCode
        = !markdown && UnreadCodeRun::sidesOf(text, UnreadCodeRun::Reading::code, false).acrossLanguages;
    const bool feedsAsShell
        = !markdown && UnreadCodeRun::sidesOf(text, UnreadCodeRun::Reading::code, true).acrossLanguages;
    const bool feedsByEither = feedsAsCode || feedsAsShell;
    const bool feedsByBoth = feedsAsCode && feedsAsShell;
    const bool lowersNothing = PackageFileText::isInterpreterName(shown)
        || (CommentLanguages::loaderLanguagesOf(shown, lines.first()) & bothLoaders) == bothLoaders
        || CrossLanguageRun::runsAcrossLanguages(
            text, [&](QByteArrayView file) { return QString::fromUtf8(file) == shown; });
    // A shell reads past a line end its readers keep (a quote open across
    // lines, a lone CR): a line it joins with one that is no comment is read
    // as live code, and its finding stands on the first line joined.
    std::set<std::size_t> joinedWithCode;
    std::vector<ShellWords::Reading> shellReadings = ShellWords::readAcrossLines(text, false);
    if (std::optional<ShellWords::Reading> joined = ShellWords::read(text, false))
        shellReadings.push_back(std::move(*joined));
    for (const ShellWords::Reading &reading : shellReadings) {
        std::vector<qsizetype> lastBytes;
        for (std::size_t k = 0; k < reading.to.size(); ++k)
            lastBytes.push_back(std::max(reading.from[k], reading.to[k] - 1));
        const std::vector<int> first = ShellWords::scannerLines(text, reading.from);
        const std::vector<int> last = ShellWords::scannerLines(text, lastBytes);
        for (std::size_t k = 0; k < first.size(); ++k) {
            for (int line = first[k] + 1; line <= last[k] && line <= int(comments.size()); ++line) {
                if (!comments[std::size_t(line - 1)])
                    joinedWithCode.insert(std::size_t(first[k] - 1));
            }
        }
    }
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
        // Data and compiled files are searched too (nothing lowers in them).
        if (undecodable || *finding.line > lines.size())
            __builtin_trap(); // a line finding from an unscanned file, or past the last line
        const std::size_t index = static_cast<std::size_t>(*finding.line - 1);
        for (const auto &[live, commented] : lowered) {
            if (finding.category == commented
                && (!comments[index] || (lost && index >= *lost) || shellScript || lowersNothing
                    || feedsByBoth))
                __builtin_trap(); // lowered, but not a comment to every reader, after one was lost, or in
                                  // shell
            if (finding.category == live && comments[index] && !lowersNothing && !feedsByEither
                && !joinedWithCode.contains(index))
                __builtin_trap(); // a comment to every reader, reported as live code
        }
        if (finding.snippet.contains(QLatin1Char('\r')) || finding.snippet.contains(QLatin1Char('\n')))
            __builtin_trap(); // a line end left inside a line
        const qsizetype length = finding.category == QLatin1String("minified-or-obfuscated") ? 220 : 240;
        if (ascii && finding.snippet != QString::fromLatin1(lines[*finding.line - 1].left(length)))
            __builtin_trap(); // the snippet is not its line
    }
    // Only a file whose first bytes name a data format nothing runs is left unread without a word.
    const bool dataFormat = !runnable
        && PackageFileText::isDataFormat(
            QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes)));
    const int unscannedExpected = (skipped && !dataFormat) || undecodable || compiled ? 1 : 0;
    // What bsdtar also takes the bytes for (a damaged lzma stream, a format
    // not read here, a decoded stream's own unreadable bytes) adds its notices.
    PackageArchive::Budget budget;
    const PackageArchive::OtherReading other
        = PackageArchive::otherReading(bytes, PackageArchive::readingsOf(bytes), budget);
    const bool otherNotices = other.problem || other.decoded;
    if (unscannedFindings < unscannedExpected || (!otherNotices && unscannedFindings != unscannedExpected))
        __builtin_trap(); // an unscanned file went unreported, or data was reported
    if (nameFinding == NativeFileNames::isUtf8(name))
        __builtin_trap(); // a name that is not UTF-8 went unreported
    // The display maps back to the name (a literal "\\x.." in a name is the one ambiguity).
    if (!name.contains('\\') && NativeFileNames::fromDisplay(shown) != name)
        __builtin_trap();
    return 0;
}
