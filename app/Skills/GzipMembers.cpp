#include "Skills/GzipMembers.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace GzipMembers {

bool areWhole(QByteArrayView bytes, qint64 inflatedLimit)
{
    if (!bytes.startsWith("\x1F\x8B"))
        return false;
    z_stream stream {};
    // 16 + 15: a gzip wrapper, whose trailer zlib checks.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    std::array<unsigned char, 64 * 1024> scratch;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    qint64 inflated = 0;
    bool whole = false;
    for (;;) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        inflated += static_cast<qint64>(scratch.size() - stream.avail_out);
        if (inflated > inflatedLimit)
            break;
        if (status == Z_STREAM_END) {
            // Zeros to the end are padding to gzip and Python alike.
            const auto *rest = stream.next_in;
            if (std::all_of(rest, rest + stream.avail_in, [](unsigned char c) { return c == 0; })) {
                whole = true;
                break;
            }
            // Another member must follow at once.
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1F || stream.next_in[1] != 0x8B
                || inflateReset(&stream) != Z_OK)
                break;
            continue;
        }
        // Z_BUF_ERROR with input left means no progress; with none, a cut stream.
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    return whole;
}

} // namespace GzipMembers
