#include "Platform/ProcessHeap.h"

#include <malloc.h>

namespace ProcessHeap {

void configure()
{
    // Setting either limit also ends glibc's own raising of both.
    ::mallopt(M_MMAP_THRESHOLD, int(kDirectBlockBytes));
    ::mallopt(M_TRIM_THRESHOLD, int(kKeptTopBytes));
    // Small blocks still have the per-thread cache; without fast bins every
    // other free merges at once and trims the top it joins.
    ::mallopt(M_MXFAST, 0);
}

void releaseFreePages()
{
    ::malloc_trim(0);
}

} // namespace ProcessHeap
