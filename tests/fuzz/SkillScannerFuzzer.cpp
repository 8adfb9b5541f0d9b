// libFuzzer target: one file of a downloaded skill package, its name and its
// bytes both from the input (the name is the first line, cut at 200 bytes),
// written to a real folder and scanned. The scan must neither crash nor throw,
// and every finding must point at that file with sane fields.
#include "Core/NativeFileNames.h"
#include "Skills/SkillSecurityScanner.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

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
    bool nameFinding = false;
    for (const SecurityFinding &finding : report.findings) {
        if (finding.filePath != shown || (finding.line && *finding.line < 1))
            __builtin_trap();
        nameFinding = nameFinding || finding.reason == QLatin1String("File name is not valid UTF-8");
    }
    if (nameFinding == NativeFileNames::isUtf8(name))
        __builtin_trap(); // a name that is not UTF-8 went unreported
    // The display maps back to the name (a literal "\\x.." in a name is the one ambiguity).
    if (!name.contains('\\') && NativeFileNames::fromDisplay(shown) != name)
        __builtin_trap();
    return 0;
}
