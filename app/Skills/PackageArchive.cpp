#include "Skills/PackageArchive.h"

#include "Core/NativeFileNames.h"
#include "Skills/GzipMembers.h"
#include "Skills/TarHeaders.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdint>
#include <locale.h>
#include <memory>
#include <string_view>
#include <vector>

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
constexpr qsizetype tarBlock = 512;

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

QString overBudget()
{
    return QStringLiteral("it would unpack to more than 64 MiB, or to more than 100 times its own size");
}

QString tooManyMembers()
{
    return QStringLiteral("its archives hold more than 10,000 entries");
}

// A field past either end of the bytes reads as all ones, which every caller
// takes for damage (or for a size too large to be believed).
std::uint32_t little(QByteArrayView bytes, qsizetype at, int width)
{
    if (at < 0 || at + width > bytes.size())
        return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    std::uint32_t value = 0;
    for (int k = width - 1; k >= 0; --k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// A tar header GNU tar accepts: its checksum field, in octal, equals the sum
// of the header's bytes with that field taken as spaces (unsigned or signed).
bool isTarHeader(QByteArrayView block)
{
    if (block.size() < tarBlock)
        return false;
    qsizetype at = 148;
    const qsizetype end = 156;
    while (at < end && block[at] == ' ')
        ++at;
    if (at == end || block[at] < '0' || block[at] > '7')
        return false;
    std::uint32_t stored = 0;
    while (at < end && block[at] >= '0' && block[at] <= '7')
        stored = stored * 8 + static_cast<std::uint32_t>(block[at++] - '0');
    if (at < end && block[at] != ' ' && block[at] != '\0')
        return false;
    std::uint32_t unsignedSum = 0;
    std::int32_t signedSum = 0;
    for (qsizetype k = 0; k < tarBlock; ++k) {
        const char c = (k >= 148 && k < 156) ? ' ' : block[k];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || static_cast<std::int32_t>(stored) == signedSum;
}

bool startsCompressed(QByteArrayView bytes)
{
    return bytes.startsWith("\x1F\x8B") || bytes.startsWith("\x1F\x9D") || bytes.startsWith("BZh")
        || bytes.startsWith("\xFD"
                            "7zXZ")
        || bytes.startsWith("\x28\xB5\x2F\xFD") || bytes.startsWith("LZIP");
}

// Where zipfile takes the end record to be: the last 22 bytes when they are
// one without a comment, else the last marker within reach; -1 for none.
qsizetype zipfilesEndRecord(QByteArrayView bytes)
{
    if (bytes.size() < zipEndRecordBytes)
        return -1;
    const qsizetype last = bytes.size() - zipEndRecordBytes;
    if (bytes.sliced(last).startsWith("PK\x05\x06") && little(bytes, last + 20, 2) == 0)
        return last;
    const qsizetype window = std::min(bytes.size(), zipEndRecordBytes + zipCommentBytes);
    const std::string_view tail(bytes.data() + bytes.size() - window, static_cast<std::size_t>(window));
    const std::size_t found = tail.rfind("PK\x05\x06");
    if (found == std::string_view::npos)
        return -1;
    return bytes.size() - window + static_cast<qsizetype>(found);
}

// End records whose comment reaches exactly the end of the bytes.
int fittingEndRecords(QByteArrayView bytes)
{
    int fitting = 0;
    const qsizetype window = std::min(bytes.size(), zipEndRecordBytes + zipCommentBytes);
    const std::string_view tail(bytes.data() + bytes.size() - window, static_cast<std::size_t>(window));
    for (std::size_t at = tail.find("PK\x05\x06"); at != std::string_view::npos;
         at = tail.find("PK\x05\x06", at + 1)) {
        const qsizetype record = bytes.size() - window + static_cast<qsizetype>(at);
        if (record + zipEndRecordBytes <= bytes.size()
            && record + zipEndRecordBytes + little(bytes, record + 20, 2) == bytes.size())
            ++fitting;
    }
    return fitting;
}

struct ZipEntry
{
    QByteArray name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localOffset = 0;
    bool folderByMode = false;
};

// The zip's entries as its central directory lists them, each checked against
// its local header; the offset of the zip's first byte in the bytes. A string
// for damage.
struct ZipLayout
{
    qsizetype start = 0;
    qsizetype end = 0;
    std::vector<ZipEntry> entries;
};
std::variant<ZipLayout, QString> zipLayout(QByteArrayView bytes)
{
    const qsizetype record = zipfilesEndRecord(bytes);
    if (record < 0)
        return damaged();
    if (record + zipEndRecordBytes + little(bytes, record + 20, 2) != bytes.size()
        || fittingEndRecords(bytes) != 1)
        return damaged();
    const std::uint32_t disk = little(bytes, record + 4, 2);
    const std::uint32_t directoryDisk = little(bytes, record + 6, 2);
    const std::uint32_t entriesHere = little(bytes, record + 8, 2);
    const std::uint32_t entryCount = little(bytes, record + 10, 2);
    const qsizetype directorySize = little(bytes, record + 12, 4);
    const qsizetype directoryOffset = little(bytes, record + 16, 4);
    // Zip64 and split archives are not read: another reader could take them otherwise.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount || entryCount == 0xFFFF
        || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return damaged();
    ZipLayout layout;
    // As zipfile finds a zip put after other bytes.
    layout.start = record - directorySize - directoryOffset;
    layout.end = bytes.size();
    if (layout.start < 0)
        return damaged();
    // A zip stream at the very start is read by a streaming reader from
    // there; after any of the markers it takes for one, it searches on for
    // local headers the directory may not describe.
    if (layout.start > 0
        && (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x01\x02") || bytes.startsWith("PK\x05\x06")
            || bytes.startsWith("PK\x06\x06") || bytes.startsWith("PK\x07\x08") || bytes.startsWith("PK00")))
        return damaged();
    qsizetype at = layout.start + directoryOffset;
    const qsizetype directoryEnd = at + directorySize;
    if (directoryEnd != record)
        return damaged();
    for (std::uint32_t k = 0; k < entryCount; ++k) {
        if (at + 46 > directoryEnd || !bytes.sliced(at).startsWith("PK\x01\x02"))
            return damaged();
        ZipEntry entry;
        const unsigned system = little(bytes, at + 5, 1);
        entry.flags = static_cast<std::uint16_t>(little(bytes, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(little(bytes, at + 10, 2));
        entry.crc = little(bytes, at + 16, 4);
        entry.packedSize = little(bytes, at + 20, 4);
        entry.size = little(bytes, at + 24, 4);
        const qsizetype nameLength = little(bytes, at + 28, 2);
        const qsizetype extraLength = little(bytes, at + 30, 2);
        const qsizetype commentLength = little(bytes, at + 32, 2);
        const std::uint32_t external = little(bytes, at + 38, 4);
        entry.localOffset = little(bytes, at + 42, 4);
        if (at + 46 + nameLength + extraLength + commentLength > directoryEnd)
            return damaged();
        entry.name = bytes.sliced(at + 46, nameLength).toByteArray();
        const std::uint32_t mode = external >> 16;
        entry.folderByMode = (system == 3 && (mode & 0170000) == 0040000) || (external & 0x10) != 0;
        if (entry.packedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || entry.localOffset == 0xFFFFFFFF)
            return damaged();
        layout.entries.push_back(std::move(entry));
        at += 46 + nameLength + extraLength + commentLength;
    }
    if (at != directoryEnd)
        return damaged();
    // The local headers walked from the zip's start, as a streaming reader
    // walks them: the same entries, in the same order, up to the directory.
    qsizetype local = layout.start;
    const qsizetype directoryStart = layout.start + directoryOffset;
    for (const ZipEntry &entry : layout.entries) {
        const bool folderByName = entry.name.endsWith('/');
        if ((entry.folderByMode || folderByName) && entry.size != 0)
            return QStringLiteral("its member %1 is a folder that holds data").arg(quoted(entry.name));
        if (entry.folderByMode && !folderByName)
            return QStringLiteral("its member %1 is a folder by its mode but a file by its name")
                .arg(quoted(entry.name));
        if (layout.start + entry.localOffset != local || local + 30 > directoryStart
            || !bytes.sliced(local).startsWith("PK\x03\x04"))
            return damaged();
        const std::uint16_t flags = static_cast<std::uint16_t>(little(bytes, local + 6, 2));
        const qsizetype nameLength = little(bytes, local + 26, 2);
        const qsizetype extraLength = little(bytes, local + 28, 2);
        if (local + 30 + nameLength + extraLength > directoryStart)
            return damaged();
        if (bytes.sliced(local + 30, nameLength) != entry.name)
            return QStringLiteral("its member %1 has another name in its local header")
                .arg(quoted(entry.name));
        if (little(bytes, local + 8, 2) != entry.method || (flags & 1) != (entry.flags & 1)
            || (flags & 8) != (entry.flags & 8))
            return damaged();
        if (!(flags & 8)
            && (little(bytes, local + 14, 4) != entry.crc || little(bytes, local + 18, 4) != entry.packedSize
                || little(bytes, local + 22, 4) != entry.size))
            return QStringLiteral("its member %1 has other sizes in its local header")
                .arg(quoted(entry.name));
        local += 30 + nameLength + extraLength + entry.packedSize;
        if (flags & 8) {
            // The data descriptor, with or without its signature.
            local += local + 4 <= directoryStart && bytes.sliced(local).startsWith("PK\x07\x08") ? 16 : 12;
        }
        if (local > directoryStart)
            return damaged();
    }
    if (local != directoryStart)
        return damaged();
    return layout;
}

// The regular files of an open reader, handed to visit; names checks against
// expected (the directory's names, in order) when given.
Problem visitEntries(archive *a, QByteArrayView bytes, Budget &budget, const Visit &visit,
    const std::vector<ZipEntry> *expected, std::vector<TarHeaders::Entry> *seen = nullptr)
{
    const qint64 ratioAllowance = std::max(ratioFloor, ratioLimit * static_cast<qint64>(bytes.size()));
    qint64 allowed = std::min(budget.remaining, ratioAllowance);
    std::size_t index = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning is a reading some other reader may not share.
        if (status != ARCHIVE_OK)
            return damaged();
        if (--budget.members < 0)
            return tooManyMembers();
        const char *path = archive_entry_pathname_utf8(entry);
        if (!path)
            path = archive_entry_pathname(entry);
        const QByteArray name = path ? QByteArray(path) : QByteArray();
        if (name.isEmpty())
            return damaged();
        if (seen) {
            TarHeaders::Entry read;
            read.name = name;
            const auto type = archive_entry_filetype(entry);
            read.kind = type == AE_IFREG ? TarHeaders::Entry::Kind::file
                : type == AE_IFDIR       ? TarHeaders::Entry::Kind::folder
                                         : TarHeaders::Entry::Kind::other;
            while (read.kind == TarHeaders::Entry::Kind::folder && read.name.size() > 1
                && read.name.endsWith('/'))
                read.name.chop(1);
            read.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            read.headerAt = archive_read_header_position(a);
            seen->push_back(std::move(read));
        }
        if (expected) {
            if (index >= expected->size()) {
                return damaged();
            }
            QByteArray listed = (*expected)[index].name;
            // libarchive drops a folder's trailing slash and reads a backslash as a slash.
            listed.replace('\\', '/');
            if (name != listed && name + '/' != listed)
                return QStringLiteral("its member %1 is read under two names").arg(quoted(listed));
            ++index;
        }
        if (escapes(name))
            return QStringLiteral("its member %1 leads outside the archive").arg(quoted(name));
        if (archive_entry_hardlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
            return QStringLiteral("its member %1 is a link").arg(quoted(name));
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
                return QStringLiteral("its member %1 is a folder that holds data").arg(quoted(name));
            continue;
        }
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
            // A CRC or checksum that fails is a warning.
            if (got < 0)
                return damaged();
            if (got > allowed)
                return overBudget();
            allowed -= got;
            budget.remaining -= got;
            member.bytes.append(chunk, static_cast<qsizetype>(got));
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) != member.bytes.size())
            return damaged();
        visit(std::move(member));
        // A nested archive read meanwhile spent the same budget.
        allowed = std::min(allowed, budget.remaining);
    }
    if (expected && index != expected->size())
        return damaged();
    return std::nullopt;
}

} // namespace

Readings readingsOf(QByteArrayView bytes)
{
    Readings readings;
    readings.tar = (bytes.size() >= 262 && bytes.sliced(257, 5) == "ustar") || isTarHeader(bytes);
    if (!readings.tar) {
        for (qsizetype at = tarBlock; at + tarBlock <= bytes.size(); at += tarBlock) {
            // Most blocks fail at once: a checksum field holds only octal
            // digits, spaces and NULs, and ends in a space or a NUL.
            const char last = bytes[at + 155];
            if (last != ' ' && last != '\0')
                continue;
            const char *field = bytes.data() + at + 148;
            if (!std::all_of(
                    field, field + 8, [](char c) { return (c >= '0' && c <= '7') || c == ' ' || c == 0; }))
                continue;
            if (isTarHeader(bytes.sliced(at, tarBlock))) {
                readings.tarPastTheStart = true;
                break;
            }
        }
    }
    readings.compressed = startsCompressed(bytes);
    // An end record anywhere: unzip looks further back than zipfile, and a
    // reader may search the whole file.
    readings.zip = bytes.startsWith("PK\x03\x04")
        || std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())).find("PK\x05\x06")
            != std::string_view::npos;
    return readings;
}

