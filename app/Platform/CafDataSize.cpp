#include "Platform/CafDataSize.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 CafDataSize::cutToWholeFrames(int fd, qint64 dataStart, qint64 bytesPerFrame)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || dataStart < 12 || bytesPerFrame <= 0 || info.st_size < dataStart)
        return -1;
    const qint64 frames = (info.st_size - dataStart) / bytesPerFrame;
    const qint64 end = dataStart + frames * bytesPerFrame;
    // Shrinking and rewriting bytes already there need no free space.
    if (::ftruncate(fd, end) != 0)
        return -1;
    // The chunk's size counts its 4-byte edit count and the samples, big-endian.
    const quint64 chunkSize = quint64(end - (dataStart - 4));
    unsigned char field[8];
    for (int i = 0; i < 8; ++i)
        field[i] = static_cast<unsigned char>(chunkSize >> (56 - 8 * i));
    return ::pwrite(fd, field, sizeof field, dataStart - 12) == qint64(sizeof field) ? frames : -1;
}

namespace {

quint64 bigEndian(const unsigned char *bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

bool CafDataSize::sealUnfinished(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The chunks up to the data chunk: the header is small, the samples follow it.
    unsigned char head[8];
    qint64 bytesPerFrame = 0;
    bool sealed = false;
    off_t at = 8;
    if (::pread(fd, head, 8, 0) == 8 && std::memcmp(head, "caff", 4) == 0) {
        unsigned char chunk[12];
        while (::pread(fd, chunk, sizeof chunk, at) == qint64(sizeof chunk)) {
            const qint64 size = qint64(bigEndian(chunk + 4, 8));
            if (std::memcmp(chunk, "desc", 4) == 0 && size >= 32) {
                // Its bytes per packet, one frame for linear PCM.
                unsigned char perPacket[4];
                if (::pread(fd, perPacket, 4, at + 12 + 16) == 4)
                    bytesPerFrame = qint64(bigEndian(perPacket, 4));
            }
            if (std::memcmp(chunk, "data", 4) == 0) {
                // Past its 4-byte edit count; -1 is the size of a file still being written.
                if (size == -1)
                    sealed = cutToWholeFrames(fd, at + 12 + 4, bytesPerFrame) >= 0;
                break;
            }
            if (size < 0)
                break;
            at += 12 + size;
        }
    }
    ::close(fd);
    return sealed;
}
