#include "kavelune/base/heap.h"

#include <windows.h>

#include <malloc.h>

#include <cstdint>

namespace kavelune {
namespace {

// Free blocks keep the heap's own links at both ends; the pages wholly inside them hold nothing.
constexpr uintptr_t kBlockEdge = 64;

void reset_free_pages(HANDLE heap, uintptr_t page) {
  if (!HeapLock(heap)) return;
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE | PROCESS_HEAP_ENTRY_BUSY)) continue;
    const auto start = reinterpret_cast<uintptr_t>(entry.lpData);
    const uintptr_t first = (start + kBlockEdge + page - 1) & ~(page - 1);
    const uintptr_t end = (start + entry.cbData - kBlockEdge) & ~(page - 1);
    if (entry.cbData <= 2 * kBlockEdge || end <= first) continue;
    void* pages = reinterpret_cast<void*>(first);
    // The heap lock keeps every other thread from handing these pages out meanwhile. Reset
    // pages stay committed, so the heap may write them again without asking; unlocking pages
    // that were never locked takes them out of the working set now rather than under pressure.
    if (VirtualAlloc(pages, end - first, MEM_RESET, PAGE_READWRITE)) VirtualUnlock(pages, end - first);
  }
  HeapUnlock(heap);
}

}  // namespace

void release_freed_heap() {
  // A heap started under a debugger fills free blocks with a pattern and checks it when it
  // hands one out again; a reset page reads as zeros.
  if (IsDebuggerPresent()) return;
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize;
  const auto crt = reinterpret_cast<HANDLE>(_get_heap_handle());
  reset_free_pages(crt, page);
  if (GetProcessHeap() != crt) reset_free_pages(GetProcessHeap(), page);
}

// Windows' heap, and Wine's, already give a large block a mapping of its own, released when it is
// freed.
void keep_large_blocks_mapped() {}

// The system heap keeps what it committed until release_freed_heap resets it: nothing to pad.
void keep_free_arena_top(std::size_t) {}

}  // namespace kavelune
