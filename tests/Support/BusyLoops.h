#pragma once

#include <sys/types.h>
#include <vector>

namespace tandrel::test {

// Child processes that only spin, one per core to take: a busy machine for
// tests whose subject must hold up under load. Killed by their ids on destruction.
class BusyLoops
{
public:
    explicit BusyLoops(int count);
    ~BusyLoops();
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

    int running() const { return static_cast<int>(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

} // namespace tandrel::test
