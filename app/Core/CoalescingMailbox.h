#pragma once

#include <mutex>
#include <utility>

// A value that other threads build up and one thread takes, with at most one
// delivery posted at a time: a stream of changes wakes the taking thread once,
// not once per change. The poster does the posting (an event, a queued call);
// the delivery calls take().
template <typename Pending> class CoalescingMailbox
{
public:
    template <typename Change> void change(Change &&apply)
    {
        std::lock_guard guard(m_lock);
        apply(m_pending);
    }

    // True when the caller is to post a delivery: none is posted yet and the
    // pending value is worth one.
    template <typename Worth> bool claimDelivery(Worth &&worthDelivering)
    {
        std::lock_guard guard(m_lock);
        if (m_posted || !worthDelivering(std::as_const(m_pending)))
            return false;
        m_posted = true;
        return true;
    }
    bool claimDelivery()
    {
        return claimDelivery([](const Pending &) { return true; });
    }

    // In the delivery: what is pending, leaving an empty value; the next change may post again.
    Pending take()
    {
        std::lock_guard guard(m_lock);
        m_posted = false;
        return std::exchange(m_pending, Pending {});
    }

private:
    std::mutex m_lock;
    Pending m_pending {};
    bool m_posted = false;
};
