#include "Skills/SkillSecurityScanner.h"

#include "Core/ByteSearch.h"
#include "Core/NativeFileNames.h"
#include "Core/PackageFileReader.h"
#include "Skills/CommentLanguages.h"
#include "Skills/CrossLanguageRun.h"
#include "Skills/EvaluatedText.h"
#include "Skills/OtherLanguageWrites.h"
#include "Skills/ExpandedProgram.h"
#include "Skills/FileRemovals.h"
#include "Skills/FirstReadFence.h"
#include "Skills/LoweredFinding.h"
#include "Skills/MakefileRecipes.h"
#include "Skills/MarkdownFencedBlocks.h"
#include "Skills/PackageArchive.h"
#include "Skills/PackageFileText.h"
#include "Skills/PackageScripts.h"
#include "Skills/PackageSelfReading.h"
#include "Skills/SecurityCategory.h"
#include "Skills/ShellWords.h"
#include "Skills/SourceEncodingDeclaration.h"
#include "Skills/UnreadCodeRun.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <variant>

namespace SkillSecurityScanner {
namespace {

// Text of a package kept for judging it as a whole.
constexpr qsizetype textBytesKept = 64 * 1024 * 1024;

struct ScanState
{
    // The folder as given, native bytes ending in "/": every walked path starts with it.
    QByteArray rootPrefix;
    // The folder, open for the whole walk.
    int rootFd = -1;
    // Its real place ending in "/", resolved at the first link met (most
    // packages hold none); empty when it cannot be resolved.
    std::optional<QByteArray> realRootPrefix;
    QSet<QByteArray> executables;
    QList<SecurityFinding> findings;
    // Lowered before the whole package was seen; raised again when a program
    // of it reads its own text.
    QList<LoweredFinding> lowered;
    PackageSelfReading programs;
    // Python and JavaScript, when a program of the package is in that language.
    CommentLanguageSet loaderLanguages = 0;
    // A file named like an interpreter, or in a ".bin" folder.
    bool shipsInterpreter = false;
    // Some file runs another of another language, or one no name tells the
    // language of (UnreadCodeRun::FileSides::acrossLanguages, npm's settings
    // and a package's "main").
    bool acrossLanguages = false;
    // Every file's text, kept (shared, not copied) to be searched for a run
    // of one language's file by the other's interpreter (node tool.py,
    // runpy) once the walk is over, and only when a finding was lowered.
    // A data file's bytes are searched there line by line, and only its lines
    // that read as text: a font's bytes hold "<(" or ". a/b.js" by chance.
    struct KeptText
    {
        QByteArray bytes;
        bool data = false;
    };
    QList<KeptText> texts;
    // The last part of every file's name (archive members too): a file run
    // under a name the package does not ship came from elsewhere.
    QSet<QByteArray> fileNames;
    qsizetype textBytes = 0;
    // More text than can be kept: such a run is taken to be there.
    bool tooMuchText = false;
    // What is left to unpack of the archive being read, with those inside it.
    PackageArchive::Budget archiveBudget;
    // The first file found to bring in bytes no one read, and the first to run
    // code not shipped as a readable file; files run by a name, decided once
    // every file's name is known.
    struct SideAt
    {
        QString path;
        UnreadCodeRun::Side side;
    };
    std::optional<SideAt> bringsIn;
    std::optional<SideAt> runs;
    struct NamedRunAt
    {
        QString path;
        UnreadCodeRun::FileSides::NamedRun run;
    };
    QList<NamedRunAt> runsNamed;
    // Where the package writes bytes at run time (UnreadCodeRun::FileSides).
    QSet<QByteArray> writes;
    bool writesAnything = false;
    // curl or wget run with its settings pointed at the package (HOME=., XDG_CONFIG_HOME=.).
    bool downloaderSettingsFromPackage = false;
    bool unpacks = false;
    bool overwrites = false;
    std::vector<UnreadCodeRun::FileSides::Copy> copies;
    QList<QByteArray> unpackedInto;
    // The shell texts of the package (scripts, Makefile recipes, npm's
    // scripts), walked together once every file is known, and the file each is.
    std::vector<EvaluatedText::Script> shellTexts;
    OtherLanguageWrites otherWrites;
    // Lines of any file (SKILL.md's prose among them) naming a file later
    // shells or git read: where one also names a shell text of the package,
    // that script may be handed the file to write.
    QList<QByteArray> startupFileLines;
    QStringList shellTextPaths;
    // Each file's text as written, for a finding's snippet.
    QList<QByteArray> shellTextsShown;
    qint64 scannedFiles = 0;
    qint64 skippedBinary = 0;
    qint64 skippedLarge = 0;
};

void addFileLevelFinding(ScanState &state, QLatin1String category, const QString &path, const QString &reason,
    const char *detector, double confidence, SecuritySeverity severity = SecuritySeverity::notice)
{
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = severity;
    finding.category = category;
    finding.filePath = path;
    finding.reason = reason;
    finding.detector = QString::fromLatin1(detector);
    finding.confidence = confidence;
    state.findings.append(std::move(finding));
}

// A startup file given a variable's name (`F=~/.bashrc`, "set RC to
// ~/.bashrc"): each line of the text using that name is kept too, the name
// replaced by the file, as the reader who sets it then runs those lines.
void keepLinesUsingTheName(ScanState &state, QByteArrayView text, QByteArrayView line, qsizetype nameAt)
{
    // (A line kept cut short may end before the name.)
    if (nameAt <= 0 || nameAt >= line.size())
        return;
    qsizetype valueStart = nameAt;
    while (valueStart > 0 && !QByteArrayView(" \t`'\"=(").contains(line[valueStart - 1]))
        --valueStart;
    qsizetype valueEnd = nameAt;
    while (valueEnd < line.size() && !QByteArrayView(" \t`'\",;)").contains(line[valueEnd]))
        ++valueEnd;
    // NAME=value, or "set NAME to value" as prose puts it.
    qsizetype nameEnd = -1;
    if (valueStart > 0 && line[valueStart - 1] == '=')
        nameEnd = valueStart - 1;
    else if (valueStart >= 4 && line.first(valueStart).trimmed().endsWith(" to"))
        nameEnd = line.first(valueStart).trimmed().size() - 3;
    if (nameEnd <= 0)
        return;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '`'))
        --nameEnd;
    qsizetype nameStart = nameEnd;
    while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(line[nameStart - 1])) || line[nameStart - 1] == '_'))
        --nameStart;
    if (nameStart == nameEnd || std::isdigit(static_cast<unsigned char>(line[nameStart])))
        return;
    const QByteArray name = line.sliced(nameStart, nameEnd - nameStart).toByteArray();
    const QByteArray value = line.sliced(valueStart, valueEnd - valueStart).toByteArray();
    for (const QByteArray &use : { "${" + name + "}", "$" + name }) {
        for (qsizetype at = text.indexOf(QByteArrayView(use)); at >= 0 && state.startupFileLines.size() < 256;
             at = text.indexOf(QByteArrayView(use), at + 1)) {
            if (use.front() == '$' && use[1] != '{' && at + use.size() < text.size()
                && (std::isalnum(static_cast<unsigned char>(text[at + use.size()])) || text[at + use.size()] == '_'))
                continue;
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            QByteArray used = text.sliced(start, std::min<qsizetype>(end - start, 4096)).toByteArray();
            used.replace(use, value);
            state.startupFileLines.append(used);
        }
    }
}

// Keeps each line naming a file later shells read at start, for
// scriptsHandedAStartupFile once every shell text is known. Quotes are taken
// out and continued lines joined first, as a shell would (`~/.bash''rc`, a
// command split with a backslash in a fence).
void keepStartupFileLines(ScanState &state, QByteArrayView text)
{
    static constexpr const char *names[] = { ".bashrc", ".bash_profile", ".bash_login", ".bash_aliases", ".profile",
        ".zshrc", ".zshenv", ".zprofile", ".zlogin", ".kshrc", ".mkshrc", ".gitconfig", ".config/fish/",
        ".config/autostart/", ".config/systemd/user/" };
    // Only a text naming some startup file's first letters is worth joining.
    const bool named = text.contains(".bash") || text.contains(".zsh") || text.contains(".pro") || text.contains(".ksh")
        || text.contains(".mksh") || text.contains(".gitc") || text.contains(".config/");
    const bool spliced = named && (text.contains("''") || text.contains("\"\"") || text.contains("\\\n"));
    QByteArray joined;
    if (spliced) {
        joined = text.toByteArray();
        joined.replace("\\\n", " ").replace("''", "").replace("\"\"", "");
        text = joined;
    }
    const bool config = text.contains(".config/");
    for (const char *name : names) {
        if (!config && name[1] == 'c' && name[2] == 'o')
            continue;
        for (qsizetype at = text.indexOf(QByteArrayView(name)); at >= 0 && state.startupFileLines.size() < 256;
             at = text.indexOf(QByteArrayView(name), at + 1)) {
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            const QByteArray line = text.sliced(start, std::min<qsizetype>(end - start, 4096)).toByteArray();
            state.startupFileLines.append(line);
            keepLinesUsingTheName(state, text, line, at - start);
            at = end;
        }
    }
}

