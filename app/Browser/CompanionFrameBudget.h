#pragma once

#include <cstdint>
#include <unordered_map>

// The memory that companion frames hold together. A frame being read is charged
// for the bytes it has buffered, a whole frame for what its processing needs
// (its final charge). A frame may take more only when the total stays within the
// budget and every frame being read can still be finished in some order, each
// using what the frames before it give back: a frame that stalls halfway holds
// only what it sent, and frames never wait on each other in a circle.
// A reserve at the top of the budget is for small frames alone (a whole charge
// of at most `largestSmallCharge`): large frames never take the total into it,
// so however they fill the rest a hello or a small pin goes on at once.
class CompanionFrameBudget
{
public:
    using FrameId = std::uint64_t;

    explicit CompanionFrameBudget(std::int64_t budget, std::int64_t reserve = 0, std::int64_t largestSmallCharge = 0)
        : m_budget(budget)
        , m_reserve(reserve)
        , m_largestSmallCharge(largestSmallCharge)
    {
    }

    std::int64_t budget() const { return m_budget; }
    std::int64_t inUse() const { return m_inUse; }

    // The charge of a whole frame of `length` bytes costing `perByte` bytes each
    // while it is processed; never more than a large frame may hold, so any
    // frame fits alone.
    std::int64_t finalCharge(std::uint32_t length, std::int64_t perByte) const;

    // True when `frame` (whose whole charge is `finalCharge`) may be charged
    // `charge` from now on.
    bool mayCharge(FrameId frame, std::int64_t charge, std::int64_t finalCharge) const;
    // Charges `frame`; it counts as being read until its charge reaches `finalCharge`.
    void charge(FrameId frame, std::int64_t charge, std::int64_t finalCharge);
    // Gives back what `frame` holds; true when it held anything.
    bool release(FrameId frame);

private:
    // The most that frames may hold together once a frame of this whole charge has its share.
    std::int64_t limitFor(std::int64_t finalCharge) const
    {
        return finalCharge <= m_largestSmallCharge ? m_budget : m_budget - m_reserve;
    }

    struct Holding
    {
        std::int64_t charge = 0;
        std::int64_t finalCharge = 0;
        bool beingRead() const { return charge < finalCharge; }
    };

    std::int64_t m_budget;
    std::int64_t m_reserve;
    std::int64_t m_largestSmallCharge;
    std::int64_t m_inUse = 0;
    std::unordered_map<FrameId, Holding> m_holdings;
};
