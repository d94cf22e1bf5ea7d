#pragma once
// Parameter indices: the order of definition, the host tags and the order in the
// saved state. Tags never change once shipped.

enum EParamIndex
{
  kParamGate = 0, // "Gate", 0..100 %: threshold from -100 dB to 0 dB
  kParamHold,     // "Hold", 10..1000 ms: the detector's release time
  kParamFilter,   // "Filter", 0..100 %: cutoff from 1 Hz to 1001 Hz
  kParamMix,      // "Mix", 0..100 %: processed against unprocessed signal
  kParamBypass,   // "Bypass", 0 or 1: 1 engaged, 0 the input passes dry
  kParamCount
};
