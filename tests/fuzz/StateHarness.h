#pragma once
// One restore of arbitrary bytes into a fresh instance, linked in-process: the plug-in's
// factory, an instance brought up to processing (48 kHz, 64-bit, blocks of up to 256),
// setState over exactly the given bytes, one block of audio, getState, teardown.
//
// Afterwards everything that reached the processing must be a finite value in its range,
// every output sample finite, and the saved state 56 bytes of in-range values. Shared by
// the libFuzzer target and the replay of the seed corpus in ordinary test builds.

#include <cstddef>
#include <cstdint>

namespace statefuzz {

// Null when every check held, else what went wrong (a static text).
const char* restoreAndCheck(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace statefuzz
