#include "Skills/TarHeaders.h"

#include "Core/NativeFileNames.h"

#include <algorithm>
#include <cstdint>

namespace TarHeaders {
namespace {

constexpr qsizetype block = 512;

QString quoted(QByteArrayView text)
{
    return QStringLiteral("\u201C%1\u201D")
        .arg(NativeFileNames::display(text.first(std::min<qsizetype>(text.size(), 200))));
}

// Up to the first NUL, as every reader cuts a header's text fields.
QByteArrayView field(QByteArrayView header, qsizetype at, qsizetype width)
{
    const QByteArrayView all = header.sliced(at, width);
    const qsizetype end = all.indexOf('\0');
    return end < 0 ? all : all.first(end);
}

// A numeric field every reader reads alike: octal digits between spaces
// (then NULs), or GNU's base-256 with its top bit set. tarfile, GNU tar and
// libarchive each accept other spellings ("1_0", "12x", a leading newline)
// and read them differently: nullopt.
std::optional<qint64> number(QByteArrayView header, qsizetype at, qsizetype width)
{
    const QByteArrayView raw = header.sliced(at, width);
    if (static_cast<unsigned char>(raw[0]) == 0x80) {
        qint64 value = 0;
        for (qsizetype k = 1; k < width; ++k) {
            if (value > (qint64(1) << 52))
                return std::nullopt;
            value = value << 8 | static_cast<unsigned char>(raw[k]);
        }
        return value;
    }
    const QByteArrayView text = field(header, at, width);
    qsizetype k = 0;
    while (k < text.size() && text[k] == ' ')
        ++k;
    qint64 value = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '7')
        value = value * 8 + (text[k++] - '0');
    while (k < text.size() && text[k] == ' ')
        ++k;
    if (k != text.size())
        return std::nullopt;
    return value;
}

// The checksum GNU tar and tarfile accept: the stored octal value equals the
// header's sum with the field taken as spaces, unsigned or signed.
bool checksumHolds(QByteArrayView header)
{
    const std::optional<qint64> stored = number(header, 148, 8);
    if (!stored || static_cast<unsigned char>(header[148]) == 0x80)
        return false;
    std::int64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (qsizetype k = 0; k < block; ++k) {
        const char c = (k >= 148 && k < 156) ? ' ' : header[k];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return *stored == unsignedSum || *stored == signedSum;
}

struct Record
{
    QByteArray key;
    QByteArray value;
};

// An extended attribute's value is the file's own bytes; no reader names,
// sizes or places a member by it.
bool isAttribute(QByteArrayView key)
{
    return key.startsWith("SCHILY.xattr.") || key.startsWith("LIBARCHIVE.xattr.");
}

// "length key=value\n" records filling the data exactly, as a canonical
// writer spells them: the length in decimal without leading zeros, a key,
// and a value without a newline (and, but for an attribute's, without NUL
// and in UTF-8). npm's node-tar splits the data at newlines and drops a line whose
// length it counts otherwise in UTF-8, so it then sees the same records.
std::optional<std::vector<Record>> records(QByteArrayView data)
{
    std::vector<Record> out;
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype k = at;
        qint64 length = 0;
        while (k < data.size() && data[k] >= '0' && data[k] <= '9' && length < (qint64(1) << 40))
            length = length * 10 + (data[k++] - '0');
        if (k == at || data[at] == '0' || k >= data.size() || data[k] != ' ' || length <= k - at + 1
            || at + length > data.size() || data[at + length - 1] != '\n')
            return std::nullopt;
        const QByteArrayView body = data.sliced(k + 1, at + length - 1 - (k + 1));
        const qsizetype equals = body.indexOf('=');
        if (equals <= 0 || body.contains('\n') || body.first(equals).contains('\0'))
            return std::nullopt;
        const QByteArrayView value = body.sliced(equals + 1);
        if (!isAttribute(body.first(equals))
            && (value.contains('\0') || QString::fromUtf8(value).toUtf8() != value))
            return std::nullopt;
        out.push_back({ body.first(equals).toByteArray(), body.sliced(equals + 1).toByteArray() });
        at += length;
    }
    return out;
}

bool allZero(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// A text field as a canonical writer leaves it: NULs only, if any, after its
// text. Readers that keep bytes past the first NUL (GNU tar's long names,
// node-tar before a newline) then read the same name.
bool fieldIsClean(QByteArrayView header, qsizetype at, qsizetype width)
{
    const QByteArrayView all = header.sliced(at, width);
    const qsizetype end = all.indexOf('\0');
    return end < 0 || allZero(all.sliced(end));
}

// Keys a global record may set that change no member's name, size, type or
// place (git archive's "comment" among them).
bool changesNoMember(const QByteArray &key)
{
    static const QByteArrayView harmless[]
        = { "comment", "mtime", "atime", "ctime", "uid", "gid", "uname", "gname", "charset" };
    return std::find(std::begin(harmless), std::end(harmless), key) != std::end(harmless);
}

std::optional<qint64> decimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 17)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

qint64 padded(qint64 size)
{
    return (size + block - 1) / block * block;
}

} // namespace

