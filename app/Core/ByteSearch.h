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

inline bool holds(QByteArrayView bytes, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (bytes.size() < static_cast<qsizetype>(needle.size()))
        return false;
    return ::memmem(bytes.data(), static_cast<std::size_t>(bytes.size()), needle.data(), needle.size()) != nullptr;
}

} // namespace ByteSearch
