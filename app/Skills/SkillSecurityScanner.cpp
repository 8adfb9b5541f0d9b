#include "Skills/SkillSecurityScanner.h"

#include "Core/NativeFileNames.h"
#include "Core/PackageFileReader.h"
#include "Skills/CommentLanguages.h"
#include "Skills/FirstReadFence.h"
#include "Skills/LoweredFinding.h"
#include "Skills/PackageArchive.h"
#include "Skills/PackageFileText.h"
#include "Skills/PackageSelfReading.h"
#include "Skills/SecurityCategory.h"
#include "Skills/SourceEncodingDeclaration.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace SkillSecurityScanner {
namespace {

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
    // What is left to unpack of the archive being read, with those inside it.
    PackageArchive::Budget archiveBudget;
    qint64 scannedFiles = 0;
    qint64 skippedBinary = 0;
    qint64 skippedLarge = 0;
};

void addFileLevelFinding(ScanState &state, QLatin1String category, const QString &path, const char *reason,
    const char *detector, double confidence, SecuritySeverity severity = SecuritySeverity::notice)
{
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = severity;
    finding.category = category;
    finding.filePath = path;
    finding.reason = QString::fromLatin1(reason);
    finding.detector = QString::fromLatin1(detector);
    finding.confidence = confidence;
    state.findings.append(std::move(finding));
}

bool hasHiddenComponent(const QString &relativePath)
{
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(pieces.cbegin(), pieces.cend(),
        [](const QString &piece) { return piece.startsWith(QLatin1Char('.')); });
}

// A file the line rules never saw that could still be run or followed.
void addUnscannedFinding(ScanState &state, const QString &relativePath, const char *reason)
{
    addFileLevelFinding(state, SecurityCategory::minifiedOrObfuscated, relativePath, reason, "obfuscation",
        0.90, SecuritySeverity::critical);
}