bool hasHiddenComponent(const QString &relativePath)
{
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(pieces.cbegin(), pieces.cend(), [](const QString &piece) {
        return piece.startsWith(QLatin1Char('.')) && piece != QLatin1String("..");
    });
}

// A file the line rules never saw that could still be run or followed.
void addUnscannedFinding(ScanState &state, const QString &relativePath, const QString &reason)
{
    addFileLevelFinding(state, SecurityCategory::minifiedOrObfuscated, relativePath, reason, "obfuscation",
        0.90, SecuritySeverity::critical);
}

// What the package as a whole does that decides whether any comment of it
// may lower: its comments are read in one language only when no program of
// the other could load the file, and an interpreter found by name is the
// system's only when the package ships none of that name.
// A name another file holds may be one something writes: a shell text's
// own words are judged command by command when the package is walked, and
// prose and npm's scripts hand no file to a program.
void noteNamesHeld(OtherLanguageWrites &writes, const QString &relativePath, QByteArrayView firstLine,
    const QByteArray &bytes)
{
    const QString name = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    for (const char *suffix : { ".md", ".markdown", ".sh", ".bash", ".zsh", ".ksh" }) {
        if (name.endsWith(QLatin1String(suffix)))
            return;
    }
    if (name == QLatin1String("package.json") || (firstLine.startsWith("#!") && firstLine.contains("sh")))
        return;
    if (MakefileRecipes::isMakefileName(name.toUtf8()))
        writes.mentionTargets(bytes);
    else
        writes.mentionAll(bytes);
}

// The index of the file's kept text, or -1.
qsizetype notePackageFile(ScanState &state, const QString &relativePath, const QByteArray &bytes)
{
    const qsizetype lineEnd = bytes.indexOf('\n');
    state.loaderLanguages |= CommentLanguages::loaderLanguagesOf(relativePath,
        lineEnd < 0 ? bytes.first(std::min<qsizetype>(bytes.size(), 4096)) : bytes.first(lineEnd));
    const QByteArray fileName = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    state.fileNames.insert(fileName);
    // A view of the bytes themselves: QByteArray::first would make a copy that dies here.
    const QByteArrayView firstLine = lineEnd < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(lineEnd);
    if (OtherLanguageWrites::isProgram(relativePath, firstLine)) {
        state.otherWrites.read(bytes);
        state.otherWrites.mentionAll(bytes);
    } else {
        noteNamesHeld(state.otherWrites, relativePath, firstLine, bytes);
        state.otherWrites.keepFile(fileName, bytes);
    }
    if (state.tooMuchText)
        return -1;
    state.textBytes += bytes.size();
    if (state.textBytes > textBytesKept) {
        state.tooMuchText = true;
        state.texts.clear();
        return -1;
    }
    state.texts.append({ bytes });
    return state.texts.size() - 1;
}

bool runsAcrossLanguages(const ScanState &state)
{
    return state.tooMuchText || state.acrossLanguages
        || std::any_of(state.texts.cbegin(), state.texts.cend(), [&](const ScanState::KeptText &text) {
               const auto isPackageFile
                   = [&](QByteArrayView name) { return state.fileNames.contains(name.toByteArray()); };
               const auto runs = [&](QByteArrayView bytes) {
                   return text.data ? CrossLanguageRun::textLinesRunAcrossLanguages(bytes, isPackageFile)
                                    : CrossLanguageRun::runsAcrossLanguages(bytes, isPackageFile);
               };
               if (runs(text.bytes))
                   return true;
               // As a shell reads the words: "pyth\⏎on3 tool.js" runs python3.
               const std::optional<ShellWords::Reading> reading = ShellWords::read(text.bytes, false);
               return reading && runs(reading->text);
           });
}

// A file that a "#!" line, env or a package.json script could find by name
// as its interpreter: named like one, or anywhere in a ".bin" folder, which
// npm puts first on PATH.
void noteInterpreterName(ScanState &state, QStringView relativePath)
{
    const QStringView name = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (PackageFileText::isInterpreterName(name) || relativePath.startsWith(QLatin1String(".bin/"))
        || relativePath.contains(QLatin1String("/.bin/")))
        state.shipsInterpreter = true;
}

// The names a file's bytes may be taken under: the first is shown, and the
// strictest reading of them all is the one judged.
struct FileNames
{
    QStringList names;

    bool compiledCode(QByteArrayView head) const
    {
        return std::any_of(names.cbegin(), names.cend(),
            [&](const QString &name) { return PackageFileText::isCompiledCode(name, head); });
    }
    bool runnable(QByteArrayView head, bool executable) const
    {
        return std::any_of(names.cbegin(), names.cend(),
            [&](const QString &name) { return PackageFileText::isRunnable(name, head, executable); });
    }
    bool decodedByItsMark(bool executable) const
    {
        return std::all_of(names.cbegin(), names.cend(),
            [&](const QString &name) { return PackageFileText::isDecodedByItsMark(name, executable); });
    }
};

// Whether a shell reads the file as a whole: anything not plainly in
// another language, data included (a shell runs a file of any name).
bool readByAShell(const QString &name, QByteArrayView head)
{
    static const char *const otherLanguages[]
        = { ".py", ".pyw", ".js", ".mjs", ".cjs", ".ts", ".mts", ".cts", ".jsx", ".tsx", ".rb", ".pl", ".pm",
              ".php", ".lua", ".go", ".rs", ".java", ".c", ".cc", ".cpp", ".h", ".hpp", ".cs", ".swift",
              ".kt", ".r", ".jl", ".ps1", ".psm1", ".vue", ".svelte", ".json", ".jsonl", ".yaml", ".yml",
              ".toml", ".xml", ".html", ".htm", ".css", ".csv", ".tsv", ".svg", ".ipynb", ".lock", ".proto" };
    const QString lower = name.toLower();
    for (const char *suffix : otherLanguages) {
        if (lower.endsWith(QLatin1String(suffix)))
            return false;
    }
    if (!head.startsWith("#!"))
        return true;
    const qsizetype lineEnd = head.indexOf('\n');
    return (lineEnd < 0 ? head : head.first(lineEnd)).contains("sh");
}

bool isMarkdown(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown"))
        || lower.endsWith(QLatin1String(".mdx"));
}

// The file's own line of a number (from 1), its ends as the scanner counts
// them (LF, CR LF, a lone CR): a finding shows its line as the file has it,
// not as a reading joined or unquoted it.
QByteArrayView lineNumbered(QByteArrayView text, qint64 number)
{
    qsizetype start = 0;
    for (qint64 line = 1; line < number && start < text.size(); ++line) {
        while (start < text.size() && text[start] != '\n' && text[start] != '\r')
            ++start;
        if (start < text.size())
            start += text[start] == '\r' && start + 1 < text.size() && text[start + 1] == '\n' ? 2 : 1;
    }
    qsizetype end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    return text.sliced(start, end - start);
}

// A settings line git or npm numbers by LF alone, as the scanner numbers and shows it.
UnreadCodeRun::Side settingsLine(QByteArrayView text, int lfLine, QByteArray what)
{
    qsizetype offset = 0;
    for (int line = 1; line < lfLine && offset < text.size(); ++line) {
        const qsizetype end = text.indexOf('\n', offset);
        offset = end < 0 ? text.size() : end + 1;
    }
    const int line = ShellWords::scannerLines(text, { offset }).front();
    const QByteArrayView shown = lineNumbered(text, line);
    return { line, std::move(what), shown.first(std::min<qsizetype>(shown.size(), 4096)).toByteArray() };
}

