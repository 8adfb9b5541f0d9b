#pragma once

#include <QByteArrayView>

// Whether bytes are gzip members end to end, each one's CRC-32 and length
// checked against what it inflates to, with nothing but zeros after the last: the
// reading gzip and Python's gzip take without a warning. libarchive reads
// past a failed check and stops quietly at trailing bytes, where another
// reader may fail or read on; such a stream cannot be called read.
// inflatedLimit: the most all members may inflate to (more is not whole).
namespace GzipMembers {

bool areWhole(QByteArrayView bytes, qint64 inflatedLimit);

} // namespace GzipMembers
