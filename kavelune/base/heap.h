// kavelune/base/heap.h: giving back to the system the heap a large piece of work freed.
#pragma once

#include <cstddef>

namespace kavelune {

// Returns the freed pages of every allocator arena to the system. glibc keeps what was freed in
// blocks below its trim threshold, and what a thread freed in that thread's arena, for the life
// of the process. Wine's heap, under the C runtime's malloc, keeps every freed block that is not
// at the end of its region committed, so a first start's caches, built among what the service
// keeps, left some 30 MB resident; on Windows the pages wholly inside the free blocks of the C
// runtime's heap and the process heap are reset (Windows' own heap gives most of them back
// itself). Costs well under a millisecond natively when there is little to give back, about one
// under Wine, where it walks the heap; a few when a build has just freed its memory.
void release_freed_heap();

// Fixes the allocator's thresholds for the life of the process: every block of a mebibyte or
// more in a mapping of its own, given back the moment it is freed, and an arena's free top
// given back past 128 KiB. glibc otherwise raises its mmap threshold to the size of every mapped
// block freed (up to 32 MiB) and its trim threshold to twice that, after which large blocks are
// carved from the arena of whichever thread asks, and each thread's arena may keep tens of mebibytes
// at its top, which `release_freed_heap` leaves alone (it gives back only the main arena's top).
// A build's threads and a server's so leave their peak with the process. Does nothing where
// the allocator has no such thresholds; call it once, early.
void keep_large_blocks_mapped();

// Lets each arena keep `bytes` of its free top when it trims, past the trim threshold above. A
// thread whose every request takes and frees some hundred KiB (a key's candidate lists: hundreds
// of candidates, several lists) would otherwise give those pages back on each free and fault them
// in again on the next request, a system call and a page fault per page on the request's path.
// An arena that trims keeps at most `bytes` of free top. Does nothing where the allocator has no
// such setting.
void keep_free_arena_top(std::size_t bytes);

}  // namespace kavelune
