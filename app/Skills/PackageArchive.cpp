#include "Skills/PackageArchive.h"

#include "Core/NativeFileNames.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <memory>
#include <string_view>

namespace PackageArchive {
namespace {

struct ArchiveFree
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// The 22-byte end record and the longest comment a zip may carry after it.
constexpr qsizetype zipEndRecordBytes = 22;
constexpr qsizetype zipCommentBytes = 0xFFFF;

QString quoted(QByteArrayView name)
{
    return QStringLiteral("\u201C%1\u201D")
        .arg(NativeFileNames::display(name.first(std::min<qsizetype>(name.size(), 200))));
}

// Whether the member's name leads out of the folder it would be unpacked
// into: an absolute name, a drive letter, or a ".." component, with either
// slash taken as a separator (unzip tools on Windows do).
bool escapes(QByteArrayView name)
{
    if (name.startsWith('/') || name.startsWith('\\'))
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= name.size(); ++at) {
        if (at == name.size() || name[at] == '/' || name[at] == '\\') {
            if (name.sliced(start, at - start) == "..")
                return true;
            start = at + 1;
        }
    }
    return false;
}

// libarchive converts member names to the thread's character set and gives
// none for a name it cannot convert: names are read in UTF-8 whatever the
// program's locale (the C locale would lose every name that is not ASCII).
class Utf8NamesWhileReading
{
public:
    Utf8NamesWhileReading()
    {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            m_previous = uselocale(utf8);
    }
    ~Utf8NamesWhileReading()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8NamesWhileReading(const Utf8NamesWhileReading &) = delete;
    Utf8NamesWhileReading &operator=(const Utf8NamesWhileReading &) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

QString damaged()
{
    return QStringLiteral("it is a damaged archive");
}

} // namespace

bool startsAsArchive(QByteArrayView bytes)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return true;
    if (bytes.startsWith("\x1F\x8B") || bytes.startsWith("BZh")
        || bytes.startsWith("\xFD"
                            "7zXZ")
        || bytes.startsWith("\x28\xB5\x2F\xFD"))
        return true;
    // ustar (POSIX, and GNU's "ustar  ") at offset 257 of the first header.
    return bytes.size() >= 262 && bytes.sliced(257, 5) == "ustar";
}

bool endsAsZip(QByteArrayView bytes)
{
    const qsizetype window = std::min(bytes.size(), zipEndRecordBytes + zipCommentBytes);
    const std::string_view tail(bytes.data() + bytes.size() - window, static_cast<std::size_t>(window));
    return tail.find("PK\x05\x06") != std::string_view::npos;
}

std::optional<QString> read(QByteArrayView bytes, Budget &budget, const std::function<void(Member &&)> &visit)
{
    const Utf8NamesWhileReading utf8Names;
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return damaged();
    archive *a = reader.get();
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    // A single compressed file (notes.py.gz) is its one member.
    archive_read_support_format_raw(a);
    if (archive_read_open_memory(a, bytes.data(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return damaged();
    const qint64 ratioAllowance = std::max(ratioFloor, ratioLimit * static_cast<qint64>(bytes.size()));
    qint64 allowed = std::min(budget.remaining, ratioAllowance);
    const auto overBudget = [] {
        return QStringLiteral("it would unpack to more than 64 MiB, or to more than 100 times its own size");
    };
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return damaged();
        // Raw bytes taken for a single file are an archive only when a filter unpacked them.
        if (archive_format(a) == ARCHIVE_FORMAT_RAW && archive_filter_count(a) < 2)
            return damaged();
        // As UTF-8 where the archive says what it is in; its own bytes otherwise.
        const char *path = archive_entry_pathname_utf8(entry);
        if (!path)
            path = archive_entry_pathname(entry);
        const QByteArray name = path ? QByteArray(path) : QByteArray();
        if (name.isEmpty())
            return damaged();
        if (escapes(name))
            return QStringLiteral("its member %1 leads outside the archive").arg(quoted(name));
        if (archive_entry_hardlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
            return QStringLiteral("its member %1 is a link").arg(quoted(name));
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        if (archive_entry_filetype(entry) != AE_IFREG)
            return QStringLiteral("its member %1 is not a regular file").arg(quoted(name));
        if (archive_entry_is_encrypted(entry))
            return QStringLiteral("its member %1 is encrypted").arg(quoted(name));
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > allowed)
            return overBudget();
        Member member;
        member.name = name;
        member.executable = (archive_entry_mode(entry) & 0111) != 0;
        char chunk[64 * 1024];
        for (;;) {
            const la_ssize_t got = archive_read_data(a, chunk, sizeof chunk);
            if (got == 0)
                break;
            if (got < 0)
                return damaged();
            if (got > allowed)
                return overBudget();
            allowed -= got;
            budget.remaining -= got;
            member.bytes.append(chunk, static_cast<qsizetype>(got));
        }
        visit(std::move(member));
        // A nested archive read meanwhile spent the same budget.
        allowed = std::min(allowed, budget.remaining);
    }
    return std::nullopt;
}

} // namespace PackageArchive
