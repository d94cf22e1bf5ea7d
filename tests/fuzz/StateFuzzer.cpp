// libFuzzer entry: every input is one state restore into a fresh instance.

#include <cstdio>

#include "StateHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const char* fault = statefuzz::restoreAndCheck(data, size)) {
    // The reason goes with the crash report that libFuzzer writes next to the input.
    std::fprintf(stderr, "state restore: %s\n", fault);
    __builtin_trap();
  }
  return 0;
}
