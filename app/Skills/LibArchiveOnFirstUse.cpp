// libarchive, opened at its first use rather than linked: it and the
// compression and XML libraries it brings would be mapped and relocated at
// every start, before the first window, for the few reviews that open an
// archive. These are the functions the package reader calls, each forwarding
// to the library's own; hidden, so that neither the library nor the loaded
// plugins ever bind to them. Where the library cannot be opened, no reader is
// made (archive_read_new gives nothing) and the archive counts as unreadable.
#include "Core/LibraryOnFirstUse.h"

#include <archive.h>
#include <archive_entry.h>

namespace {

void *library()
{
    static void *const handle = LibraryOnFirstUse::open("libarchive.so.13");
    return handle;
}

} // namespace

TANDREL_FORWARD(struct archive *, archive_read_new, nullptr, (void), ())
TANDREL_FORWARD(int, archive_read_free, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_bzip2, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_compress, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_gzip, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_lzip, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_xz, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_zstd, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_uu, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_rpm, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_lzma, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_filter_lz4, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_all, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_ar, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_cab, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_cpio, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_empty, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_iso9660, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_lha, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_mtree, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_xar, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_warc, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_gnutar, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_raw, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_tar, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_zip, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_support_format_zip_seekable, ARCHIVE_FATAL, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_read_open_memory, ARCHIVE_FATAL,
    (struct archive * a, const void *buffer, size_t size), (a, buffer, size))
TANDREL_FORWARD(int, archive_read_next_header, ARCHIVE_FATAL,
    (struct archive * a, struct archive_entry **entry), (a, entry))
TANDREL_FORWARD(la_ssize_t, archive_read_data, ARCHIVE_FATAL, (struct archive * a, void *buffer, size_t size),
    (a, buffer, size))
TANDREL_FORWARD(int, archive_filter_count, 0, (struct archive * a), (a))
TANDREL_FORWARD(la_int64_t, archive_read_header_position, -1, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_filter_code, 0, (struct archive * a, int n), (a, n))
TANDREL_FORWARD(const char *, archive_format_name, nullptr, (struct archive * a), (a))
TANDREL_FORWARD(int, archive_format, 0, (struct archive * a), (a))
TANDREL_FORWARD(__LA_MODE_T, archive_entry_filetype, 0, (struct archive_entry * e), (e))
TANDREL_FORWARD(__LA_MODE_T, archive_entry_mode, 0, (struct archive_entry * e), (e))
TANDREL_FORWARD(const char *, archive_entry_hardlink, nullptr, (struct archive_entry * e), (e))
TANDREL_FORWARD(int, archive_entry_is_encrypted, 1, (struct archive_entry * e), (e))
TANDREL_FORWARD(const char *, archive_entry_pathname, nullptr, (struct archive_entry * e), (e))
TANDREL_FORWARD(const char *, archive_entry_pathname_utf8, nullptr, (struct archive_entry * e), (e))
TANDREL_FORWARD(la_int64_t, archive_entry_size, 0, (struct archive_entry * e), (e))
TANDREL_FORWARD(int, archive_entry_size_is_set, 0, (struct archive_entry * e), (e))
