#include "Platform/WholeMovieFragments.h"

#include <QFile>

#include <array>

namespace WholeMovieFragments {

namespace {

quint32 bigEndian32(const uchar *bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

quint64 bigEndian64(const uchar *bytes)
{
    return (quint64(bigEndian32(bytes)) << 32) | bigEndian32(bytes + 4);
}

} // namespace

std::optional<Reading> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    qint64 at = 0;
    qint64 wholeEnd = 0;
    bool sawMovie = false;
    bool fragmentOpen = false; // a moof whose mdat has not come yet
    int fragments = 0;
    for (;;) {
        std::array<uchar, 16> header {};
        if (size - at < 8 || !file.seek(at) || file.read(reinterpret_cast<char *>(header.data()), 8) != 8)
            break;
        qint64 boxSize = bigEndian32(header.data());
        const QByteArray type(reinterpret_cast<const char *>(header.data() + 4), 4);
        qint64 headerSize = 8;
        if (boxSize == 1) {
            if (size - at < 16 || file.read(reinterpret_cast<char *>(header.data() + 8), 8) != 8)
                break;
            const quint64 large = bigEndian64(header.data() + 8);
            if (large > quint64(size))
                break;
            boxSize = qint64(large);
            headerSize = 16;
        } else if (boxSize == 0) {
            // "To the end of the file": only a writer that never came back says that.
            break;
        }
        if (boxSize < headerSize || boxSize > size - at)
            break; // cut part way, or not a box at all
        at += boxSize;
        if (type == "moov")
            sawMovie = true;
        if (type == "moof") {
            fragmentOpen = true;
            continue;
        }
        if (type == "mdat" && fragmentOpen) {
            fragmentOpen = false;
            ++fragments;
        } else if (fragmentOpen) {
            continue; // something between a moof and its data: still open
        }
        wholeEnd = at;
    }
    if (!sawMovie)
        return std::nullopt;
    return Reading { wholeEnd, fragments };
}

std::optional<qint64> end(const QString &path)
{
    const std::optional<Reading> reading = read(path);
    if (!reading)
        return std::nullopt;
    return reading->end;
}

bool trim(const QString &path)
{
    const std::optional<qint64> whole = end(path);
    if (!whole)
        return false;
    QFile file(path);
    if (file.size() == *whole)
        return true;
    return file.resize(*whole);
}

} // namespace WholeMovieFragments
