// libFuzzer target: the scanner against bsdtar's readings of the same bytes.
// The input is a package's one file (its name chosen by the first byte);
// libarchive with every format and filter, as bsdtar reads a file, and its
// streaming zip reader, as bsdtar reads a pipe, extract what they can. Every
// download line token (example.test/<token>) in a member either reader
// extracts must be in a finding of the scanner, unless the scanner called the
// file unscannable. Seeds: mutated archives from tests/fixtures/archives.
#include "Skills/SkillSecurityScanner.h"

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The regular files a libarchive reader extracts before it stops.
QList<QByteArray> extracted(const QByteArray &bytes, bool streamingZip)
{
    QList<QByteArray> members;
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive *a = reader.get();
    archive_read_support_filter_all(a);
    if (streamingZip) {
        archive_read_support_format_zip_streamable(a);
    } else {
        archive_read_support_format_all(a);
        archive_read_support_format_raw(a);
    }
    if (archive_read_open_memory(a, bytes.constData(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return members;
    archive_entry *entry = nullptr;
    while (archive_read_next_header(a, &entry) >= ARCHIVE_WARN) {
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QByteArray data;
        char chunk[16384];
        la_ssize_t got;
        while ((got = archive_read_data(a, chunk, sizeof chunk)) > 0 && data.size() < 8 * 1024 * 1024)
            data.append(chunk, static_cast<qsizetype>(got));
        members << data;
    }
    return members;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char *const names[] = { "a.zip", "a.tar.gz", "a.bin", "run.sh", "a.gif", "a.py.gz" };
    const QString name = QString::fromLatin1(names[data[0] % std::size(names)]);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    static QTemporaryDir dir;
    const QString package = dir.filePath("package");
    QDir(package).removeRecursively();
    QDir().mkpath(package);
    QFile file(package + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    const SkillSecurityReport report = SkillSecurityScanner::scan(package);
    for (const SecurityFinding &f : report.findings) {
        if (f.severity == SecuritySeverity::critical
            && f.reason.contains(QLatin1String("could not be scanned")))
            return 0;
    }
    static const QRegularExpression token("example\\.test/[A-Za-z0-9_]+\\)");
    for (const bool streaming : { false, true }) {
        for (const QByteArray &member : extracted(bytes, streaming)) {
            const QString text = QString::fromLatin1(member);
            for (auto match = token.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                const QString line = found.captured(0);
                // The line as the scanner and the interpreters end it (LF, CR LF, a lone CR).
                const auto lineEnd = [&](qsizetype from) {
                    const qsizetype lf = member.indexOf('\n', from);
                    const qsizetype cr = member.indexOf('\r', from);
                    return lf < 0 ? cr : cr < 0 ? lf : std::min(lf, cr);
                };
                qsizetype start = found.capturedStart();
                while (start > 0 && member[start - 1] != '\n' && member[start - 1] != '\r')
                    --start;
                const qsizetype end = lineEnd(found.capturedStart());
                // Only a line the rules take for a download or a run counts (a
                // notice on how a binary line reads does not): a mutation may
                // have cut its "curl" away, and then nothing need be found.
                QList<SecurityFinding> alone;
                SkillSecurityScanner::scanText(
                    member.mid(start, end < 0 ? -1 : end - start), QStringLiteral("run.sh"), alone);
                alone.removeIf(
                    [](const SecurityFinding &f) { return f.severity == SecuritySeverity::notice; });
                if (alone.isEmpty())
                    continue;
                // In the review: the token itself, or the same line (the
                // snippet shows a long line's first characters only).
                const bool seen = std::any_of(
                    report.findings.cbegin(), report.findings.cend(), [&](const SecurityFinding &f) {
                        return f.snippet.contains(line) || f.context.contains(line)
                            || std::any_of(alone.cbegin(), alone.cend(), [&](const SecurityFinding &one) {
                                   return !one.snippet.isEmpty() && f.snippet == one.snippet;
                               });
                    });
                // A member a reader extracts that the scanner neither read nor
                // refused: the case is told before the run stops, so a failure
                // in the loaded suite says what it found.
                if (!seen) {
                    std::fprintf(stderr,
                        "MISSED: %s read by libarchive%s, a member's line \"%s\" not in the review\n",
                        qPrintable(name), streaming ? " (streaming zip)" : "", qPrintable(line));
                    for (const SecurityFinding &f : report.findings)
                        std::fprintf(stderr, "  review: %s %s\n", qPrintable(f.filePath),
                            qPrintable(f.reason.left(120)));
                    std::abort();
                }
            }
        }
    }
    return 0;
}
