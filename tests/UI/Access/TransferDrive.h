#pragma once

#include "Support/ReadOnlyFolder.h"
#include "Support/ScratchVolume.h"

#include <QString>

#include <memory>

namespace tandrel::test {

// The drive a transfer test exports or offloads to: a small filesystem of
// its own, which can be made read-only (every write to it fails) or pulled
// out (an archive that went away).
class TransferDrive
{
public:
    static constexpr const char *refused
        = "mounting a tmpfs was refused; the transfer wants a drive of its own";

    // False where mounting was refused: the test cannot run.
    bool mount(qint64 sizeBytes = 64 * 1024 * 1024)
    {
        m_volume = std::make_unique<ScratchVolume>(sizeBytes);
        return m_volume->isMounted();
    }
    bool makeReadOnly()
    {
        m_readOnly = std::make_unique<ReadOnlyFolder>(path());
        return m_readOnly->active();
    }
    bool unplug()
    {
        m_readOnly.reset();
        return m_volume && m_volume->unmount();
    }
    QString path() const { return m_volume ? m_volume->path() : QString(); }

private:
    std::unique_ptr<ScratchVolume> m_volume;
    // Declared after the volume: given back before it is unmounted.
    std::unique_ptr<ReadOnlyFolder> m_readOnly;
};

} // namespace tandrel::test
