#include "Storage/FolderWalk.h"

#include "Core/TandrelError.h"
#include "Core/Utf8Text.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FolderWalk {
namespace {

[[noreturn]] void fail(const std::string &path, int error)
{
    throw FileError(Utf8Text::decode(path.c_str()), QString::fromLocal8Bit(std::strerror(error)));
}

class Walker
{
public:
    explicit Walker(const std::function<Visit(const Item &)> &visit)
        : m_visit(visit)
    {
    }

    void walkFolder(
        int parentFd, const char *name, const std::string &absolute, const std::string &relative, int depth)
    {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            fail(absolute, errno);
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            fail(absolute, error);
        }
        struct DirCloser
        {
            DIR *dir;
            ~DirCloser() { ::closedir(dir); }
        } closer { dir };

        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    fail(absolute, errno);
                return;
            }
            const char *childName = entry->d_name;
            if (std::strcmp(childName, ".") == 0 || std::strcmp(childName, "..") == 0)
                continue;
            const std::string childAbsolute = absolute + '/' + childName;
            const std::string childRelative
                = relative.empty() ? std::string(childName) : relative + '/' + childName;
            struct stat status
            {
            };
            if (::fstatat(fd, childName, &status, AT_SYMLINK_NOFOLLOW) != 0)
                fail(childAbsolute, errno);
            const Visit visit = m_visit(Item { childRelative, childAbsolute, status, depth });
            if (visit == Visit::descend && S_ISDIR(status.st_mode))
                walkFolder(fd, childName, childAbsolute, childRelative, depth + 1);
        }
    }

private:
    const std::function<Visit(const Item &)> &m_visit;
};

} // namespace

void walk(const QString &root, const std::function<Visit(const Item &)> &visit)
{
    const std::string native = QFile::encodeName(root).toStdString();
    Walker(visit).walkFolder(AT_FDCWD, native.c_str(), native, std::string(), 0);
}

} // namespace FolderWalk
