#pragma once

#include <atomic>
#include <memory>

// "Stop now" for one piece of background work (a clone, a rescan, a publish,
// a package hash). Copies share one flag. The work checks it at each step;
// ShellCommand also polls the token of the job running on its thread and
// kills its child's process group when it is cancelled.
class CancelToken
{
public:
    // A fresh token, not cancelled.
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Raises WorkCancelled once the token is cancelled.
    void throwIfCancelled() const;

    // The token of the job this thread runs (BackgroundJobs installs it); a
    // token nobody cancels outside such a job.
    static CancelToken current();

    // Makes a token the current one of this thread for the scope's lifetime.
    class Scope
    {
    public:
        explicit Scope(const CancelToken &token);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<std::atomic<bool>> m_previous;
    };

    bool operator==(const CancelToken &other) const { return m_flag == other.m_flag; }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