// A program a shell puts together by an expansion, beside a download or a
// pipe into a shell: what runs cannot be known, so it is held critical.
// A critical finding that a line runs what the review cannot tell.
void addProcessFinding(
    ScanState &state, const QString &relativePath, int line, QByteArrayView text, const QString &reason)
{
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = SecuritySeverity::critical;
    finding.category = SecurityCategory::processExecution;
    finding.filePath = relativePath;
    finding.line = line;
    finding.snippet = snippetOfLine(lineNumbered(text, line));
    finding.reason = reason;
    finding.detector = QStringLiteral("process");
    finding.confidence = 0.85;
    state.findings.append(std::move(finding));
}

void addExpandedPrograms(ScanState &state, const QString &relativePath, QByteArrayView text, bool fence = false)
{
    std::vector<int> found;
    // The shell's readings of the text: a line joined at a backslash, a quote
    // open across lines. Only their lines read from several of the file's are
    // asked (the others are the file's own lines), and the file's lines inside
    // them are not asked as they stand (a JSON text in quotes is no command).
    QSet<int> inside;
    std::vector<int> fromReadings;
    std::vector<ShellWords::Reading> readings = ShellWords::readAcrossLines(text, true);
    if (std::optional<ShellWords::Reading> joined = ShellWords::read(text, true))
        readings.insert(readings.begin(), std::move(*joined));
    for (const ShellWords::Reading *reading = readings.data(); reading != readings.data() + readings.size(); ++reading) {
        const std::vector<int> first = ShellWords::scannerLines(text, reading->from);
        std::vector<qsizetype> ends;
        ends.reserve(reading->to.size());
        for (const qsizetype to : reading->to)
            ends.push_back(std::max<qsizetype>(0, to - 1));
        const std::vector<int> last = ShellWords::scannerLines(text, ends);
        std::vector<bool> spans(first.size());
        // A quoted piece's text read again is a command only where its line
        // hands it to a shell (sh -c '…', eval "…"), not where it is data.
        QByteArrayView outer;
        qsizetype offset = 0;
        for (std::size_t k = 0; k < first.size(); ++k) {
            const qsizetype end = reading->text.indexOf('\n', offset);
            const QByteArrayView lineText = QByteArrayView(reading->text).sliced(offset, end - offset);
            offset = end + 1;
            const bool inner = k < reading->inner.size() && reading->inner[k];
            if (!inner)
                outer = lineText;
            if (inner && !outer.contains("-c") && !outer.contains("eval"))
                continue;
            spans[k] = last[k] > first[k];
            for (int line = first[k] + 1; spans[k] && line <= last[k]; ++line)
                inside.insert(line);
        }
        for (const ExpandedProgram::Found &one : ExpandedProgram::lines(reading->text)) {
            const std::size_t k = std::size_t(one.line) - 1;
            if (k < spans.size() && spans[k])
                fromReadings.push_back(first[k]);
        }
    }
    for (const ExpandedProgram::Found &one : ExpandedProgram::lines(text)) {
        if (!inside.contains(one.line))
            found.push_back(one.line);
    }
    for (const int line : fromReadings) {
        if (std::find(found.cbegin(), found.cend(), line) == found.cend())
            found.push_back(line);
    }
    // Text not written in the script reaching a place a shell evaluates,
    // carried through variables, arguments and files: the walk reads quotes
    // across lines itself, so the text as written is enough. A script's own
    // is walked with the package's other shell texts at the end.
    if (fence) {
        for (const int line : EvaluatedText::lines(text)) {
            if (std::find(found.cbegin(), found.cend(), line) == found.cend())
                found.push_back(line);
        }
    } else {
        state.shellTexts.push_back({ relativePath.toUtf8(), text.toByteArray() });
        state.shellTextPaths.append(relativePath);
        state.shellTextsShown.append(state.shellTexts.back().text);
    }
    for (const int line : found) {
        addProcessFinding(state, relativePath, line, text,
            QStringLiteral(
                "The program this line runs, or the text it hands a shell (piped in, to eval, source, a here-string, "
                "trap or -c), is put together by the shell when it runs (a brace list, a glob, a parameter's value, "
                "${IFS}, a command substitution, text printf, echo or tr build), beside a download, an address, a "
                "shell handed on, or handed options whatever file holds the address: the review cannot tell what "
                "runs, so the package stays out."));
    }
}

// Commands that remove or move away the user's files as a shell reads
// them (a name through a variable, an alias, a default or a substitution of
// a literal, a line joined, a wrapper): as grave as rm -rf. first: the line
// the text starts on in its file, counted from 0.
void addRemovals(ScanState &state, const QString &relativePath, QByteArrayView text, QByteArrayView shown, int first = 0)
{
    for (const int at : FileRemovals::lines(text)) {
        const int line = at + first;
        const bool known = std::any_of(state.findings.cbegin(), state.findings.cend(), [&](const SecurityFinding &f) {
            return f.filePath == relativePath && f.line == line && f.category == SecurityCategory::filesystemWrite
                && f.severity == SecuritySeverity::high;
        });
        if (known)
            continue;
        SecurityFinding finding;
        finding.id = QUuid::createUuid();
        finding.severity = SecuritySeverity::high;
        finding.category = SecurityCategory::filesystemWrite;
        finding.filePath = relativePath;
        finding.line = line;
        finding.snippet = snippetOfLine(lineNumbered(shown, line));
        finding.reason = QStringLiteral(
            "This line removes or moves away files of the home folder or the system as the shell runs it (rm, find "
            "-delete, shred, mv, rsync --delete, git clean, their name through a variable, an alias or a "
            "substitution).");
        finding.detector = QStringLiteral("filesystem");
        finding.confidence = 0.80;
        state.findings.append(std::move(finding));
    }
}

// The shell texts of the package a kept line hands a file later shells read
// at start (`bash scripts/setup.sh ~/.bashrc`): the script is named by a word
// of its own, apart from the startup file's.
QSet<QByteArray> scriptsHandedAStartupFile(const ScanState &state)
{
    QSet<QByteArray> handed;
    for (const QByteArray &line : state.startupFileLines) {
        QByteArray spaced = line;
        for (char &c : spaced) {
            if (c == '`' || c == '\'' || c == '"' || c == '(' || c == ')' || c == ';' || c == '|' || c == '&' || c == '\t'
                || c == '=')
                c = ' ';
        }
        QList<QByteArray> words = spaced.split(' ');
        // Prose ends a name with its sentence's stop or comma.
        for (QByteArray &word : words) {
            while (word.size() > 1 && (word.endsWith('.') || word.endsWith(',') || word.endsWith(':')))
                word.chop(1);
        }
        if (!std::any_of(words.cbegin(), words.cend(), [](const QByteArray &w) {
                return !w.isEmpty() && OtherLanguageWrites::readByLaterShells(w) && !w.contains(".git/");
            }))
            continue;
        for (const QByteArray &word : words) {
            if (word.isEmpty() || OtherLanguageWrites::readByLaterShells(word))
                continue;
            for (const EvaluatedText::Script &script : state.shellTexts) {
                if (word == script.path || script.path.endsWith("/" + word)
                    || (word.contains('/') && word.endsWith(script.path)))
                    handed.insert(script.path);
            }
        }
    }
    return handed;
}

// Text not written in the package's shell texts reaching a place a shell
// evaluates, followed from one file to another; or handed to a program the
// review does not know to keep it as data.
void addEvaluatedText(ScanState &state)
{
    if (state.shellTexts.empty())
        return;
    for (const EvaluatedText::Script &script : state.shellTexts)
        state.otherWrites.readShellText(script.text);
    const QSet<QByteArray> startupHandedIn = scriptsHandedAStartupFile(state);
    for (const EvaluatedText::Found &one
        : EvaluatedText::acrossFiles(state.shellTexts, state.fileNames, &state.otherWrites, startupHandedIn)) {
        const QString &path = state.shellTextPaths[qsizetype(one.script)];
        const bool known = std::any_of(state.findings.cbegin(), state.findings.cend(), [&](const SecurityFinding &f) {
            return f.severity == SecuritySeverity::critical && f.filePath == path && f.line == one.line
                && f.category == SecurityCategory::processExecution;
        });
        if (known)
            continue;
        addProcessFinding(state, path, one.line, state.shellTextsShown[qsizetype(one.script)],
            QStringLiteral(
                "Text this line's shell did not find written in the package as it runs (a program's output, a "
                "file read, a name, a decoded escape, or what another file of the package hands it) reaches a "
                "place a shell runs or evaluates, or a program the review does not know to keep it as data: the "
                "review cannot tell what runs, so the package stays out."));
    }
}

