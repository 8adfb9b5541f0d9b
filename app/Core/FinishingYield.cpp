#include "Core/FinishingYield.h"

#include <atomic>

namespace {

std::atomic<bool> g_requested { false };

} // namespace

namespace FinishingYield {

void request()
{
    g_requested.store(true);
}

void withdraw()
{
    g_requested.store(false);
}

bool requested()
{
    return g_requested.load();
}

} // namespace FinishingYield
