#pragma once
// Shared by the processing tests: stereo buffers that keep the channel pointer
// arrays a block needs, bit patterns of doubles, and a snapshot of every state
// value of a gate so that two gates can be compared bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dsp/Gate.h"

namespace dsptest
{

inline uint64_t bitsOf(double v)
{
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double doubleOf(uint64_t b)
{
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The framework's initialisation pass: all five parameters at their defaults.
template <class Gate>
void applyDefaultParams(Gate& g)
{
  g.paramChange(0, 0.0);   // Gate %
  g.paramChange(1, 100.0); // Hold ms
  g.paramChange(2, 0.0);   // Filter %
  g.paramChange(3, 100.0); // Mix %
  g.paramChange(4, 1.0);   // Bypass
}

struct StereoBuffers
{
  explicit StereoBuffers(int n) : inL(n, 0.0), inR(n, 0.0), outL(n, 0.0), outR(n, 0.0) { bind(); }

  void bind()
  {
    in[0] = inL.data();
    in[1] = inR.data();
    out[0] = outL.data();
    out[1] = outR.data();
  }
  // Both channels in place: each output written over its own input.
  void bindInPlace()
  {
    bind();
    out[0] = in[0];
    out[1] = in[1];
  }
  int frames() const { return static_cast<int>(inL.size()); }

  std::vector<double> inL, inR, outL, outR;
  double* in[2];
  double* out[2];
};

// Every state value of a gate (this gateProcessor or any type with the same members),
// named, as bit patterns.
using StateBits = std::vector<std::pair<std::string, uint64_t>>;

// The fourteen fields of a detector and gain computer, in declared order.
struct detectorValues
{
  double attackCoef, releaseCoef, envelope, sampleRate;
  int32_t holdCounter, holdSamples;
  double gainDb, kneeFactor, ratio, threshold, kneeWidth, kneeLower, kneeUpper, slope;
};

inline StateBits detectorBitsOf(const detectorValues& c)
{
  return {
    {"attackCoef", bitsOf(c.attackCoef)},
    {"releaseCoef", bitsOf(c.releaseCoef)},
    {"envelope", bitsOf(c.envelope)},
    {"sampleRate", bitsOf(c.sampleRate)},
    {"holdCounter", static_cast<uint64_t>(static_cast<uint32_t>(c.holdCounter))},
    {"holdSamples", static_cast<uint64_t>(static_cast<uint32_t>(c.holdSamples))},
    {"gainDb", bitsOf(c.gainDb)},
    {"kneeFactor", bitsOf(c.kneeFactor)},
    {"ratio", bitsOf(c.ratio)},
    {"threshold", bitsOf(c.threshold)},
    {"kneeWidth", bitsOf(c.kneeWidth)},
    {"kneeLower", bitsOf(c.kneeLower)},
    {"kneeUpper", bitsOf(c.kneeUpper)},
    {"slope", bitsOf(c.slope)},
  };
}

inline StateBits detectorBitsOf(const compressor& c)
{
  return detectorBitsOf(detectorValues{c.attackCoef, c.releaseCoef, c.envelope, c.sampleRate, c.holdCounter,
                                       c.holdSamples, c.gainDb, c.kneeFactor, c.ratio, c.threshold, c.kneeWidth,
                                       c.kneeLower, c.kneeUpper, c.slope});
}

template <class Gate>
StateBits stateBitsOf(const Gate& g)
{
  StateBits s = detectorBitsOf(g.mCompressor);
  const std::pair<const char*, double> others[] = {
    {"mAlternatingOffset", g.mAlternatingOffset}, {"mDcPrevOutL", g.mDcPrevOutL}, {"mDcPrevOutR", g.mDcPrevOutR},
    {"mDcPrevInL", g.mDcPrevInL},                 {"mDcPrevInR", g.mDcPrevInR},
  };
  for (const auto& [name, v] : others)
    s.emplace_back(name, bitsOf(v));
  const std::pair<const char*, const svfFilter*> filters[] = {{"L.", &g.mFilterL}, {"R.", &g.mFilterR}};
  for (const auto& [prefix, f] : filters)
  {
    const std::pair<const char*, double> fields[] = {
      {"coefA1", f->coefA1}, {"coefA2", f->coefA2}, {"coefA3", f->coefA3}, {"mixM0", f->mixM0},
      {"mixM1", f->mixM1},   {"mixM2", f->mixM2},   {"ic1eq", f->ic1eq},   {"ic2eq", f->ic2eq},
    };
    for (const auto& [name, v] : fields)
      s.emplace_back(std::string(prefix) + name, bitsOf(v));
  }
  return s;
}

// Maths-library results at run time; volatile keeps the compiler from folding them
// with its own, differently rounded, arithmetic.
inline double coefficientOf(double ms, double sampleRate)
{
  volatile double m = ms;
  volatile double r = sampleRate;
  return std::pow(0.01, 1.0 / ((r * m) * 0.001));
}

inline double levelDbOf(double envelope)
{
  volatile double e = envelope;
  return std::log(std::fabs(e)) * kLnToDb;
}

} // namespace dsptest

namespace dsptest
{

// Deterministic noise source (xorshift64*), uniform in [-1, 1).
class noiseSource
{
public:
  explicit noiseSource(uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double next()
  {
    mState ^= mState >> 12;
    mState ^= mState << 25;
    mState ^= mState >> 27;
    const uint64_t r = mState * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
  uint64_t nextBits()
  {
    next();
    return mState;
  }

private:
  uint64_t mState;
};

} // namespace dsptest
