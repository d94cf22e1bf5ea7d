/*
 * Replaces the global operator new and delete with versions built on malloc and free, and counts
 * the allocations of the armed thread. The new operators shown all go through allocate; a trap
 * zeroes the count and arms the thread when built, and disarms it when destroyed. Traps do not
 * nest: an inner one restarts the count and its end disarms the outer one too.
 */
#include "AllocationTrap.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: the audio call under test runs on the arming thread, other threads (a
// concurrent test helper) must not count.
thread_local bool tArmed = false;
thread_local std::size_t tCount = 0;
bool gSeen = false;

void* allocate(std::size_t size, std::size_t align) {
  // Set whether or not a trap is armed, so the installation check needs no trap.
  gSeen = true;
  if (tArmed) ++tCount;
  // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
  // null, which the callers would take for exhausted memory.
  if (size == 0) size = 1;
  void* p = nullptr;
  // The forms without an alignment pass 0 and land here; malloc already aligns for max_align_t.
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    // Rounds up to a multiple of the alignment, as aligned_alloc requires: 100 bytes at 64 become
    // 163 / 64 * 64 = 128.
    const std::size_t rounded = (size + align - 1) / align * align;
    p = std::aligned_alloc(align, rounded);
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
// free accepts blocks from both malloc and aligned_alloc, so the delete forms can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace vst3host {

ScopedAllocationTrap::ScopedAllocationTrap() {
  tCount = 0;
  tArmed = true;
}

ScopedAllocationTrap::~ScopedAllocationTrap() { tArmed = false; }

std::size_t ScopedAllocationTrap::allocations() const { return tCount; }

bool allocationTrapInstalled() {
  delete new int(0);
  return gSeen;
}

}  // namespace vst3host
