/*
 * Tunes glibc's malloc for the whole process and returns freed memory to the system; with any
 * other C library these calls do nothing.
 */
#include "kavelune/base/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavelune {

void release_freed_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keep_large_blocks_mapped() {
#if defined(__GLIBC__)
  // Setting these also stops glibc from adjusting its mmap threshold by itself.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

void keep_free_arena_top(std::size_t bytes) {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

}  // namespace kavelune
