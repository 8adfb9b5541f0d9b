#pragma once

#include <cstddef>

// How freed memory goes back to the system. Tandrel runs for days and each
// capture makes large, short-lived buffers on many threads (frames,
// screenshots, speech decoders); with glibc's defaults much of that stays
// resident once freed, capture after capture.
namespace ProcessHeap {

// Blocks of this size or more come straight from the system and go straight back.
inline constexpr std::size_t kDirectBlockBytes = 1024 * 1024;
// Free space above this at the top of any heap is handed back as soon as it is
// freed. The one bound on what a worker thread's heap keeps once its work is
// done: malloc_trim() does not shrink those tops, and a capture leaves about a
// dozen worker heaps behind (encoder, decoder and screenshot threads), each
// with a free top just under the bound. glibc's own starting value.
inline constexpr std::size_t kKeptTopBytes = 128 * 1024;

// Once, first thing in main, before any large block has been freed. glibc
// otherwise raises both limits after the first large free (up to 32 and
// 64 MiB), and keeps the freed top of a worker thread's heap: malloc_trim()
// shrinks only the main heap's top. Fast bins go too: small blocks parked
// there are merged into a thread heap's top only when a trim consolidates
// them, too late for that top to be handed back.
void configure();

// Gives the free pages of every heap back to the system (after a capture).
void releaseFreePages();

} // namespace ProcessHeap