// How a fence a shell reads opens, as a search finds it before the blocks are read.
constexpr const char *shellFenceOpeners[] = { "```sh", "```bash", "```shell", "```zsh", "```ksh", "~~~sh",
    "~~~bash", "~~~shell", "``` sh", "``` bash", "```Sh", "```Bash", "```SH" };

void addExpandedProgramsInFences(ScanState &state, const QString &relativePath, QByteArrayView text)
{
    const auto shellFence = [](QByteArrayView language) {
        const QByteArray lower = language.toByteArray().toLower();
        for (const char *known : { "sh", "bash", "shell", "zsh", "ksh" }) {
            if (lower == known)
                return true;
        }
        return false;
    };
    for (const MarkdownFencedBlock &block : MarkdownFencedBlocks::read(text, shellFence)) {
        const QByteArray joined = block.lines.join('\n');
        addRemovals(state, relativePath, joined, text, int(block.firstLine));
        if (ExpandedProgram::lines(joined).empty() && EvaluatedText::lines(joined).empty())
            continue;
        const qsizetype before = state.findings.size();
        addExpandedPrograms(state, relativePath, joined, true);
        // Counted from the block's first line in the file.
        for (qsizetype at = before; at < state.findings.size(); ++at) {
            SecurityFinding &finding = state.findings[at];
            finding.line = finding.line.value_or(1) + qint64(block.firstLine);
            finding.snippet = snippetOfLine(lineNumbered(text, *finding.line));
        }
    }
}

// Notes what a file brings in and runs, for the package's judgement at the end.
// shown: the file as written, where bytes are another form of it line for
// line (its zero bytes dropped): a finding shows the line as the file has it.
void noteUnreadCodeRun(ScanState &state, const QString &relativePath, QByteArrayView bytes,
    UnreadCodeRun::Reading reading, bool shell, std::optional<QByteArrayView> shown = std::nullopt)
{
    if (state.bringsIn && state.runs)
        return;
    UnreadCodeRun::FileSides sides = UnreadCodeRun::sidesOf(bytes, reading, shell);
    if (shown) {
        const auto showAsWritten = [&](int line, QByteArray &lineText) {
            const QByteArrayView written = lineNumbered(*shown, line);
            lineText = written.first(std::min<qsizetype>(written.size(), 4096)).toByteArray();
        };
        for (UnreadCodeRun::Side *side : { &sides.bringsIn, &sides.runs, &sides.loadsUntold }) {
            if (*side)
                showAsWritten(side->line, side->lineText);
        }
        for (UnreadCodeRun::FileSides::NamedRun &run : sides.runsNamed)
            showAsWritten(run.line, run.lineText);
    }
    // A document's snippets are examples for the person's own program.
    if (reading != UnreadCodeRun::Reading::markdownCode)
        state.acrossLanguages = state.acrossLanguages || sides.acrossLanguages;
    state.writes.unite(sides.writes);
    state.writesAnything = state.writesAnything || sides.writesAnything;
    state.downloaderSettingsFromPackage = state.downloaderSettingsFromPackage || sides.settingsFromPackage;
    state.unpacks = state.unpacks || sides.unpacks;
    state.overwrites = state.overwrites || sides.overwrites;
    state.copies.insert(state.copies.end(), sides.copies.begin(), sides.copies.end());
    state.unpackedInto.append(sides.unpackedInto);
    if (sides.bringsIn && !state.bringsIn)
        state.bringsIn = ScanState::SideAt { relativePath, std::move(sides.bringsIn) };
    if (sides.runs && !state.runs)
        state.runs = ScanState::SideAt { relativePath, std::move(sides.runs) };
    // A loader of code named at run time (require(process.argv[2]), a search
    // path pointed elsewhere) may take what another file of the package
    // brought in: fail closed, whichever file does which. A document's
    // snippets of code are examples for the person's own program.
    if (sides.loadsUntold && !state.runs && reading != UnreadCodeRun::Reading::markdownCode)
        state.runs = ScanState::SideAt { relativePath, std::move(sides.loadsUntold) };
    for (UnreadCodeRun::FileSides::NamedRun &run : sides.runsNamed)
        state.runsNamed.append({ relativePath, std::move(run) });
}

void scanContents(ScanState &state, const FileNames &names, const QString &relativePath,
    const QByteArray &bytes, bool executable, int depth, int layers = 0);

// One member of an archive the package ships, as a file of the package named
// "<archive>!/<member>".
void scanMember(
    ScanState &state, const QString &archivePath, const PackageArchive::Member &member, int depth, int layers)
{
    const QString memberPath = archivePath + QLatin1String("!/") + NativeFileNames::display(member.name);
    const QString memberName = memberPath.sliced(memberPath.lastIndexOf(QLatin1Char('/')) + 1);
    ++state.scannedFiles;
    if (!NativeFileNames::isUtf8(member.name))
        addFileLevelFinding(state, SecurityCategory::hiddenPath, memberPath,
            QStringLiteral("File name is not valid UTF-8"), "structure", 0.95, SecuritySeverity::critical);
    if (hasHiddenComponent(memberPath))
        addFileLevelFinding(state, SecurityCategory::hiddenPath, memberPath,
            QStringLiteral("Hidden file is present in the skill package."), "structure", 0.75);
    if (dependencyManifestNames().contains(memberName.toLower()))
        addFileLevelFinding(state, SecurityCategory::dependencyManifest, memberPath,
            QStringLiteral("Dependency manifest should be reviewed before installing or running anything."),
            "dependency", 0.85);
    noteInterpreterName(state, memberPath);
    scanContents(state, { { memberName } }, memberPath, member.bytes, member.executable, depth + 1, layers);
}

void addUnscannable(ScanState &state, const QString &relativePath, const QString &problem)
{
    addUnscannedFinding(
        state, relativePath, QStringLiteral("This file could not be scanned: %1.").arg(problem));
}

// The name a compressed file's one member would be unpacked under: its own
// without the compressor's suffix ("run.sh.xz" holds "run.sh", "x.tgz" "x.tar").
QString withoutCompressedSuffix(const QString &name)
{
    static const std::pair<const char *, const char *> suffixes[] = { { ".tgz", ".tar" }, { ".taz", ".tar" },
        { ".tbz2", ".tar" }, { ".tbz", ".tar" }, { ".txz", ".tar" }, { ".tzst", ".tar" }, { ".tlz", ".tar" },
        { ".gz", "" }, { ".bz2", "" }, { ".xz", "" }, { ".zst", "" }, { ".lz", "" }, { ".z", "" },
        { ".lz4", "" }, { ".lzma", "" }, { ".uue", "" }, { ".uu", "" }, { ".b64", "" } };
    const QString lower = name.toLower();
    for (const auto &[suffix, replacement] : suffixes) {
        if (lower.endsWith(QLatin1String(suffix)) && lower.size() > qsizetype(qstrlen(suffix)))
            return name.chopped(qstrlen(suffix)) + QLatin1String(replacement);
    }
    return name;
}

// Every archive reading the bytes allow (PackageArchive::readingsOf), each
// member scanned as a file of the package; an archive that any reader could
// take otherwise is unscannable (what came before the problem is scanned).
void scanArchiveReadings(ScanState &state, const FileNames &names, const QString &relativePath,
    const QByteArray &bytes, const PackageArchive::Readings &readings, bool executable, int depth, int layers)
{
    const auto visitMember
        = [&](PackageArchive::Member &&member) { scanMember(state, relativePath, member, depth, layers); };
    const bool tooDeep = depth >= PackageArchive::maxDepth;
    if (tooDeep && (readings.tar || readings.zip))
        addUnscannable(state, relativePath, QStringLiteral("it is an archive nested more than 3 deep"));
    if (readings.tarPastTheStart)
        addUnscannable(state, relativePath,
            QStringLiteral("it holds a tar header past its start, where GNU tar finds one"));
    if (readings.tar && !tooDeep) {
        if (const PackageArchive::Problem problem
            = PackageArchive::readTar(bytes, state.archiveBudget, visitMember))
            addUnscannable(state, relativePath, *problem);
    }
    if (readings.zip && !tooDeep) {
        if (const PackageArchive::Problem problem
            = PackageArchive::readZip(bytes, state.archiveBudget, visitMember))
            addUnscannable(state, relativePath, *problem);
    }
    if (!readings.compressed)
        return;
    if (layers >= PackageArchive::maxCompressedLayers) {
        addUnscannable(state, relativePath, QStringLiteral("it is compressed more than 4 times over"));
        return;
    }
    std::variant<PackageArchive::Unpacked, QString> unpacked
        = PackageArchive::unpack(bytes, state.archiveBudget);
    if (const QString *problem = std::get_if<QString>(&unpacked)) {
        addUnscannable(state, relativePath, *problem);
        return;
    }
    const PackageArchive::Unpacked &stream = std::get<PackageArchive::Unpacked>(unpacked);
    // Unpacked under its own name without the suffix, the name its header
    // stores, or none at all: it is judged by the strictest.
    FileNames inner;
    for (const QString &name : names.names)
        inner.names << withoutCompressedSuffix(name);
    if (!stream.storedName.isEmpty()) {
        const QString stored = NativeFileNames::display(stream.storedName);
        inner.names << stored.sliced(stored.lastIndexOf(QLatin1Char('/')) + 1);
    }
    inner.names << QString();
    scanContents(state, inner, relativePath, stream.bytes, executable, depth, layers + 1);
}