bool startsAsArchive(QByteArrayView bytes)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06") || startsCompressed(bytes))
        return true;
    return (bytes.size() >= 262 && bytes.sliced(257, 5) == "ustar") || isTarHeader(bytes);
}

bool endsAsZip(QByteArrayView bytes)
{
    const qsizetype window = std::min(bytes.size(), zipEndRecordBytes + zipCommentBytes);
    const std::string_view tail(bytes.data() + bytes.size() - window, static_cast<std::size_t>(window));
    return tail.find("PK\x05\x06") != std::string_view::npos;
}

// Where the strict readers' walk of a tar parts from libarchive's: a reading
// only one side takes, a member named, typed, sized or placed otherwise, or
// a name that leads out of the archive in the strict readers' reading.
static Problem partedFrom(
    const TarHeaders::Walk &strict, const std::vector<TarHeaders::Entry> &read, qint64 readEnd)
{
    if (strict.problem)
        return strict.problem;
    for (const TarHeaders::Entry &entry : strict.entries) {
        if (escapes(entry.name))
            return QStringLiteral(
                "its member %1 leads outside the archive as GNU tar or Python\u2019s tarfile read it")
                .arg(quoted(entry.name));
    }
    for (std::size_t k = 0; k < std::max(strict.entries.size(), read.size()); ++k) {
        if (k >= strict.entries.size() || k >= read.size())
            return QStringLiteral("GNU tar and Python\u2019s tarfile find other members in it than bsdtar");
        const TarHeaders::Entry &mine = strict.entries[k];
        const TarHeaders::Entry &theirs = read[k];
        if (mine.name != theirs.name || mine.kind != theirs.kind || mine.headerAt != theirs.headerAt
            || (mine.kind == TarHeaders::Entry::Kind::file && mine.size != theirs.size))
            return QStringLiteral(
                "its member %1 is read otherwise by GNU tar and Python\u2019s tarfile than by bsdtar")
                .arg(quoted(theirs.name));
    }
    if (strict.endAt != readEnd)
        return QStringLiteral("GNU tar and Python\u2019s tarfile find other members in it than bsdtar");
    return std::nullopt;
}

