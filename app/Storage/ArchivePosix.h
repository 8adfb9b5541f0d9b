#pragma once

#include <QString>

#include <string>

// Small POSIX helpers of the archive primitives; each raises FileError with
// the path and the system's reason (NoSpaceError when the drive is full).
namespace ArchivePosix {

std::string native(const QString &path);
[[noreturn]] void fail(const QString &path, int error);

// A file descriptor closed on every way out.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset();

private:
    int m_fd;
};

// read(2) until `size` bytes or end of file; returns the count.
long readFully(int fd, char *buffer, long size, const QString &path);
void writeFully(int fd, const char *data, long size, const QString &path);
// mkdir -p with 0700 for every folder it creates.
void makeFolders(const QString &path);

} // namespace ArchivePosix
