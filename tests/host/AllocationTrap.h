#pragma once
// Counts heap allocations made on the arming thread while a ScopedAllocationTrap lives.
// Linking vst3testhost_alloctrap replaces the global operator new of the whole process, so
// the count includes allocations that a dlopen'ed plug-in makes; the executable exports the
// replacement (-rdynamic) so that the plug-in binds to it.

#include <cstddef>

namespace vst3host {

class ScopedAllocationTrap {
 public:
  ScopedAllocationTrap();
  ~ScopedAllocationTrap();
  ScopedAllocationTrap(const ScopedAllocationTrap&) = delete;
  ScopedAllocationTrap& operator=(const ScopedAllocationTrap&) = delete;

  std::size_t allocations() const;
};

// True once the replacement has been seen to run (a self-check of the trap).
bool allocationTrapInstalled();

}  // namespace vst3host
