// libFuzzer target: the archive reader over arbitrary bytes, as they are
// (a zip, a tar, a tar.gz or anything else, first byte 0) or gzipped here
// first (first byte 1), so that arbitrary tar bytes reach the tar reader
// through the gzip filter. Archives inside archives are read as the scanner
// reads them, to the same depth, on one budget. The reader must neither
// crash nor leak, and whatever it hands over must keep its promises: a name
// that stays inside the archive, no more bytes than the budget and the
// ratio allow, the budget never overdrawn.
#include "Skills/PackageArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The bytes gzipped as one file, by libarchive's own writer.
QByteArray gzipped(const QByteArray &bytes)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_raw(writer.get());
    QByteArray out(bytes.size() + 4096, '\0');
    size_t used = 0;
    if (archive_write_open_memory(writer.get(), out.data(), static_cast<size_t>(out.size()), &used)
        != ARCHIVE_OK)
        return {};
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
        archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), bytes.size());
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
        return {};
    if (archive_write_data(writer.get(), bytes.constData(), static_cast<size_t>(bytes.size()))
        != bytes.size())
        return {};
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return {};
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

// Written apart from the reader's own check.
bool leadsOutside(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.startsWith('\\')
        || (name.size() > 1 && name[1] == ':'))
        return true;
    QByteArray slashed = name;
    slashed.replace('\\', '/');
    return slashed.split('/').contains("..");
}

void readNested(const QByteArray &bytes, PackageArchive::Budget &budget, int depth)
{
    const qint64 before = budget.remaining;
    qint64 handedOver = 0;
    (void)PackageArchive::read(bytes, budget, [&](PackageArchive::Member &&member) {
        if (leadsOutside(member.name))
            __builtin_trap(); // a name out of the archive was handed over
        handedOver += member.bytes.size();
        if (depth + 1 < PackageArchive::maxDepth && PackageArchive::startsAsArchive(member.bytes))
            readNested(member.bytes, budget, depth + 1);
    });
    if (budget.remaining < 0)
        __builtin_trap(); // the budget overdrawn
    if (handedOver > before - budget.remaining)
        __builtin_trap(); // bytes handed over that the budget never counted
    if (handedOver > std::max(PackageArchive::ratioFloor, PackageArchive::ratioLimit * bytes.size()))
        __builtin_trap(); // past the ratio
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    const QByteArray bytes = (data[0] & 1) ? gzipped(rest) : rest;
    PackageArchive::Budget budget;
    readNested(bytes, budget, 0);
    return 0;
}
