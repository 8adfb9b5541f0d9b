#pragma once

#include "Support/ScratchVolume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <utility>

namespace tandrel::test {

// The folder made read-only for the life of the object, for root (which
// ignores modes) a read-only bind mount of the folder onto itself, for
// anyone else its write permissions taken away.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        if (::geteuid() != 0) {
            // Every folder and file inside too, as the mount does.
            QStringList paths { folder };
            QDirIterator inside(
                folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (inside.hasNext())
                paths << inside.next();
            m_readOnly = true;
            for (const QString &path : paths) {
                const QFile::Permissions before = QFile::permissions(path);
                m_permissions.append({ path, before });
                m_readOnly = QFile::setPermissions(path,
                                 before
                                     & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup
                                         | QFile::WriteOther))
                    && m_readOnly;
            }
            return;
        }
        m_bound = ScratchVolume::mountAt({ QStringLiteral("--bind"), folder, folder });
        m_readOnly = m_bound
            && ScratchVolume::mountAt({ QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder });
    }
    ~ReadOnlyFolder()
    {
        if (m_bound)
            ScratchVolume::umountAt(m_folder);
        for (const auto &[path, permissions] : m_permissions)
            QFile::setPermissions(path, permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool active() const { return m_readOnly; }

private:
    QString m_folder;
    bool m_bound = false;
    bool m_readOnly = false;
    QList<std::pair<QString, QFile::Permissions>> m_permissions;
};

} // namespace tandrel::test