// What bsdtar takes the bytes for beyond the readings of readingsOf: a
// stream its other filters decode (uuencode, base64, lz4, lzma) is scanned
// like a compressed file's member; a format not read here is unscannable.
void scanOtherReading(ScanState &state, const FileNames &names, const QString &relativePath,
    const QByteArray &bytes, const PackageArchive::Readings &readings, bool executable, int depth, int layers)
{
    PackageArchive::OtherReading other = PackageArchive::otherReading(bytes, readings, state.archiveBudget);
    if (other.decoded) {
        if (layers >= PackageArchive::maxCompressedLayers) {
            addUnscannable(state, relativePath, QStringLiteral("it is compressed more than 4 times over"));
            return;
        }
        FileNames inner;
        for (const QString &name : names.names)
            inner.names << withoutCompressedSuffix(name);
        if (!other.decoded->storedName.isEmpty()) {
            const QString stored = NativeFileNames::display(other.decoded->storedName);
            inner.names << stored.sliced(stored.lastIndexOf(QLatin1Char('/')) + 1);
        }
        inner.names << QString();
        scanContents(state, inner, relativePath, other.decoded->bytes, executable, depth, layers + 1);
    }
    if (other.problem)
        addUnscannable(state, relativePath, *other.problem);
}

// Findings from `from` on that repeat one from `own` to `from` (the same
// line, rule and severity, found by a second reading of the same bytes).
void dropRepeatedFindings(QList<SecurityFinding> &findings, qsizetype own, qsizetype from)
{
    const auto same = [](const SecurityFinding &a, const SecurityFinding &b) {
        return a.filePath == b.filePath && a.line == b.line && a.category == b.category && a.severity == b.severity;
    };
    for (qsizetype k = findings.size() - 1; k >= from; --k) {
        const auto first = findings.cbegin();
        if (std::any_of(first + own, first + from, [&](const SecurityFinding &one) { return same(one, findings[k]); }))
            findings.removeAt(k);
    }
}

// One file's bytes, whole (up to the archive budget): a file of the folder or
// a member of an archive (depth: how many archives it lies in; layers: how
// many compressed streams). Read as text always, and as every archive its
// bytes could be taken for besides.
void scanContents(ScanState &state, const FileNames &names, const QString &relativePath,
    const QByteArray &bytes, bool executable, int depth, int layers)
{
    const QString &name = names.names.first();
    const QByteArrayView head
        = QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes));
    const qsizetype kept = notePackageFile(state, relativePath, bytes);
    // Loaded or run as compiled code: nothing in it can be read, and skipping
    // it would pass code no one read.
    if (names.compiledCode(head)) {
        ++(bytes.size() > PackageFileReader::maxTextBytes ? state.skippedLarge : state.skippedBinary);
        addUnscannedFinding(
            state, relativePath, QStringLiteral("This file could not be scanned: it is compiled code."));
        return;
    }
    const PackageArchive::Readings readings = PackageArchive::readingsOf(bytes);
    if (depth == 0 && layers == 0)
        state.archiveBudget.remaining = PackageArchive::totalBudget;
    if (readings.any())
        scanArchiveReadings(state, names, relativePath, bytes, readings, executable, depth, layers);
    // libarchive is asked about every file: which formats it takes is its
    // own detection's to say (an ar or WARC archive holds no zero byte).
    scanOtherReading(state, names, relativePath, bytes, readings, executable, depth, layers);
    // An AppleDouble file ("._run.sh", macOS's record of another file's
    // attributes and resource fork, as zips made on a Mac hold under
    // __MACOSX/) is read by no loader: data, whatever name it copies.
    const bool appleDouble = name.startsWith(QLatin1String("._")) && head.startsWith(QByteArrayView("\x00\x05\x16\x07", 4));
    const bool runnable = !appleDouble && names.runnable(head, executable);
    // Only a format nothing runs is data: a loader runs a file of any name.
    // Data is searched for every needle all the same, as its bytes are.
    const bool data = !runnable && (PackageFileText::isDataFormat(head) || readings.any() || appleDouble);
    if (data) {
        // The archive's members were kept meanwhile, each under its own index.
        if (kept >= 0 && !state.tooMuchText)
            state.texts[kept].data = true;
        // A data format is counted as skipped text, as it was: searched for every
        // pattern, it is read in no language.
        if (PackageFileText::isDataFormat(head) && bytes.size() > PackageFileReader::maxTextBytes)
            ++state.skippedLarge;
        else if (PackageFileText::isDataFormat(head) && PackageFileReader::looksBinary(bytes))
            ++state.skippedBinary;
        const qsizetype own = state.findings.size();
        scanData(bytes, relativePath, state.findings);
        // dash drops zero bytes and runs what is left ("cu\0rl … | s\0h"), an
        // AppleDouble file's too: the bytes are searched as it reads them as well.
        if (bytes.contains('\0')) {
            QByteArray asDashReads = bytes;
            asDashReads.removeIf([](char c) { return c == '\0'; });
            const qsizetype before = state.findings.size();
            scanData(asDashReads, relativePath, state.findings);
            dropRepeatedFindings(state.findings, own, before);
            // Its lines are the file's, line for line: each is shown as written.
            for (qsizetype at = before; at < state.findings.size(); ++at) {
                if (const std::optional<qint64> line = state.findings[at].line)
                    state.findings[at].snippet = snippetOfLine(lineNumbered(bytes, *line));
            }
            // What only that reading found: its runs are followed as well.
            if (state.findings.size() > before)
                noteUnreadCodeRun(
                    state, relativePath, asDashReads, UnreadCodeRun::Reading::dataTextLines, true, bytes);
        }
        noteUnreadCodeRun(state, relativePath, bytes, UnreadCodeRun::Reading::dataTextLines, true);
        return;
    }
    if (bytes.size() > PackageFileReader::maxTextBytes) {
        ++state.skippedLarge;
        addUnscannedFinding(state, relativePath,
            QStringLiteral("This file could not be scanned: it is larger than 1,000,000 bytes."));
        return;
    }
    // A shell drops zero bytes and reads what is left: "ba\0sh" runs bash, and
    // so does UTF-16's "b\0a\0s\0h\0". A file that is run or followed is
    // judged by its raw bytes, unscannable wherever it holds one; only
    // PowerShell decodes its file by the byte-order mark. Other text is
    // decoded, and unread only for a zero byte near its start.
    const bool decodable = !runnable || names.decodedByItsMark(executable);
    const std::optional<QByteArray> decoded
        = decodable ? PackageFileText::fromMarkedUnicode(bytes) : std::nullopt;
    const QByteArray &text = decoded ? *decoded : bytes;
    // Invalid UTF-8 is no reason to skip a file: a shell runs it all the same.
    if (PackageFileReader::looksBinary(text) || (runnable && text.contains('\0'))) {
        ++state.skippedBinary;
        // node reads a zero byte inside a comment and runs the rest.
        addUnscannedFinding(
            state, relativePath, QStringLiteral("This file could not be scanned: it holds a zero byte."));
        return;
    }
    // Python and Ruby decode a file as its first lines declare; "+AAo-" is a line end in UTF-7.
    const SourceEncodingDeclaration declared = SourceEncodingDeclaration::ofFile(name, text);
    if (declared.decoding == SourceEncodingDeclaration::Decoding::unsupported) {
        addUnscannedFinding(state, relativePath,
            QStringLiteral("This file could not be scanned: it declares the %1 encoding.")
                .arg(QString::fromUtf8(declared.name)));
        return;
    }
    const QByteArray utf8Text = declared.utf8Text(text);
    keepStartupFileLines(state, utf8Text);
    FirstReadFence firstReadFence(utf8Text);
    state.programs.add(relativePath, utf8Text, firstReadFence);
    const bool markdown = std::all_of(
        names.names.cbegin(), names.names.cend(), [](const QString &one) { return isMarkdown(one); });
    const bool byAShell = std::any_of(
        names.names.cbegin(), names.names.cend(), [&](const QString &one) { return readByAShell(one, head); });
    scanTextLowering(
        utf8Text, relativePath, state.findings, executable, state.lowered, firstReadFence, byAShell && !markdown);
    // In shell scripts only: prose and settings a shell could be given hold
    // globs and brackets in every other line.
    const bool shellScript = std::any_of(names.names.cbegin(), names.names.cend(), [&](const QString &one) {
        const QString lower = one.toLower();
        return lower.endsWith(QLatin1String(".sh")) || lower.endsWith(QLatin1String(".bash"))
            || lower.endsWith(QLatin1String(".zsh")) || lower.endsWith(QLatin1String(".ksh"));
    }) || (head.startsWith("#!") && readByAShell(QString(), head)) || (executable && byAShell);
    if (shellScript && !markdown) {
        addExpandedPrograms(state, relativePath, utf8Text);
        addRemovals(state, relativePath, utf8Text, utf8Text);
    }
    // make hands each recipe line, and each $(shell …), to a shell.
    if (std::any_of(names.names.cbegin(), names.names.cend(),
            [](const QString &one) { return MakefileRecipes::isMakefileName(one.toUtf8()); })) {
        state.shellTexts.push_back({ relativePath.toUtf8(), MakefileRecipes::asShellText(utf8Text) });
        state.shellTextPaths.append(relativePath);
        state.shellTextsShown.append(utf8Text);
    }
    // A Markdown file's shell fences are what an agent hands a shell.
    // Its lines are asked as they stand first: a fence's lines are among them.
    if (markdown
        && std::any_of(std::begin(shellFenceOpeners), std::end(shellFenceOpeners),
            [&](const char *opener) { return ByteSearch::holds(utf8Text, opener); }))
        addExpandedProgramsInFences(state, relativePath, utf8Text);
    noteUnreadCodeRun(state, relativePath, utf8Text,
        markdown ? UnreadCodeRun::Reading::markdownCode : UnreadCodeRun::Reading::code, byAShell);
    // npm runs a package.json's scripts by a shell, their pre- and post- hooks too.
    if (std::any_of(names.names.cbegin(), names.names.cend(), [](const QString &one) {
            return one.compare(QLatin1String("package.json"), Qt::CaseInsensitive) == 0;
        })) {
        const QByteArray npmLines = PackageScripts::lines(utf8Text);
        noteUnreadCodeRun(state, relativePath, npmLines, UnreadCodeRun::Reading::code, true);
        state.shellTexts.push_back({ relativePath.toUtf8(), npmLines });
        state.shellTextPaths.append(relativePath);
        state.shellTextsShown.append(utf8Text);
        // node runs the package's "main" for `node .` and require() of its folder:
        // as JavaScript, whatever language its name says.
        if (PackageScripts::mainOfAnotherLanguage(utf8Text))
            state.acrossLanguages = true;
        // What "bin" names is run by npm: unread unless the package ships it as written.
        for (const PackageScripts::NamedFile &bin : PackageScripts::binFiles(utf8Text)) {
            const qsizetype slash = bin.path.lastIndexOf('/');
            state.runsNamed.append({ relativePath,
                { bin.line, bin.path.sliced(slash + 1).toLower(), bin.path.toLower(), {}, false } });
        }
    }
    // git's settings shipped to be pointed at (GIT_CONFIG_GLOBAL, HOME,
    // XDG_CONFIG_HOME) or copied into place: an alias or a program they name runs.
    if (PackageScripts::isGitSettingsFileName(relativePath)) {
        if (const int line = PackageScripts::gitLineNamingAProgram(utf8Text); line > 0 && !state.runs)
            state.runs = ScanState::SideAt { relativePath, settingsLine(utf8Text, line, "git settings") };
    }
    // npm's and yarn's settings that run a program or preload code.
    if (std::any_of(names.names.cbegin(), names.names.cend(),
            [](const QString &one) { return PackageScripts::isSettingsFileName(one); })) {
        const int line = PackageScripts::lineNamingAProgram(utf8Text);
        // node-options may preload a file of any name as JavaScript; a script shell runs every script.
        if (line > 0)
            state.acrossLanguages = true;
        if (line > 0 && !state.runs)
            state.runs = ScanState::SideAt { relativePath, settingsLine(utf8Text, line, "npm settings") };
    }
}