// What the package as a whole does that decides whether any comment of it
// may lower: its comments are read in one language only when no program of
// the other could load the file, and an interpreter found by name is the
// system's only when the package ships none of that name.
void notePackageFile(ScanState &state, const QString &relativePath, QByteArrayView bytes)
{
    const qsizetype lineEnd = bytes.indexOf('\n');
    state.loaderLanguages |= CommentLanguages::loaderLanguagesOf(relativePath,
        lineEnd < 0 ? bytes.first(std::min<qsizetype>(bytes.size(), 4096)) : bytes.first(lineEnd));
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

void scanContents(ScanState &state, const QString &name, const QString &relativePath, const QByteArray &bytes,
    bool executable, int depth);

// One member of an archive the package ships, as a file of the package named
// "<archive>!/<member>".
void scanMember(ScanState &state, const QString &archivePath, const PackageArchive::Member &member, int depth)
{
    const QString memberPath = archivePath + QLatin1String("!/") + NativeFileNames::display(member.name);
    const QString memberName = memberPath.sliced(memberPath.lastIndexOf(QLatin1Char('/')) + 1);
    ++state.scannedFiles;
    if (!NativeFileNames::isUtf8(member.name))
        addFileLevelFinding(state, SecurityCategory::hiddenPath, memberPath, "File name is not valid UTF-8",
            "structure", 0.95, SecuritySeverity::critical);
    if (hasHiddenComponent(memberPath))
        addFileLevelFinding(state, SecurityCategory::hiddenPath, memberPath,
            "Hidden file is present in the skill package.", "structure", 0.75);
    if (dependencyManifestNames().contains(memberName.toLower()))
        addFileLevelFinding(state, SecurityCategory::dependencyManifest, memberPath,
            "Dependency manifest should be reviewed before installing or running anything.", "dependency", 0.85);
    noteInterpreterName(state, memberPath);
    scanContents(state, memberName, memberPath, member.bytes, member.executable, depth + 1);
}

// The members of an archive the package ships, each scanned as a file of the
// package; the archive is unscannable when any part of it cannot be read
// (what came before that part is scanned).
void scanArchive(ScanState &state, const QString &archivePath, const QByteArray &bytes, int depth)
{
    if (depth >= PackageArchive::maxDepth) {
        addUnscannedFinding(
            state, archivePath, "This file could not be scanned: it is an archive nested more than 3 deep.");
        return;
    }
    const std::optional<QString> problem = PackageArchive::read(bytes, state.archiveBudget,
        [&](PackageArchive::Member &&member) { scanMember(state, archivePath, member, depth); });
    if (problem)
        addUnscannedFinding(
            state, archivePath, ("This file could not be scanned: " + *problem + ".").toUtf8().constData());
}

// One file's bytes, whole (up to the archive budget): a file of the folder or
// a member of an archive (depth: how many archives it lies in).
void scanContents(ScanState &state, const QString &name, const QString &relativePath, const QByteArray &bytes,
    bool executable, int depth)
{
    const QByteArrayView head
        = QByteArrayView(bytes).first(std::min(bytes.size(), PackageFileReader::headBytes));
    notePackageFile(state, relativePath, bytes);
    // Loaded or run as compiled code: nothing in it can be read, and skipping
    // it would pass code no one read.
    if (PackageFileText::isCompiledCode(name, head)) {
        ++(bytes.size() > PackageFileReader::maxTextBytes ? state.skippedLarge : state.skippedBinary);
        addUnscannedFinding(state, relativePath, "This file could not be scanned: it is compiled code.");
        return;
    }
    if (PackageArchive::startsAsArchive(bytes)) {
        if (depth == 0)
            state.archiveBudget = {};
        scanArchive(state, relativePath, bytes, depth);
        return;
    }
    // Anything ending in a zip (an image, a script) is importable by Python
    // as one; its own bytes are judged as well.
    if (PackageArchive::endsAsZip(bytes)) {
        if (depth == 0)
            state.archiveBudget = {};
        scanArchive(state, relativePath, bytes, depth);
    }
    const bool runnable = PackageFileText::isRunnable(name, head, executable);
    // Only a format nothing runs is data: a loader runs a file of any name.
    const bool data = !runnable && PackageFileText::isDataFormat(head);
    if (bytes.size() > PackageFileReader::maxTextBytes) {
        ++state.skippedLarge;
        if (!data)
            addUnscannedFinding(
                state, relativePath, "This file could not be scanned: it is larger than 1,000,000 bytes.");
        return;
    }
    // A shell drops zero bytes and reads what is left: "ba\0sh" runs bash, and
    // so does UTF-16's "b\0a\0s\0h\0". A file that is run or followed is
    // judged by its raw bytes, unscannable wherever it holds one; only
    // PowerShell decodes its file by the byte-order mark. Other text is
    // decoded, and unread only for a zero byte near its start.
    const bool decodable = !runnable || PackageFileText::isDecodedByItsMark(name, executable);
    const std::optional<QByteArray> decoded
        = decodable ? PackageFileText::fromMarkedUnicode(bytes) : std::nullopt;
    const QByteArray &text = decoded ? *decoded : bytes;
    // Invalid UTF-8 is no reason to skip a file: a shell runs it all the same.
    if (PackageFileReader::looksBinary(text) || (runnable && text.contains('\0'))) {
        ++state.skippedBinary;
        // node reads a zero byte inside a comment and runs the rest.
        if (!data)
            addUnscannedFinding(state, relativePath, "This file could not be scanned: it holds a zero byte.");
        return;
    }
    // Python and Ruby decode a file as its first lines declare; "+AAo-" is a line end in UTF-7.
    const SourceEncodingDeclaration declared = SourceEncodingDeclaration::ofFile(name, text);
    if (declared.decoding == SourceEncodingDeclaration::Decoding::unsupported) {
        addUnscannedFinding(state, relativePath,
            ("This file could not be scanned: it declares the " + declared.name + " encoding.").constData());
        return;
    }
    const QByteArray utf8Text = declared.utf8Text(text);
    FirstReadFence firstReadFence(utf8Text);
    state.programs.add(relativePath, utf8Text, firstReadFence);
    scanTextLowering(utf8Text, relativePath, state.findings, executable, state.lowered, firstReadFence);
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
            "Hidden file is present in the skill package.", "structure", 0.75);
    if (dependencyManifestNames().contains(name.toLower()))
        addFileLevelFinding(state, SecurityCategory::dependencyManifest, relativePath,
            "Dependency manifest should be reviewed before installing or running anything.", "dependency",
            0.85);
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
        // Only its first bytes were read.
        ++state.skippedLarge;
        notePackageFile(state, relativePath, contents.head);
        if (PackageFileText::isCompiledCode(name, contents.head))
            addUnscannedFinding(state, relativePath, "This file could not be scanned: it is compiled code.");
        else if (PackageFileText::isRunnable(name, contents.head, executable)
            || !PackageFileText::isDataFormat(contents.head))
            addUnscannedFinding(
                state, relativePath, "This file could not be scanned: it is larger than 1,000,000 bytes.");
        return;
    }
    case PackageFileReader::Contents::Kind::read:
        break;
    }
    scanContents(state, name, relativePath, contents.bytes, executable, 0);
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

// Names are walked as bytes: one that is not UTF-8 is scanned like any other,
// shown escaped ("d\xFE") and reported, since it can hide from a reader.
// The root folder, open already (state.rootFd), is walked first.
void walk(ScanState &state, const QByteArray &rootPath)
{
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
                    "File name is not valid UTF-8", "structure", 0.95, SecuritySeverity::critical);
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
                        "Hidden directory is present in the skill package.", "structure", 0.75);
                // A linked folder is reported but not entered: its real place is walked anyway.
                if (!isLink)
                    folders.append(path);
            } else if (S_ISREG(status.st_mode) && isLink) {
                scanRegularFile(
                    state, path, name, nativeRelativePath, relativePath, (status.st_mode & 0111) != 0);
            } else if (S_ISREG(status.st_mode)) {
                scanRegularFile(
                    state, path, name, nativeRelativePath, relativePath, false, folderFd, entryName);
            }
        }
    }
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
    if (state.shipsInterpreter || (state.loaderLanguages & bothLoaders) == bothLoaders) {
        for (const LoweredFinding &one : state.lowered)
            raiseLowered(state.findings[one.index]);
    } else if (lowered) {
        raiseLowered(state.findings, state.lowered, state.programs.languagesReadingThemselves(lowered));
    }
    SkillSecurityReport report;
    // Whole seconds, as the records store it.
    report.scannedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    report.scannedFileCount = state.scannedFiles;
    report.skippedBinaryFileCount = state.skippedBinary;
    report.skippedLargeFileCount = state.skippedLarge;
    SkillSecurityReport::sortIntoReportOrder(state.findings);
    report.findings = std::move(state.findings);
    return report;
}

} // namespace SkillSecurityScanner
