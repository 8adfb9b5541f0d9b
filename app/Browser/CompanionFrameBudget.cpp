#include "Browser/CompanionFrameBudget.h"

#include <algorithm>
#include <utility>
#include <vector>

std::int64_t CompanionFrameBudget::finalCharge(std::uint32_t length, std::int64_t perByte) const
{
    return std::min(m_budget - m_reserve, static_cast<std::int64_t>(length) * perByte);
}

bool CompanionFrameBudget::mayCharge(FrameId frame, std::int64_t charge, std::int64_t finalCharge) const
{
    const auto found = m_holdings.find(frame);
    const std::int64_t held = found == m_holdings.end() ? 0 : found->second.charge;
    if (m_inUse - held + charge > limitFor(finalCharge))
        return false;

    // What each frame being read still needs, with `frame` at its new charge; a
    // large one also leaves the reserve free.
    struct Need
    {
        std::int64_t still = 0;
        std::int64_t charge = 0;
        std::int64_t leaves = 0;
    };
    std::vector<Need> needs;
    std::int64_t heldByReads = 0;
    std::int64_t stillNeeded = 0;
    std::int64_t leaves = 0;
    const auto add = [&](const Holding &holding) {
        if (!holding.beingRead() || holding.charge == 0)
            return;
        const std::int64_t left = m_budget - limitFor(holding.finalCharge);
        needs.push_back({ holding.finalCharge - holding.charge, holding.charge, left });
        heldByReads += holding.charge;
        stillNeeded += holding.finalCharge - holding.charge;
        leaves = std::max(leaves, left);
    };
    for (const auto &[id, holding] : m_holdings) {
        if (id != frame)
            add(holding);
    }
    add({ charge, finalCharge });
    // Common case: every frame being read could be finished at once.
    if (m_inUse - held + charge + stillNeeded <= m_budget - leaves)
        return true;
    // Otherwise some order must let each finish: whole frames are processed and
    // give their memory back, so what reads do not hold comes free in time.
    std::sort(needs.begin(), needs.end(),
        [](const Need &a, const Need &b) { return a.still + a.leaves < b.still + b.leaves; });
    std::int64_t available = m_budget - heldByReads;
    for (const Need &need : needs) {
        if (need.still + need.leaves > available)
            return false;
        available += need.charge;
    }
    return true;
}

void CompanionFrameBudget::charge(FrameId frame, std::int64_t charge, std::int64_t finalCharge)
{
    Holding &holding = m_holdings[frame];
    m_inUse += charge - holding.charge;
    holding = { charge, finalCharge };
}

bool CompanionFrameBudget::release(FrameId frame)
{
    const auto found = m_holdings.find(frame);
    if (found == m_holdings.end())
        return false;
    m_inUse -= found->second.charge;
    const bool held = found->second.charge > 0;
    m_holdings.erase(found);
    return held;
}