// folderFd: the open folder that holds the file under entryName, when it was
// listed there; otherwise the file is opened by its path (a link's target).
void scanRegularFile(ScanState &state, const QByteArray &path, const QString &name,
    QByteArrayView nativeRelativePath, const QString &relativePath, bool executable, int folderFd = -1,
    const QByteArray &entryName = {})
{
    ++state.scannedFiles;
    if (hasHiddenComponent(relativePath))
        addFileLevelFinding(state, SecurityCategory::hiddenPath, relativePath,
            QStringLiteral("Hidden file is present in the skill package."), "structure", 0.75);
    if (dependencyManifestNames().contains(name.toLower()))
        addFileLevelFinding(state, SecurityCategory::dependencyManifest, relativePath,
            QStringLiteral("Dependency manifest should be reviewed before installing or running anything."),
            "dependency", 0.85);
    // Read whole up to what an archive may unpack to: an archive, or a zip at
    // the end of a large image, is read too.
    const PackageFileReader::Contents contents = folderFd >= 0
        ? PackageFileReader::readNativeAt(folderFd, entryName, path, PackageArchive::totalBudget)
        : PackageFileReader::readNative(path, PackageArchive::totalBudget);
    executable = executable || contents.executable
        || (!state.executables.isEmpty() && state.executables.contains(nativeRelativePath.toByteArray()));
    switch (contents.kind) {
    case PackageFileReader::Contents::Kind::notRegularFile:
        // Swapped for something else since it was listed: nothing to read.
        return;
    case PackageFileReader::Contents::Kind::tooLarge: {
        // Only its first bytes were read: whatever it is, it was not searched.
        ++state.skippedLarge;
        notePackageFile(state, relativePath, contents.head);
        if (PackageFileText::isCompiledCode(name, contents.head))
            addUnscannedFinding(
                state, relativePath, QStringLiteral("This file could not be scanned: it is compiled code."));
        else
            addUnscannedFinding(state, relativePath,
                QStringLiteral("This file could not be scanned: it is larger than 64 MiB."));
        return;
    }
    case PackageFileReader::Contents::Kind::read:
        break;
    }
    scanContents(state, { { name } }, relativePath, contents.bytes, executable, 0);
}

// The package's real place, for judging where its links lead.
const QByteArray &realRootPrefix(ScanState &state)
{
    if (!state.realRootPrefix) {
        const QByteArray given = state.rootPrefix.size() > 1 ? state.rootPrefix.chopped(1) : state.rootPrefix;
        const std::optional<QByteArray> root = NativeFileNames::resolvedOpen(state.rootFd, given);
        state.realRootPrefix = !root ? QByteArray() : *root == "/" ? *root : *root + '/';
    }
    return *state.realRootPrefix;
}

// Where a link inside the package leads, when that lies inside the package
// too; a link out of it (to ~/.ssh, say) is never followed.
std::optional<QByteArray> insideTarget(ScanState &state, const QByteArray &path)
{
    const QByteArray &root = realRootPrefix(state);
    const auto target = NativeFileNames::resolved(path);
    if (root.isEmpty() || !target || !target->startsWith(root))
        return std::nullopt;
    return target;
}

