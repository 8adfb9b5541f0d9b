#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>

// The socket's frame: a 4-byte length in native byte order, then that many
// bytes of UTF-8 JSON, 1 to 16,777,216 bytes.
namespace CompanionFraming {

inline constexpr std::uint32_t kMaxFrameLength = 16777216;

inline std::uint32_t lengthOf(const char header[4])
{
    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    return length;
}

// The body length the server reads, or nothing when the header ends the connection.
inline std::optional<std::uint32_t> admissibleLength(const char header[4])
{
    const std::uint32_t length = lengthOf(header);
    if (length == 0 || length > kMaxFrameLength)
        return std::nullopt;
    return length;
}

// What the peer is told about a header that ends the connection: the bytes
// after it cannot be read as frames, so nothing more is read once it is sent.
inline QString refusalOf(std::uint32_t length)
{
    const QString closing
        = QStringLiteral("; the connection closes, as what follows cannot be read as frames");
    if (length == 0)
        return QStringLiteral("frame refused: its header gives a length of 0 bytes; a frame holds 1 to %1 "
                              "bytes of JSON")
                   .arg(kMaxFrameLength)
            + closing;
    return QStringLiteral("frame refused: its header gives %1 bytes, more than the %2 a frame may hold; "
                          "send less in one frame (split the pin or leave fields out)")
               .arg(length)
               .arg(kMaxFrameLength)
        + closing;
}

// How long the peer waited without sending, as the answers say it.
inline QString secondsText(std::int64_t milliseconds)
{
    const double seconds = static_cast<double>(milliseconds) / 1000.0;
    return QString::number(seconds) + (seconds == 1.0 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

// What the peer is told about a frame it started and then stopped sending:
// `headerBytes` of the header came, and when the header was whole, `bodyBytes`
// of the `length` it gives. The native host says the same words.
inline QString stallRefusalOf(
    std::size_t headerBytes, std::uint32_t length, std::int64_t bodyBytes, std::int64_t stallMilliseconds)
{
    const QString closing = QStringLiteral("; send each frame whole; the connection closes, as what follows "
                                           "cannot be read as frames");
    const QString waited = QStringLiteral(", then nothing for ") + secondsText(stallMilliseconds);
    if (headerBytes < 4)
        return QStringLiteral("frame refused: it stalled: %1 of its header's 4 bytes came").arg(headerBytes)
            + waited + closing;
    return QStringLiteral("frame refused: it stalled: its header gives %1 bytes, of which %2 came")
               .arg(length)
               .arg(bodyBytes)
        + waited + closing;
}

// What the peer is told about a frame its stream ended inside: it shut its
// sending side (or it broke) after `headerBytes` of the header, or after
// `bodyBytes` of the `length` the header gives. The native host says the same words.
inline QString cutShortRefusalOf(std::size_t headerBytes, std::uint32_t length, std::int64_t bodyBytes)
{
    const QString closing = QStringLiteral(", then its stream ended; send each frame whole; the connection closes");
    if (headerBytes < 4)
        return QStringLiteral("frame refused: it was cut short: %1 of its header's 4 bytes came").arg(headerBytes)
            + closing;
    return QStringLiteral("frame refused: it was cut short: its header gives %1 bytes, of which %2 came")
               .arg(length)
               .arg(bodyBytes)
        + closing;
}

// What every open connection is told when Tandrel quits: the frame under way,
// if any, gets this instead of its answer.
inline QString quittingRefusal()
{
    return QStringLiteral("Tandrel is quitting: no frame is read or answered after this; the connection closes");
}

inline QByteArray frame(const QByteArray &body)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length) + body;
}

} // namespace CompanionFraming
