#pragma once

#include <QByteArrayView>

#include <cstring>
#include <string.h>
#include <string_view>

// memchr and memmem promise never to be handed a null pointer, yet an empty
// view's data() may be null: these take views and answer empty ones themselves.
namespace ByteSearch {

// Where c first stands at or after from, or -1.
inline qsizetype indexOf(QByteArrayView bytes, char c, qsizetype from = 0)
{
    if (from < 0 || from >= bytes.size())
        return -1;
    const void *found = std::memchr(bytes.data() + from, c, static_cast<std::size_t>(bytes.size() - from));
    return found ? static_cast<const char *>(found) - bytes.data() : -1;
}

inline bool holds(QByteArrayView bytes, char c)
{
    return indexOf(bytes, c) >= 0;
}

// Where needle first stands at or after from (counted from the end when
// negative, as QByteArrayView::indexOf does), or -1. memchr for its first
// byte, then a compare: on the short lines most searches are asked of, far
// cheaper than Qt's search (a skip table built at every call) or memmem.
inline qsizetype indexOf(QByteArrayView bytes, std::string_view needle, qsizetype from = 0)
{
    if (from < 0)
        from = from + bytes.size() < 0 ? 0 : from + bytes.size();
    if (from > bytes.size())
        return -1;
    const std::size_t at = std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))
                               .find(needle, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

inline bool holds(QByteArrayView bytes, std::string_view needle)
{
    return indexOf(bytes, needle) >= 0;
}

} // namespace ByteSearch