Problem readTar(QByteArrayView bytes, Budget &budget, const Visit &visit)
{
    const Utf8NamesWhileReading utf8Names;
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return damaged();
    archive *a = reader.get();
    archive_read_support_format_tar(a);
    if (archive_read_open_memory(a, bytes.data(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return damaged();
    std::vector<TarHeaders::Entry> seen;
    if (const Problem problem = visitEntries(a, bytes, budget, visit, nullptr, &seen))
        return problem;
    if (const Problem problem
        = partedFrom(TarHeaders::walk(bytes, memberLimit), seen, archive_read_header_position(a)))
        return problem;
    return archive_format(a) == ARCHIVE_FORMAT_EMPTY && !bytes.isEmpty() && !isTarHeader(bytes)
            && !std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })
        ? Problem(damaged())
        : std::nullopt;
}

// End records before the last 64 KiB and 22 bytes: zipfile does not look
// there, but unzip looks further and a reader may search the whole file.
static std::vector<qsizetype> farEndRecords(QByteArrayView bytes)
{
    std::vector<qsizetype> records;
    const qsizetype window = std::min(bytes.size(), zipEndRecordBytes + zipCommentBytes);
    // Those that begin before the window, wherever they end.
    const std::string_view head(
        bytes.data(), static_cast<std::size_t>(std::min(bytes.size(), bytes.size() - window + 3)));
    for (std::size_t at = head.find("PK\x05\x06"); at != std::string_view::npos;
         at = head.find("PK\x05\x06", at + 1))
        records.push_back(static_cast<qsizetype>(at));
    return records;
}

static Problem readZipEndingAt(QByteArrayView bytes, Budget &budget, const Visit &visit);

Problem readZip(QByteArrayView bytes, Budget &budget, const Visit &visit)
{
    // A zip64 end record or locator anywhere (a directory entry's comment
    // hides one as well as any other place): libarchive and zipfile take the
    // directory it names, zipimport and unzip the plain end record's.
    const std::string_view all(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (all.find("PK\x06\x06") != std::string_view::npos || all.find("PK\x06\x07") != std::string_view::npos)
        return QStringLiteral("it holds a zip64 end record, which some readers take in place of its end record");
    // Each end record anywhere is a reading some reader may take: the zip it
    // ends is read too, and one that does not read cleanly is damage.
    for (const qsizetype record : farEndRecords(bytes)) {
        const qsizetype end = record + zipEndRecordBytes
            + (record + zipEndRecordBytes <= bytes.size() ? qsizetype(little(bytes, record + 20, 2)) : 0);
        if (end > bytes.size())
            return damaged();
        if (const Problem problem = readZipEndingAt(bytes.first(end), budget, visit))
            return problem;
    }
    if (!bytes.startsWith("PK\x03\x04") && !endsAsZip(bytes))
        return std::nullopt;
    return readZipEndingAt(bytes, budget, visit);
}

static Problem readZipEndingAt(QByteArrayView bytes, Budget &budget, const Visit &visit)
{
    const std::variant<ZipLayout, QString> layout = zipLayout(bytes);
    if (const QString *problem = std::get_if<QString>(&layout))
        return *problem;
    const ZipLayout &zip = std::get<ZipLayout>(layout);
    if (zip.entries.empty())
        return std::nullopt;
    const QByteArrayView own = bytes.sliced(zip.start, zip.end - zip.start);
    const Utf8NamesWhileReading utf8Names;
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return damaged();
    archive *a = reader.get();
    // The directory's reading, as zipfile and unzip take it.
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_memory(a, own.data(), static_cast<size_t>(own.size())) != ARCHIVE_OK)
        return damaged();
    return visitEntries(a, own, budget, visit, &zip.entries);
}

std::variant<Unpacked, QString> unpack(QByteArrayView bytes, Budget &budget)
{
    if (!startsCompressed(bytes))
        return damaged();
    const Utf8NamesWhileReading utf8Names;
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return damaged();
    archive *a = reader.get();
    // Only the filter the magic names.
    if (bytes.startsWith("\x1F\x8B"))
        archive_read_support_filter_gzip(a);
    else if (bytes.startsWith("\x1F\x9D"))
        archive_read_support_filter_compress(a);
    else if (bytes.startsWith("BZh"))
        archive_read_support_filter_bzip2(a);
    else if (bytes.startsWith("LZIP"))
        archive_read_support_filter_lzip(a);
    else if (bytes.startsWith("\x28\xB5\x2F\xFD"))
        archive_read_support_filter_zstd(a);
    else
        archive_read_support_filter_xz(a);
    archive_read_support_format_raw(a);
    if (archive_read_open_memory(a, bytes.data(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return damaged();
    archive_entry *entry = nullptr;
    if (archive_read_next_header(a, &entry) != ARCHIVE_OK || archive_filter_count(a) < 2)
        return damaged();
    if (--budget.members < 0)
        return tooManyMembers();
    Unpacked unpacked;
    const char *path = archive_entry_pathname(entry);
    if (path && bytes.startsWith("\x1F\x8B")
        && (static_cast<unsigned char>(bytes.size() > 3 ? bytes[3] : 0) & 0x08))
        unpacked.storedName = path;
    const qint64 ratioAllowance = std::max(ratioFloor, ratioLimit * static_cast<qint64>(bytes.size()));
    qint64 allowed = std::min(budget.remaining, ratioAllowance);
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
        unpacked.bytes.append(chunk, static_cast<qsizetype>(got));
    }
    // A failed check or trailing bytes that libarchive passed over.
    if (bytes.startsWith("\x1F\x8B") && !GzipMembers::areWhole(bytes, unpacked.bytes.size()))
        return damaged();
    return unpacked;
}

// A line that opens a uuencoded or base64 block as libarchive's uu filter
// looks for one ("begin 644 name", "begin-base64 644 name"); the offset of
// its name, or -1. The filter looks in the first 128 KiB; this looks anywhere.
static qsizetype encodedBlockName(QByteArrayView bytes)
{
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t at = text.find("begin"); at != std::string_view::npos; at = text.find("begin", at + 1)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        std::size_t mode = at + 5;
        if (text.substr(mode).starts_with(" "))
            mode += 1;
        else if (text.substr(mode).starts_with("-base64 "))
            mode += 8;
        else
            continue;
        if (mode + 4 <= text.size() && text[mode] >= '0' && text[mode] <= '7' && text[mode + 1] >= '0'
            && text[mode + 1] <= '7' && text[mode + 2] >= '0' && text[mode + 2] <= '7' && text[mode + 3] == ' ')
            return static_cast<qsizetype>(mode + 4);
    }
    return -1;
}

// Streams libarchive hands to an outside program (lzop, grzip, lrzip): never
// run here, so never read.
static bool compressedByAProgram(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\x89LZO\0\r\n\x1A\n", 9)) || bytes.startsWith("GRZipII")
        || bytes.startsWith("LRZI");
}

// The format libarchive took the bytes as, for the reader: its own name for
// it where it gives one, else the family's (its WARC reader names none).
static QString formatName(archive *a)
{
    if (const char *name = archive_format_name(a); name && *name)
        return QString::fromUtf8(name);
    static const std::pair<int, const char *> families[] = { { ARCHIVE_FORMAT_CPIO, "cpio" },
        { ARCHIVE_FORMAT_SHAR, "shar" }, { ARCHIVE_FORMAT_TAR, "tar" }, { ARCHIVE_FORMAT_ISO9660, "ISO9660" },
        { ARCHIVE_FORMAT_ZIP, "ZIP" }, { ARCHIVE_FORMAT_EMPTY, "empty" }, { ARCHIVE_FORMAT_AR, "ar" },
        { ARCHIVE_FORMAT_MTREE, "mtree" }, { ARCHIVE_FORMAT_RAW, "raw" }, { ARCHIVE_FORMAT_XAR, "xar" },
        { ARCHIVE_FORMAT_LHA, "lha" }, { ARCHIVE_FORMAT_CAB, "CAB" }, { ARCHIVE_FORMAT_RAR, "RAR" },
        { ARCHIVE_FORMAT_7ZIP, "7-Zip" }, { ARCHIVE_FORMAT_WARC, "WARC" }, { ARCHIVE_FORMAT_RAR_V5, "RAR5" } };
    const int family = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    for (const auto &[code, name] : families) {
        if (code == family)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("libarchive's format 0x%1").arg(archive_format(a), 0, 16);
}

OtherReading otherReading(QByteArrayView bytes, const Readings &readings, Budget &budget)
{
    OtherReading other;
    if (bytes.isEmpty())
        return other;
    if (compressedByAProgram(bytes)) {
        other.problem = QStringLiteral("it is compressed in a format read only by an outside program");
        return other;
    }
    const Utf8NamesWhileReading utf8Names;
    {
        // The filters the readings above do not apply, each built into
        // libarchive (one that needs an outside program is not used).
        ArchiveReader reader(archive_read_new());
        if (!reader) {
            other.problem = damaged();
            return other;
        }
        archive *a = reader.get();
        // The uu filter looks for its "begin" line in the first 128 KiB;
        // encodedBlockName looks everywhere, so a file without one is spared its walk.
        const bool encoded = encodedBlockName(bytes) >= 0;
        if (encoded)
            archive_read_support_filter_uu(a);
        archive_read_support_filter_rpm(a);
        static const bool lzmaBuiltIn = [] {
            ArchiveReader probe(archive_read_new());
            return probe && archive_read_support_filter_lzma(probe.get()) == ARCHIVE_OK;
        }();
        static const bool lz4BuiltIn = [] {
            ArchiveReader probe(archive_read_new());
            return probe && archive_read_support_filter_lz4(probe.get()) == ARCHIVE_OK;
        }();
        if (lzmaBuiltIn)
            archive_read_support_filter_lzma(a);
        if (lz4BuiltIn)
            archive_read_support_filter_lz4(a);
        archive_read_support_format_raw(a);
        archive_entry *entry = nullptr;
        if (archive_read_open_memory(a, bytes.data(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK
            || archive_read_next_header(a, &entry) != ARCHIVE_OK) {
            other.problem = damaged();
            return other;
        }
        if (archive_filter_count(a) > 1) {
            if (--budget.members < 0) {
                other.problem = tooManyMembers();
                return other;
            }
            Unpacked decoded;
            if (const qsizetype name = encodedBlockName(bytes);
                name >= 0 && archive_filter_code(a, 0) == ARCHIVE_FILTER_UU) {
                qsizetype end = name;
                while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                    ++end;
                decoded.storedName = bytes.sliced(name, end - name).toByteArray();
            }
            const qint64 ratioAllowance
                = std::max(ratioFloor, ratioLimit * static_cast<qint64>(bytes.size()));
            qint64 allowed = std::min(budget.remaining, ratioAllowance);
            char chunk[64 * 1024];
            for (;;) {
                const la_ssize_t got = archive_read_data(a, chunk, sizeof chunk);
                if (got == 0)
                    break;
                // What was decoded before the failure is read all the same.
                if (got < 0) {
                    other.problem = damaged();
                    break;
                }
                if (got > allowed) {
                    other.problem = overBudget();
                    break;
                }
                allowed -= got;
                budget.remaining -= got;
                decoded.bytes.append(chunk, static_cast<qsizetype>(got));
            }
            other.decoded = std::move(decoded);
            if (other.problem)
                return other;
        }
    }
    // The format libarchive chooses from the bytes as they are. Its readers
    // of RAR, RAR5, 7-Zip and zip cost far more to set up than any other,
    // and bid only for bytes that start as they look for (their signature,
    // "PK", or a self-extracting program's "MZ" or ELF): for any other bytes
    // the rest of its readers decide alone, as they would with those.
    const bool heavyFormats = bytes.startsWith("Rar!") || bytes.startsWith("7z") || bytes.startsWith("PK")
        || bytes.startsWith("MZ") || bytes.startsWith("\x7F" "ELF") || readings.zip;
    ArchiveReader reader(archive_read_new());
    if (!reader) {
        other.problem = damaged();
        return other;
    }
    archive *a = reader.get();
    if (heavyFormats) {
        archive_read_support_format_all(a);
    } else {
        archive_read_support_format_ar(a);
        archive_read_support_format_cab(a);
        archive_read_support_format_cpio(a);
        archive_read_support_format_empty(a);
        archive_read_support_format_iso9660(a);
        archive_read_support_format_lha(a);
        archive_read_support_format_mtree(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_xar(a);
        archive_read_support_format_warc(a);
    }
    archive_entry *entry = nullptr;
    if (archive_read_open_memory(a, bytes.data(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return other;
    const int firstHeader = archive_read_next_header(a, &entry);
    if (firstHeader < ARCHIVE_WARN)
        return other;
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    // libarchive bids mtree on many a short line of plain text, then warns
    // that each line lacks a type, and bsdtar makes nothing of them: an mtree
    // list is one with an entry that reads whole.
    if (format == ARCHIVE_FORMAT_MTREE) {
        int step = firstHeader;
        while (step == ARCHIVE_WARN)
            step = archive_read_next_header(a, &entry);
        if (step != ARCHIVE_OK)
            return other;
    }
    if ((format == ARCHIVE_FORMAT_ZIP && !readings.zip)
        || (format == ARCHIVE_FORMAT_TAR && !readings.tar && !readings.tarPastTheStart)) {
        other.problem = QStringLiteral("bsdtar finds an archive in it where no other reader looks");
    } else if (format != ARCHIVE_FORMAT_ZIP && format != ARCHIVE_FORMAT_TAR && format != ARCHIVE_FORMAT_RAW
        && format != ARCHIVE_FORMAT_EMPTY) {
        // An mtree list is an archive to bsdtar, whose members are files it
        // names on disk with the modes it gives (an execute bit the package
        // did not commit): not read here.
        other.problem = QStringLiteral("bsdtar reads it as an archive in a format not read here (%1)")
                            .arg(formatName(a));
    }
    return other;
}

Problem read(QByteArrayView bytes, Budget &budget, const Visit &visit)
{
    const Readings readings = readingsOf(bytes);
    if (readings.tarPastTheStart)
        return damaged();
    if (readings.tar) {
        if (const Problem problem = readTar(bytes, budget, visit))
            return problem;
    }
    if (readings.compressed) {
        std::variant<Unpacked, QString> unpacked = unpack(bytes, budget);
        if (const QString *problem = std::get_if<QString>(&unpacked))
            return *problem;
        Unpacked &stream = std::get<Unpacked>(unpacked);
        const Readings inner = readingsOf(stream.bytes);
        if (inner.tar || inner.tarPastTheStart) {
            if (const Problem problem = read(stream.bytes, budget, visit))
                return problem;
        } else {
            visit({ stream.storedName.isEmpty() ? QByteArray("data") : stream.storedName,
                std::move(stream.bytes), false });
        }
    }
    if (readings.zip) {
        if (const Problem problem = readZip(bytes, budget, visit))
            return problem;
    }
    OtherReading other = otherReading(bytes, readings, budget);
    if (other.decoded) {
        const Readings inner = readingsOf(other.decoded->bytes);
        if (inner.any()) {
            if (const Problem problem = read(other.decoded->bytes, budget, visit))
                return problem;
        } else {
            const QByteArray stored = other.decoded->storedName;
            visit({ stored.isEmpty() ? QByteArray("data") : stored.sliced(stored.lastIndexOf('/') + 1),
                std::move(other.decoded->bytes), false });
        }
    }
    return other.problem;
}

} // namespace PackageArchive