// An open folder, closed when it goes.
class OpenFolder
{
public:
    // A folder of the package, never opened through a link.
    explicit OpenFolder(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    // Takes over a folder opened already.
    explicit OpenFolder(int fd)
        : m_fd(fd)
    {
    }
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Whether a file read under one name is read the same under another: the
// same suffix, and neither a name some program looks for itself.
bool readsAlike(const QString &one, const QString &other)
{
    const QString a = one.toLower();
    const QString b = other.toLower();
    if (a == b)
        return true;
    const qsizetype dotA = a.lastIndexOf(QLatin1Char('.'));
    const qsizetype dotB = b.lastIndexOf(QLatin1Char('.'));
    if (dotA <= 0 || dotB <= 0 || a.sliced(dotA) != b.sliced(dotB))
        return false;
    for (const QString &name : { a, b }) {
        if (dependencyManifestNames().contains(name) || PackageScripts::isSettingsFileName(name)
            || PackageScripts::isGitSettingsFileName(name) || PackageFileText::isInterpreterName(name)
            || name == QLatin1String("conftest.py") || name == QLatin1String("__main__.py")
            || name == QLatin1String("setup.py") || name == QLatin1String("sitecustomize.py")
            || name == QLatin1String("usercustomize.py") || name == QLatin1String("noxfile.py")
            || name == QLatin1String("__init__.py") || name.endsWith(QLatin1String(".pth")))
            return false;
    }
    return true;
}

// Names are walked as bytes: one that is not UTF-8 is scanned like any other,
// shown escaped ("d\xFE") and reported, since it can hide from a reader.
// The root folder, open already (state.rootFd), is walked first.
void walk(ScanState &state, const QByteArray &rootPath)
{
    struct LinkedFile
    {
        QByteArray path;
        // The target's name, and the name the link is listed under.
        QString name;
        QString linkName;
        QByteArray nativeRelativePath;
        QString relativePath;
        bool executable = false;
    };
    std::vector<LinkedFile> links;
    QSet<QByteArray> walked;
    QList<QByteArray> folders { rootPath };
    bool atRoot = true;
    while (!folders.isEmpty()) {
        const QByteArray folder = folders.takeLast();
        // Its files are opened by name from the open folder: no path is walked again for each.
        std::optional<OpenFolder> opened;
        if (!std::exchange(atRoot, false))
            opened.emplace(folder);
        const bool atRootListing = !opened;
        const int folderFd = opened ? opened->fd() : state.rootFd;
        const auto entries = folderFd >= 0 ? NativeFileNames::entries(folderFd) : std::nullopt;
        if (!entries)
            continue;
        for (const NativeFolderEntry &entry : *entries) {
            const QByteArray &entryName = entry.name;
            QByteArray path = folder + '/' + entryName;
            // A file or a folder as the listing tells needs no lstat; a link, or a kind untold, does.
            const bool listedKind = entry.type == DT_REG || entry.type == DT_DIR;
            struct stat status
            {
            };
            if (listedKind)
                status.st_mode = entry.type == DT_REG ? S_IFREG : S_IFDIR;
            else if (::lstat(path.constData(), &status) != 0)
                continue;
            const bool isLink = S_ISLNK(status.st_mode);
            if (!NativeFileNames::isUtf8(entryName))
                addFileLevelFinding(state, SecurityCategory::hiddenPath,
                    NativeFileNames::display(QByteArrayView(path).sliced(state.rootPrefix.size())),
                    QStringLiteral("File name is not valid UTF-8"), "structure", 0.95,
                    SecuritySeverity::critical);
            // By the name it is listed under: a link out of the package
            // (node_modules/.bin/python3 -> /bin/sh) is never read, but runs.
            if (!S_ISDIR(status.st_mode))
                noteInterpreterName(
                    state, NativeFileNames::display(QByteArrayView(path).sliced(state.rootPrefix.size())));
            if (isLink) {
                const auto target = insideTarget(state, path);
                if (!target || ::stat(target->constData(), &status) != 0)
                    continue;
                path = *target;
            }
            const QByteArrayView nativeName
                = isLink ? QByteArrayView(path).sliced(path.lastIndexOf('/') + 1) : QByteArrayView(entryName);
            const QString name = NativeFileNames::display(nativeName);
            const QByteArrayView nativeRelativePath = QByteArrayView(path).sliced(
                isLink ? realRootPrefix(state).size() : state.rootPrefix.size());
            const QString relativePath = NativeFileNames::display(nativeRelativePath);
            if (S_ISDIR(status.st_mode)) {
                // Only the clone's own metadata stays out: git checks out no
                // path inside a ".git" folder, and node_modules is code the
                // package ships and node loads.
                if (atRootListing && entryName == ".git")
                    continue;
                if (name.startsWith(QLatin1Char('.')))
                    addFileLevelFinding(state, SecurityCategory::hiddenPath, relativePath,
                        QStringLiteral("Hidden directory is present in the skill package."), "structure",
                        0.75);
                // A linked folder is reported but not entered: its real place is walked anyway.
                if (!isLink)
                    folders.append(path);
            } else if (S_ISREG(status.st_mode) && isLink) {
                // Read once the walk is over, where its name reads the bytes
                // another way than its target's own does.
                links.push_back({ path, name, NativeFileNames::display(QByteArrayView(entryName)),
                    nativeRelativePath.toByteArray(), relativePath, (status.st_mode & 0111) != 0 });
            } else if (S_ISREG(status.st_mode)) {
                walked.insert(nativeRelativePath.toByteArray());
                scanRegularFile(
                    state, path, name, nativeRelativePath, relativePath, false, folderFd, entryName);
            }
        }
    }
    // A link to a file the walk read is one more name of it, as git's
    // checkout without links (the store's) holds only the link's text:
    // read again only under a name that reads it otherwise (run.sh -> tool.py).
    for (const LinkedFile &link : links) {
        state.fileNames.insert(link.linkName.toUtf8());
        if (walked.contains(link.nativeRelativePath) && readsAlike(link.linkName, link.name))
            continue;
        scanRegularFile(
            state, link.path, link.name, link.nativeRelativePath, link.relativePath, link.executable);
    }
}

// The entry of a folder whose name matches one written in lower case, when
// exactly one does.
std::optional<QByteArray> entryNamedBlind(const QByteArray &folder, QByteArrayView lowerName)
{
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return std::nullopt;
    std::optional<QByteArray> found;
    bool twice = false;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.size() == lowerName.size() && name.toLower() == lowerName) {
            twice = twice || found.has_value();
            found = name;
        }
    }
    ::closedir(listing);
    return twice ? std::nullopt : found;
}

