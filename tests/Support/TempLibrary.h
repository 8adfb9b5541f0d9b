#pragma once

#include "Core/TandrelStorage.h"

#include <QDir>
#include <QTemporaryDir>

namespace tandrel::test {

// A library root in a fresh temp folder for the life of one test; the
// previous override comes back afterwards.
class TempLibrary
{
public:
    TempLibrary() : m_previous(TandrelStorage::overrideRoot())
    {
        TandrelStorage::setOverrideRoot(m_dir.path() + QStringLiteral("/Tandrel"));
    }
    ~TempLibrary() { TandrelStorage::setOverrideRoot(m_previous); }
    TempLibrary(const TempLibrary &) = delete;
    TempLibrary &operator=(const TempLibrary &) = delete;

    QString root() const { return m_dir.path() + QStringLiteral("/Tandrel"); }
    QString tempPath() const { return m_dir.path(); }

private:
    std::optional<QString> m_previous;
    QTemporaryDir m_dir;
};

} // namespace tandrel::test