Walk walk(QByteArrayView bytes, qsizetype maxEntries)
{
    Walk result;
    std::optional<QByteArray> pendingName;
    // -1: no extended record set the next member's size.
    qint64 pendingSize = -1;
    qint64 runStart = -1;
    const auto stop = [&](qint64 at, std::optional<QString> problem = std::nullopt) {
        result.endAt = at;
        if (!problem && runStart >= 0)
            problem = QStringLiteral("it ends with an extended header that no member follows");
        result.problem = std::move(problem);
        return result;
    };
    qint64 at = 0;
    for (;;) {
        if (at + block > bytes.size())
            return allZero(bytes.sliced(at))
                ? stop(at)
                : stop(
                    at, QStringLiteral("it ends in a part of a block, which tar readers read differently"));
        const QByteArrayView header = bytes.sliced(at, block);
        // Readers part at the first zero block: most end there, node-tar
        // only at two in a row, GNU tar's -i reads past them. A canonical
        // tar is zero from there to its end.
        if (allZero(header))
            return allZero(bytes.sliced(at))
                ? stop(at)
                : stop(at,
                    QStringLiteral("it holds data after an end-of-archive block, which some tar readers "
                                   "read on into"));
        if (!checksumHolds(header))
            return stop(at,
                QStringLiteral("it holds a block that is neither a tar header nor the end of the archive"));
        if (!fieldIsClean(header, 0, 100) || !fieldIsClean(header, 157, 100)
            || !fieldIsClean(header, 345, 155))
            return stop(at,
                QStringLiteral("a header's name field holds bytes after its end, which some tar readers "
                               "keep"));
        if (runStart < 0)
            runStart = at;
        const char type = header[156];
        const std::optional<qint64> headerSize = number(header, 124, 12);
        if (!headerSize)
            return stop(at,
                QStringLiteral("a header's size field is spelled so that tar readers read it differently"));
        const qint64 dataAt = at + block;
        const bool extension = type == 'x' || type == 'X' || type == 'g' || type == 'L' || type == 'K';
        if (extension) {
            if (dataAt + padded(*headerSize) > bytes.size())
                return stop(at, QStringLiteral("it is a damaged archive"));
            const QByteArrayView data = bytes.sliced(dataAt, *headerSize);
            // Python's tarfile reads an extended header through its whole
            // last block, GNU tar a long name up to its first NUL there.
            if (!allZero(bytes.sliced(dataAt + *headerSize, padded(*headerSize) - *headerSize)))
                return stop(at,
                    QStringLiteral("an extended header's padding holds data, which some tar readers read"));
            if (type == 'L' || type == 'K') {
                // The name, then at most its one closing NUL.
                const QByteArrayView text = data.endsWith('\0') ? data.chopped(1) : data;
                if (text.contains('\0'))
                    return stop(at,
                        QStringLiteral("a long name holds bytes after its end, which some tar readers keep"));
            }
            if (type == 'L') {
                if (pendingName)
                    return stop(at,
                        QStringLiteral(
                            "a member has two long names, which tar readers choose between differently"));
                pendingName = (data.endsWith('\0') ? data.chopped(1) : data).toByteArray();
            } else if (type != 'K') {
                const std::optional<std::vector<Record>> parsed = records(data);
                if (!parsed)
                    return stop(
                        at, QStringLiteral("it holds an extended header that tar readers read differently"));
                for (const Record &record : *parsed) {
                    if (type == 'g') {
                        if (!changesNoMember(record.key))
                            return stop(at,
                                QStringLiteral("it holds a global header that sets %1, which GNU tar and "
                                               "Python\u2019s tarfile apply to the members after it and "
                                               "bsdtar ignores")
                                    .arg(quoted(record.key)));
                    } else if (record.key == "path") {
                        if (pendingName)
                            return stop(at,
                                QStringLiteral("a member has two long names, which tar readers choose "
                                               "between differently"));
                        pendingName = record.value;
                    } else if (record.key == "size") {
                        const std::optional<qint64> size = decimal(record.value);
                        if (!size)
                            return stop(at,
                                QStringLiteral(
                                    "it holds an extended header that tar readers read differently"));
                        pendingSize = *size;
                    } else if (record.key.startsWith("GNU.sparse.") || record.key == "SCHILY.realsize") {
                        return stop(at,
                            QStringLiteral("it holds a sparse member, which tar readers write differently"));
                    }
                }
            }
            at = dataAt + padded(*headerSize);
            continue;
        }
        if (type == 'S')
            return stop(at, QStringLiteral("it holds a sparse member, which tar readers write differently"));
        Entry entry;
        // tarfile prepends the prefix field whatever the magic says; GNU tar
        // and libarchive only under ustar's.
        const QByteArrayView prefix = field(header, 345, 155);
        const QByteArrayView name = field(header, 0, 100);
        entry.name = pendingName
            ? *pendingName
            : (prefix.isEmpty() ? name.toByteArray() : prefix.toByteArray() + '/' + name.toByteArray());
        entry.size = pendingSize >= 0 ? pendingSize : *headerSize;
        entry.headerAt = runStart;
        if (type == '5' || (type == '\0' && entry.name.endsWith('/')))
            entry.kind = Entry::Kind::folder;
        else if (type >= '1' && type <= '6')
            entry.kind = Entry::Kind::other;
        while (entry.kind == Entry::Kind::folder && entry.name.size() > 1 && entry.name.endsWith('/'))
            entry.name.chop(1);
        // tarfile skips data only after a file; other readers after anything with a size.
        if (entry.kind != Entry::Kind::file && entry.size > 0)
            return stop(at,
                QStringLiteral("its member %1 has a size that tar readers skip or read as the next header")
                    .arg(quoted(entry.name)));
        const qint64 next = dataAt + (entry.kind == Entry::Kind::file ? padded(entry.size) : 0);
        result.entries.push_back(std::move(entry));
        pendingName.reset();
        pendingSize = -1;
        runStart = -1;
        if (static_cast<qsizetype>(result.entries.size()) > maxEntries)
            return stop(at, QStringLiteral("its archives hold more than 10,000 entries"));
        if (next > bytes.size())
            return stop(at);
        at = next;
    }
}

} // namespace TarHeaders
