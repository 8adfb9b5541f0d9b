#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tandrel::test {

// A second filesystem for archive tests: a small tmpfs (or an ext4 loop
// image) mounted at a temp folder and listed in TANDREL_TEST_EXTERNAL_MOUNTS
// so the storage rules treat it as an external drive. Where mounting is
// refused (not root, no loop devices) it falls back to a plain temp folder on
// the library's own filesystem; isMounted() says which, and tests that need a
// real second filesystem skip. Unmounts its exact path on destruction.
class ScratchVolume
{
public:
    enum class Kind { tmpfs, ext4Image };

    explicit ScratchVolume(qint64 sizeBytes = 64 * 1024 * 1024, Kind kind = Kind::tmpfs);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    QString path() const { return m_mountPoint; }
    bool isMounted() const { return m_mounted; }

    // Unmounts (keeps the folder); true when it was mounted.
    bool unmount();
    // Mounts a fresh filesystem of the same kind at the same folder again.
    bool remount();

    // A fresh ext4 image file (the loop-mount form needs root and mkfs.ext4).
    static bool makeExt4Image(const QString &imagePath, qint64 sizeBytes);
    // mount(8) and umount(8) with argument lists; true on exit status 0.
    static bool mountAt(const QStringList &arguments);
    static bool umountAt(const QString &mountPoint);

private:
    bool mountFresh();

    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_image;
    qint64 m_size;
    Kind m_kind;
    bool m_mounted = false;
    int m_images = 0;
};

// Fills the disk holding folder until not one more byte fits, as another
// program writing there would, into a file named "filler" there; true once
// the disk answered that it is full.
[[nodiscard]] bool fillDisk(const QString &folder);

} // namespace tandrel::test
