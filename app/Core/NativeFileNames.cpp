#include "Core/NativeFileNames.h"

#include "Core/Utf8Text.h"

#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <unistd.h>

namespace NativeFileNames {
namespace {

// Length of the valid UTF-8 sequence at p, or 0 when the bytes there are not one.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned minimum = 0;
    unsigned scalar = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0x80, scalar = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800, scalar = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000, scalar = lead & 0x07;
    else
        return 0;
    if (end - p < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        scalar = (scalar << 6) | (p[k] & 0x3F);
    }
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return 0;
    return length;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

std::optional<QList<QByteArray>> list(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

std::optional<QList<NativeFolderEntry>> entries(int folderFd)
{
    alignas(dirent64) char buffer[32 * 1024];
    QList<NativeFolderEntry> found;
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return found;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            found.append({ QByteArray(entry->d_name), entry->d_type });
        }
    }
}

bool isUtf8(QByteArrayView name)
{
    const auto *p = reinterpret_cast<const unsigned char *>(name.data());
    const auto *end = p + name.size();
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString display(QByteArrayView name)
{
    if (isUtf8(name))
        return Utf8Text::decode(name);
    QString out;
    const auto *begin = reinterpret_cast<const unsigned char *>(name.data());
    const auto *end = begin + name.size();
    const auto *p = begin;
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length == 0) {
            out += QStringLiteral("\\x") + QString::number(*p, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++p;
            continue;
        }
        out += Utf8Text::decode(QByteArrayView(p, length));
        p += length;
    }
    return out;
}

QByteArray fromDisplay(const QString &path)
{
    QByteArray out;
    qsizetype plainStart = 0;
    qsizetype i = 0;
    while (i + 3 < path.size()) {
        const int high = hexValue(path[i + 2]);
        const int low = hexValue(path[i + 3]);
        if (path[i] == QLatin1Char('\\') && path[i + 1] == QLatin1Char('x') && high >= 8 && low >= 0) {
            out += QStringView(path).sliced(plainStart, i - plainStart).toUtf8();
            out += static_cast<char>(high * 16 + low);
            i += 4;
            plainStart = i;
        } else {
            ++i;
        }
    }
    out += QStringView(path).sliced(plainStart).toUtf8();
    return out;
}

std::optional<QByteArray> resolved(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return std::nullopt;
    QByteArray out(real);
    std::free(real);
    return out;
}

std::optional<QByteArray> resolvedOpen(int fd, const QByteArray &path)
{
    char target[PATH_MAX + 1];
    const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    // A path the kernel marks as gone (" (deleted)") or cannot give whole is resolved anew.
    if (length > 0 && length < ssize_t(sizeof target) && target[0] == '/'
        && !QByteArrayView(target, length).endsWith(" (deleted)"))
        return QByteArray(target, length);
    return resolved(path);
}

} // namespace NativeFileNames
