#pragma once

#include "Support/ScratchVolume.h"

#include <QString>
#include <QStringList>

namespace tandrel::test {

// The folder made read-only for the life of the object, root included (root
// ignores modes): a read-only bind mount of the folder onto itself.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        m_bound = ScratchVolume::mountAt({ QStringLiteral("--bind"), folder, folder });
        m_readOnly = m_bound
            && ScratchVolume::mountAt({ QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder });
    }
    ~ReadOnlyFolder()
    {
        if (m_bound)
            ScratchVolume::umountAt(m_folder);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool active() const { return m_readOnly; }

private:
    QString m_folder;
    bool m_bound = false;
    bool m_readOnly = false;
};

} // namespace tandrel::test
