#pragma once

#include <array>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tandrel::test {

// The whole of /proc/<pid>/<name>, or what was read before the process went
// (empty when it is gone): a read that fails ends the text, never the program.
std::string procFile(pid_t pid, const char *name);

// Every process whose environment holds entry ("NAME=value"), this one left
// out: what a test program started, down to grandchildren that left its
// session and were handed to init, still carries the environment it gave them.
std::vector<pid_t> processesCarrying(const std::string &entry);

// A process forked from this one, in a session of its own and no descendant
// of it, that waits until this one is gone, however it went (its end, a crash,
// SIGKILL, a signal to its whole process group, ctest's time-out killing its
// tree) or until stop(), then ends every process carrying entry and removes
// folder. Start it before any thread: the guard allocates after the fork.
// One that cannot start ends this process, saying why.
class ProcessGuard
{
public:
    ProcessGuard() = default;
    ~ProcessGuard();
    ProcessGuard(const ProcessGuard &) = delete;
    ProcessGuard &operator=(const ProcessGuard &) = delete;

    // Whether stop() is the guarded program's own end (its guard, stopped as
    // the program exits) or a fixture ending what it started on purpose.
    enum class Stop { onPurpose, programsEnd };
    void start(const std::string &entry, const std::string &folder = {}, Stop stopping = Stop::onPurpose);
    // Has the guard do its work now and waits for it; stopped as the program
    // ends (programsEnd), the guard waits for that end itself.
    void stop();

private:
    int m_stop = -1;
    int m_done = -1;
    pid_t m_owner = 0;
    Stop m_stopping = Stop::onPurpose;
};

// Gives this test program a mark of its own in the environment every process
// it starts inherits, and a guard that ends them all once the program is gone,
// however it was ended. The entry is "TANDREL_TEST_PROGRAM_<pid>=<random>",
// so the marks of a program run by another test program add up instead of
// replacing each other, and a stranger holding the name of a reused pid is
// not taken for this run's. A guard that cannot start ends the program (1).
void guardThisTestProgram();

// When the process now under pid started (/proc/<pid>/stat's start time; 0
// once none is): with the pid, it names one process for good.
unsigned long long processStartTime(pid_t pid);

// A process as the reaper knows a guard: a later one taking the pid is none.
struct StartedProcess
{
    pid_t pid = 0;
    unsigned long long started = 0;
    bool operator==(const StartedProcess &) const = default;
};

// What the reaper of a run and the program it forked share, and nothing the
// program runs (exec) can read: a registration without it is forged.
using RegistryKey = std::array<unsigned char, 16>;

// One guard's registration, sent as a datagram the kernel stamps with the
// sender's pid.
struct GuardRegistration
{
    RegistryKey key {};
    StartedProcess guard;
};

// What a guard set off by the program's end found still running before it
// ended it, sent on the same socket: the reaper names it, and the run fails.
struct LeftoverReport
{
    RegistryKey key {};
    std::array<char, 4> tag { 'L', 'E', 'F', 'T' };
    pid_t pid = 0;
    std::array<char, 480> commandLine {};
};

// Has every guard this process itself starts from now on be registered on
// socket, where the reaper of this run reads which of its children are guards,
// and report there what it finds left running.
void registerGuardsWith(int socket, const RegistryKey &key);

// Whether the process is on its way out: a zombie, or a fatal signal already
// sent to it (the kernel marks every thread of a process a fatal signal
// reached with SIGKILL), so that nothing can keep it from ending.
bool processEnding(pid_t pid);

// Whether the process is still at work on its own: a thread of it, or of a
// process descending from it, runs or waits for the processor (R), or is held
// in the kernel (D). What the end of
// a program woke (a socket or pipe whose other end closed, a parent's death
// signal) is runnable from that moment until it has acted on it.
bool processAtWork(pid_t pid);

// Whether what still runs after a program ended has come to rest: every
// process gone, or none of them at work, on two looks in a row over the same
// processes. What ends on its own after the program (helpers that end once
// its sockets close) is waited for; what sleeps on was left running.
class Settling
{
public:
    bool settled(std::vector<pid_t> running);

private:
    std::vector<pid_t> m_quiet;
    bool m_quietBefore = false;
};

// How long a process still at work is waited for before it is named: one
// that never rests (a loop left spinning) is a leftover too.
inline constexpr int settlingLimitSeconds = 60;

// /proc/<pid>/cmdline with spaces between the words; for a zombie leader whose
// threads run, its name in brackets.
std::string processCommandLine(pid_t pid);

} // namespace tandrel::test