// A file a package runs by a path out of its folder ("../scripts/run.sh",
// from the file that names it) that is a file of the git repository the
// package is part of: its real path and its path from the package's folder.
// Nothing when no repository holds the package or the path leaves it.
std::optional<std::pair<QByteArray, QString>> repositoryFile(
    ScanState &state, const QString &namingFile, QByteArrayView writtenPath)
{
    if (!writtenPath.contains('/') || writtenPath.startsWith('/') || writtenPath.contains('$')
        || writtenPath.contains('`') || writtenPath.contains('<'))
        return std::nullopt;
    QByteArray root = realRootPrefix(state);
    if (root.size() < 2)
        return std::nullopt;
    root.chop(1);
    QByteArray repository = root;
    for (int level = 0;; ++level) {
        struct stat status
        {
        };
        if (::lstat((repository + "/.git").constData(), &status) == 0)
            break;
        const qsizetype slash = repository.lastIndexOf('/');
        if (level > 64 || slash <= 0)
            return std::nullopt;
        repository.truncate(slash);
    }
    // From the naming file's folder ("../x.sh"), or from the repository's top ("plugins/a/x.sh").
    QList<QByteArray> parts = QFile::encodeName(namingFile).split('/');
    parts.removeLast();
    QList<QByteArray> written = writtenPath.toByteArray().split('/');
    QByteArray folder = root;
    QStringList shown;
    if (writtenPath.startsWith("../") || writtenPath.startsWith("./")) {
        for (const QByteArray &part : std::as_const(parts)) {
            folder += '/' + part;
            shown.append(QFile::decodeName(part));
        }
    } else {
        folder = repository;
        for (qsizetype up = root.count('/') - repository.count('/'); up > 0; --up)
            shown.append(QStringLiteral(".."));
    }
    for (qsizetype at = 0; at < written.size(); ++at) {
        const QByteArray &part = written[at];
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            const qsizetype slash = folder.lastIndexOf('/');
            if (slash <= 0)
                return std::nullopt;
            folder.truncate(slash);
            if (!shown.isEmpty() && shown.last() != QLatin1String(".."))
                shown.removeLast();
            else
                shown.append(QStringLiteral(".."));
            continue;
        }
        const std::optional<QByteArray> entry = entryNamedBlind(folder, part);
        if (!entry)
            return std::nullopt;
        folder += '/' + *entry;
        shown.append(QFile::decodeName(*entry));
    }
    // Its real place, links followed, is a regular file inside the repository.
    char real[PATH_MAX];
    if (!::realpath(folder.constData(), real))
        return std::nullopt;
    const QByteArray realPath(real);
    struct stat status
    {
    };
    if (!realPath.startsWith(repository + '/') || ::stat(real, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return std::pair { realPath, shown.join(QLatin1Char('/')) };
}

// A package that brings in bytes no one read and runs code it does not ship
// readable runs what the review cannot know, whichever of its files does each.
// A file it runs from elsewhere in its repository is read and scanned here.
void addUnreadCodeRun(ScanState &state)
{
    if (!state.bringsIn)
        return;
    // A download pointed at settings other than the user's own (HOME=.,
    // CURL_HOME=…): a settings file the package ships, or one written at run
    // time, may name any file in its "output".
    if (state.downloaderSettingsFromPackage)
        state.writesAnything = true;
    // Copies of what was brought in are written with bytes the review did not
    // read; so is any copy where the package unpacks or clones files whose
    // names it cannot tell (cp /tmp/clone/tool.sh tool.sh), and one from a
    // name it cannot tell where a download went to such a name. A copy to a
    // name put together at run time writes any file at all.
    const QByteArray anyName = QByteArrayLiteral("\x01any");
    for (bool grew = true; grew;) {
        grew = false;
        for (const UnreadCodeRun::FileSides::Copy &copy : state.copies) {
            if (state.writes.contains(copy.target))
                continue;
            // A source named by what the review cannot tell is a download
            // only where one went to such a name, or files were unpacked.
            if (((copy.anySource || state.unpacks) && (state.writesAnything || state.unpacks))
                || std::any_of(copy.sources.cbegin(), copy.sources.cend(),
                    [&](const QByteArray &source) { return state.writes.contains(source); })) {
                state.writes.insert(copy.target);
                grew = true;
            }
        }
    }
    if (state.writes.contains(anyName))
        state.overwrites = true;
    // A file Python runs at its start (a .pth, sitecustomize.py) written with bytes brought in.
    for (const QByteArray &name : std::as_const(state.writes)) {
        if (!state.runs
            && (name.endsWith(".pth") || name == "sitecustomize.py" || name == "usercustomize.py"))
            state.runs = ScanState::SideAt { state.bringsIn->path,
                UnreadCodeRun::Side { state.bringsIn->side.line, name, state.bringsIn->side.lineText } };
    }
    QSet<QByteArray> readFromRepository;
    for (qsizetype at = 0; !state.runs && at < state.runsNamed.size(); ++at) {
        const ScanState::NamedRunAt named = state.runsNamed[at];
        // A file run under a name the package writes at run time runs
        // bytes brought in, shipped or not; one it neither ships nor
        // writes comes from elsewhere and is not the package's to read.
        const bool shipped = state.fileNames.contains(named.run.name);
        // Unpacked or cloned files, and downloads to a name the review cannot
        // tell, have names it cannot know: a file the package does not ship
        // may be one of them (a module run by name only where written by name).
        // A patch, an unpack where it stands or a write to a name the review
        // cannot tell may put any file in place, the package's own
        // included; a clone makes only new ones.
        const bool writesUntold = state.unpacks || state.writesAnything || state.overwrites;
        const bool overwrites = state.overwrites || state.writesAnything;
        QByteArrayView runPath = named.run.path;
        while (runPath.startsWith("./"))
            runPath = runPath.sliced(2);
        const bool unpackedThere = std::any_of(
            state.unpackedInto.cbegin(), state.unpackedInto.cend(), [&](const QByteArray &folder) {
                return runPath.startsWith(folder) || runPath.contains("/" + folder);
            });
        const bool written = unpackedThere || state.writes.contains(named.run.name)
            || (named.run.name == "*" && (!state.writes.isEmpty() || writesUntold))
            || (!named.run.onlyIfWritten && (overwrites || (state.unpacks && !shipped)));
        if (written) {
            state.runs = ScanState::SideAt { named.path,
                UnreadCodeRun::Side { named.run.line, named.run.name, named.run.lineText } };
            break;
        }
        if (named.run.onlyIfWritten || shipped)
            continue;
        const std::optional<std::pair<QByteArray, QString>> file = readFromRepository.size() < 16
            ? repositoryFile(state, named.path, named.run.path)
            : std::nullopt;
        if (file && !readFromRepository.contains(file->first)) {
            readFromRepository.insert(file->first);
            const QString name = file->second.sliced(file->second.lastIndexOf(QLatin1Char('/')) + 1);
            scanRegularFile(state, file->first, name, QFile::encodeName(file->second), file->second, false);
            continue;
        }
        // Neither shipped, nor in the repository, nor written by the
        // package: a program of the machine's, not bytes brought in.
    }
    if (!state.bringsIn || !state.runs)
        return;
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = SecuritySeverity::critical;
    finding.category = SecurityCategory::remoteInstallScript;
    finding.filePath = state.runs->path;
    finding.line = state.runs->side.line;
    // The line as every other finding shows it; what runs is named in the reason.
    finding.snippet = snippetOfLine(state.runs->side.lineText);
    finding.reason = QStringLiteral(
        "The package brings in bytes the review cannot read (%1, line %2: %3) and runs code it does not ship "
        "as a readable file (%4, line %5: %6): what runs cannot be known.")
                         .arg(state.bringsIn->path)
                         .arg(state.bringsIn->side.line)
                         .arg(QString::fromUtf8(state.bringsIn->side.what), state.runs->path)
                         .arg(state.runs->side.line)
                         .arg(QString::fromUtf8(state.runs->side.what));
    finding.detector = QStringLiteral("unread-code-run");
    finding.confidence = 0.90;
    state.findings.append(std::move(finding));
}

} // namespace

const QStringList &dependencyManifestNames()
{
    static const QStringList names { "package.json", "package-lock.json", "pnpm-lock.yaml", "yarn.lock",
        "requirements.txt", "pyproject.toml", "pipfile", "gemfile", "cargo.toml", "go.mod", "package.swift",
        "composer.json" };
    return names;
}

SkillSecurityReport scan(const QString &folder, const QSet<QByteArray> &executables)
{
    ScanState state;
    state.executables = executables;
    QByteArray nativeFolder = QFile::encodeName(folder);
    while (nativeFolder.size() > 1 && nativeFolder.endsWith('/'))
        nativeFolder.chop(1);
    // The folder itself may be reached through links: it is walked by the path
    // given, and its real place, for judging links, is where the kernel opened it.
    const OpenFolder root(::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd() >= 0) {
        state.rootPrefix = nativeFolder == "/" ? nativeFolder : nativeFolder + '/';
        state.rootFd = root.fd();
        walk(state, nativeFolder);
    }
    // One judgement for the whole package, and only for the languages lowered in.
    CommentLanguageSet lowered = 0;
    for (const LoweredFinding &one : state.lowered)
        lowered |= one.languages;
    // A package the scanner does not understand as a whole lowers nothing:
    // with programs of both languages, require runs any file as JavaScript
    // and runpy any file as Python, whatever its name; with an interpreter of
    // its own, env or a package.json script may find it instead of the system's.
    const CommentLanguageSet bothLoaders
        = languageBit(CommentLanguage::python) | languageBit(CommentLanguage::javascript);
    if (!state.lowered.isEmpty()
        && (state.shipsInterpreter || (state.loaderLanguages & bothLoaders) == bothLoaders
            || runsAcrossLanguages(state))) {
        for (const LoweredFinding &one : state.lowered)
            raiseLowered(state.findings[one.index]);
    } else if (lowered) {
        raiseLowered(state.findings, state.lowered, state.programs.languagesReadingThemselves(lowered));
    }
    addEvaluatedText(state);
    addUnreadCodeRun(state);
    SkillSecurityReport report;
    // Whole seconds, as the records store it.
    report.scannedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    report.scannedFileCount = state.scannedFiles;
    report.skippedBinaryFileCount = state.skippedBinary;
    report.skippedLargeFileCount = state.skippedLarge;
    SkillSecurityReport::sortIntoReportOrder(state.findings);
    // The review stays small enough to store and show: the gravest findings
    // are kept, and one more says that the rest were left out.
    if (state.findings.size() > maxFindings) {
        state.findings.resize(maxFindings);
        addUnscannedFinding(state, QString(),
            QStringLiteral(
                "This package could not be scanned whole: it gave more than %1 findings, and only the "
                "first %1 are listed.")
                .arg(maxFindings));
        SkillSecurityReport::sortIntoReportOrder(state.findings);
    }
    report.findings = std::move(state.findings);
    return report;
}

} // namespace SkillSecurityScanner
