#include "dsp/Gate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "dsp/ParamIndex.h"

#if !defined(__SSE2__)
#error "The block processing is written for SSE2 (every x86-64 processor has it)."
#endif

// How the block processing stays bit for bit what the per-sample steps give, only
// faster:
// - The settings update writes the same values at every sample as long as the
//   detector's rate, "Hold" and "Gate" stay: its two powers are derived again only
//   when one of those changes, and a run of frames holds them fixed until then.
// - The logarithm and the exponential are skipped while the envelope is provably at
//   or below the threshold (the gain is then exactly 0 dB and exp(0) exactly 1), and
//   while it holds still (the gain computed for it serves again).
// - Left and right go through the filters and DC blockers side by side in the two
//   lanes of SSE2 registers, each lane with the very operations of its channel.
// Frames run in runs of one of two kinds: a constant gain (all state in registers,
// no call) or moving gains (the maths-library calls batched so that they overlap).

namespace
{
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kPi = 3.141592653589793;
constexpr double kRatio = 20.0; // ratio and slope of the settings update; 1 - 1/20 is 0.95
constexpr double kSlope = 0.95;
// Frames of one constant gain in a row after which a constant-gain run takes over again.
constexpr int kConstantRunToLeave = 16;
// Frames whose detector runs ahead of their maths-library gains.
constexpr int kGainChunk = 64;
constexpr uint64_t kSignBit = 0x8000000000000000ull;

inline uint64_t bitsOf(double v) noexcept
{
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double doubleOf(uint64_t b) noexcept
{
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// A non-finite sample would otherwise stay in a recursion for the life of the
// instance; finite states are left exactly as they are.
void clearNonFinite(double& a, double& b) noexcept
{
  if (!std::isfinite(a) || !std::isfinite(b))
  {
    a = 0.0;
    b = 0.0;
  }
}

// Largest envelope magnitude for which ln(|envelope|) * kLnToDb is at or below
// thresholdDb as the maths library computes it. The bound is confirmed with the
// library itself, with a margin of 1e-10 relative (some 1e-10 dB) that is far above
// the few ulps by which a logarithm of a smaller envelope could stray above it.
double unityGainBound(double thresholdDb) noexcept
{
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (std::isnan(thresholdDb))
    return -1.0;
  if (thresholdDb == kInf)
    return kInf; // every level is at or below (an infinite one gives a NaN gain, so 0 dB)
  if (thresholdDb == -kInf)
    return 0.0;  // only a zero envelope: a NaN gain, so 0 dB
  const double limit = thresholdDb - 1e-10 * (1.0 + std::fabs(thresholdDb));
  double bound = std::fmin(std::exp(thresholdDb / kLnToDb) * (1.0 - 1e-9), DBL_MAX);
  for (int k = 0; k < 64 && bound > 0.0; ++k)
  {
    if (std::log(bound) * kLnToDb <= limit)
      return bound;
    bound *= 0.5;
  }
  return 0.0;
}
} // namespace

void gateProcessor::paramChange(int paramIdx, double v) noexcept
{
  if (static_cast<unsigned>(paramIdx) >= static_cast<unsigned>(kParamCount))
    return;
  // Only a damaged state chunk carries a NaN; keep what was derived before.
  if (std::isnan(v))
    return;
  switch (paramIdx)
  {
  case kParamGate: mThresholdDepth.store(100.0 - v, kRelaxed); break;
  case kParamHold: mReleaseMs.store(v, kRelaxed); break;
  case kParamFilter: mCutoffHz.store(v * 10.0 + 1.0, kRelaxed); break;
  case kParamMix: mMixAmount.store(v / 100.0, kRelaxed); break;
  case kParamBypass: mBypassSwitch.store(truncateToInt32(v), kRelaxed); break;
  default: break;
  }
}

void gateProcessor::reset(double sampleRate) noexcept
{
  // Values for the first sample only: from the second on, the block's settings
  // update has replaced them.
  mCompressor.init(10.0, 100.0, 0.0, sampleRate);
  mCompressor.gainDb = 0.0;
  mCompressor.kneeFactor = 10.0;
  mCompressor.ratio = 10.0;
  mCompressor.threshold = 0.0;
  mCompressor.kneeWidth = -0.0;
  mCompressor.kneeLower = 0.0;
  mCompressor.kneeUpper = 0.0;
  mCompressor.slope = 0.9;
  clearNonFiniteState();
}

bool gateProcessor::supportsSampleRate(double sampleRate) noexcept
{
  // "Filter" at 100 %. Past half the rate tan() of the cutoff's angle turns negative
  // and the filters grow without bound; at exactly half it is huge but positive.
  constexpr double kMaxCutoffHz = 100.0 * 10.0 + 1.0;
  return std::isfinite(sampleRate) && sampleRate >= 2.0 * kMaxCutoffHz;
}

void gateProcessor::clearNonFiniteState() noexcept
{
  clearNonFinite(mFilterL.ic1eq, mFilterL.ic2eq);
  clearNonFinite(mFilterR.ic1eq, mFilterR.ic2eq);
  clearNonFinite(mDcPrevOutL, mDcPrevInL);
  clearNonFinite(mDcPrevOutR, mDcPrevInR);
  if (!std::isfinite(mCompressor.envelope))
    mCompressor.envelope = 0.0;
}

void gateProcessor::setupFilters(double sampleRate) noexcept
{
  // Each filter reads the cutoff for itself; both usually find the same value.
  for (svfFilter* f : {&mFilterL, &mFilterR})
  {
    const double cutoffHz = mCutoffHz.load(kRelaxed);
    if (!mTanValid || bitsOf(cutoffHz) != mTanKeyCutoff || bitsOf(sampleRate) != mTanKeyRate)
    {
      const double g = std::tan((cutoffHz / sampleRate) * kPi);
      mTanA1 = 1.0 / ((g + 2.0) * g + 1.0);
      mTanA2 = mTanA1 * g;
      mTanA3 = mTanA2 * g;
      mTanKeyCutoff = bitsOf(cutoffHz);
      mTanKeyRate = bitsOf(sampleRate);
      mTanValid = true;
    }
    f->coefA1 = mTanA1;
    f->coefA2 = mTanA2;
    f->coefA3 = mTanA3;
    f->mixM0 = 1.0;
    f->mixM1 = -2.0;
    f->mixM2 = -1.0;
  }
}

void gateProcessor::refreshDetectorCoefficients() noexcept
{
  const double rate = mCompressor.sampleRate;
  if (mDetectorValid && bitsOf(rate) == mDetectorKeyRate)
    return;
  mAttack1Ms = std::pow(0.01, 1.0 / (rate * 0.001));
  mHold10Ms = truncateToInt32(rate * 0.01);
  mDetectorKeyRate = bitsOf(rate);
  mDetectorValid = true;
  // The release depends on the rate too: derive it anew for the present "Hold".
  mReleaseValid = false;
  releaseCoefficientFor(mReleaseMs.load(kRelaxed));
}

double gateProcessor::releaseCoefficientFor(double releaseMs) noexcept
{
  if (!mReleaseValid || bitsOf(releaseMs) != mReleaseKeyMs)
  {
    mReleaseCached = std::pow(0.01, 1.0 / ((releaseMs * mCompressor.sampleRate) * 0.001));
    mReleaseKeyMs = bitsOf(releaseMs);
    mReleaseValid = true;
  }
  return mReleaseCached;
}

void gateProcessor::refreshGainBound(double thresholdDb, double ratio) noexcept
{
  if (mBoundValid && bitsOf(thresholdDb) == mBoundKeyThreshold && bitsOf(ratio) == mBoundKeyRatio)
    return;
  mBoundFactor = 1.0 - 1.0 / ratio;
  // With a positive factor the gain is 0 dB exactly when the level is at or below the
  // threshold; any other factor always takes the full computation.
  mUnityBound = mBoundFactor > 0.0 ? unityGainBound(thresholdDb) : -1.0;
  mBoundKeyThreshold = bitsOf(thresholdDb);
  mBoundKeyRatio = bitsOf(ratio);
  mBoundValid = true;
  mMemoValid = false;
}

void gateProcessor::processBlock(double** inputs, double** outputs, int nFrames, double sampleRate,
                                 unsigned inputsWritten) noexcept
{
  if (!inputs || !outputs)
    return;
  double* const inL = inputs[0];
  double* const inR = inputs[1];
  double* const outL = outputs[0];
  double* const outR = outputs[1];

  setupFilters(sampleRate);
  if (nFrames <= 0 || !inL || !inR || !outL || !outR)
    return;

  clearNonFiniteState();
  // A sample stored back is read again only where buffers share memory (one buffer for
  // both inputs, the framework's scratch from block to block); elsewhere the store can go.
  const bool engaged = mBypassSwitch.load(kRelaxed) != 0;
  switch (inputsWritten & 3u)
  {
  case 0:
    engaged ? runBlock<true, 0>(inL, inR, outL, outR, nFrames) : runBlock<false, 0>(inL, inR, outL, outR, nFrames);
    break;
  case 1:
    engaged ? runBlock<true, 1>(inL, inR, outL, outR, nFrames) : runBlock<false, 1>(inL, inR, outL, outR, nFrames);
    break;
  case 2:
    engaged ? runBlock<true, 2>(inL, inR, outL, outR, nFrames) : runBlock<false, 2>(inL, inR, outL, outR, nFrames);
    break;
  default:
    engaged ? runBlock<true, 3>(inL, inR, outL, outR, nFrames) : runBlock<false, 3>(inL, inR, outL, outR, nFrames);
    break;
  }
}

namespace
{
// Left in lane 0, right in lane 1: the filters' coefficients and states and the DC
// blockers' states, for the length of one run of frames.
struct channelLanes
{
  __m128d a1, a2, a3, m0, m1, m2;
  __m128d ic1, ic2;
  __m128d dcOut, dcIn;
};

inline __m128d lanesOf(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline double leftOf(__m128d v) noexcept { return _mm_cvtsd_f64(v); }
inline double rightOf(__m128d v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

channelLanes loadLanes(const svfFilter& l, const svfFilter& r, double dcOutL, double dcOutR, double dcInL,
                       double dcInR) noexcept
{
  return {lanesOf(l.coefA1, r.coefA1), lanesOf(l.coefA2, r.coefA2), lanesOf(l.coefA3, r.coefA3),
          lanesOf(l.mixM0, r.mixM0),   lanesOf(l.mixM1, r.mixM1),   lanesOf(l.mixM2, r.mixM2),
          lanesOf(l.ic1eq, r.ic1eq),   lanesOf(l.ic2eq, r.ic2eq),   lanesOf(dcOutL, dcOutR),
          lanesOf(dcInL, dcInR)};
}

void storeLanes(const channelLanes& c, svfFilter& l, svfFilter& r, double& dcOutL, double& dcOutR, double& dcInL,
                double& dcInR) noexcept
{
  l.ic1eq = leftOf(c.ic1);
  r.ic1eq = rightOf(c.ic1);
  l.ic2eq = leftOf(c.ic2);
  r.ic2eq = rightOf(c.ic2);
  dcOutL = leftOf(c.dcOut);
  dcOutR = rightOf(c.dcOut);
  dcInL = leftOf(c.dcIn);
  dcInR = rightOf(c.dcIn);
}

// The detector input of a frame: |(xR + xL) * 0.5|.
[[gnu::always_inline]] inline double detectorInput(__m128d x) noexcept
{
  const __m128d sum = _mm_add_sd(_mm_unpackhi_pd(x, x), x);
  return std::fabs(_mm_cvtsd_f64(_mm_mul_sd(sum, _mm_set_sd(0.5))));
}

// The settings in effect for a run of frames (see runBlock).
struct detectorSettings
{
  double attack, release;
  int32_t holdSamples;
};

// Envelope step: rise (d > envelope; false for a NaN), hold, or release. With
// kByBits the rise is judged on the bit patterns, which order like the values for an
// envelope in [+0, inf) and a d that is no NaN (a NaN d then counts as a rise and
// makes the envelope a NaN, which the caller must catch).
template <bool kByBits = false>
[[gnu::always_inline]] inline void envelopeStep(double& envelope, int32_t& holdCounter, double d,
                                               const detectorSettings& s) noexcept
{
  if (kByBits ? bitsOf(d) > bitsOf(envelope) : d > envelope)
  {
    envelope = (envelope - d) * s.attack + d;
    holdCounter = 0;
  }
  else if (holdCounter < s.holdSamples)
  {
    ++holdCounter;
  }
  else
  {
    envelope = (envelope - d) * s.release + d;
  }
}

// Both filter steps on x, then the processed samples x (1 - mix) + (x - hp G) mix.
template <bool kUnityGain>
[[gnu::always_inline]] inline __m128d filterAndMix(channelLanes& c, __m128d x, __m128d gain, __m128d mix,
                                                   __m128d oneMinusMix) noexcept
{
  const __m128d v3 = _mm_sub_pd(x, c.ic2);
  const __m128d v1 = _mm_add_pd(_mm_mul_pd(c.a1, c.ic1), _mm_mul_pd(c.a2, v3));
  const __m128d v2 = _mm_add_pd(_mm_mul_pd(c.a3, v3), _mm_add_pd(_mm_mul_pd(c.a2, c.ic1), c.ic2));
  // 2 v - ic: the doubling is exact, so an addition serves.
  c.ic1 = _mm_sub_pd(_mm_add_pd(v1, v1), c.ic1);
  c.ic2 = _mm_sub_pd(_mm_add_pd(v2, v2), c.ic2);
  const __m128d hp = _mm_add_pd(_mm_mul_pd(c.m2, v2), _mm_add_pd(_mm_mul_pd(c.m0, x), _mm_mul_pd(c.m1, v1)));
  // With a gain of exactly 1, hp * G is hp itself.
  const __m128d gated = kUnityGain ? _mm_sub_pd(x, hp) : _mm_sub_pd(x, _mm_mul_pd(hp, gain));
  return _mm_add_pd(_mm_mul_pd(x, oneMinusMix), _mm_mul_pd(gated, mix));
}

// The mix read for a frame, and 1 - mix.
struct mixLanes
{
  __m128d mix, oneMinusMix;
};
[[gnu::always_inline]] inline mixLanes mixOf(double mix) noexcept
{
  const __m128d m = _mm_set1_pd(mix);
  return {m, _mm_sub_pd(_mm_set1_pd(1.0), m)};
}

// Output choice and DC blockers for the processed samples p and shifted inputs x.
template <bool kEngaged>
[[gnu::always_inline]] inline void outputStep(channelLanes& c, __m128d p, __m128d x, __m128d negOffset,
                                             double* outL, double* outR) noexcept
{
  // Engaged: p - (-o) puts the offset back. Dry: the shifted input.
  __m128d s;
  if constexpr (kEngaged)
    s = _mm_sub_pd(p, negOffset);
  else
    s = x;
  const __m128d y = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(c.dcOut, _mm_set1_pd(0.999)), s), c.dcIn);
  c.dcIn = s;
  c.dcOut = y;
  _mm_storel_pd(outL, y);
  _mm_storeh_pd(outR, y);
}

bool overlapsElsewhere(const double* a, const double* b, int n) noexcept
{
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(double);
  return x != y && x < y + bytes && y < x + bytes;
}
} // namespace

void gateProcessor::finishRun(int committed, uint64_t lastDepth) noexcept
{
  if (committed == 0)
    return;
  // What the settings update of the last frame wrote (a new release is the caller's).
  compressor& c = mCompressor;
  c.attackCoef = mAttack1Ms;
  c.releaseCoef = mReleaseCached;
  c.holdSamples = mHold10Ms;
  c.ratio = kRatio;
  const uint64_t thresholdBits = lastDepth ^ kSignBit;
  std::memcpy(&c.threshold, &thresholdBits, sizeof thresholdBits);
}

template <bool kEngaged, unsigned kWritten>
void gateProcessor::runBlock(double* inL, double* inR, double* outL, double* outR, int nFrames) noexcept
{
  compressor& c = mCompressor;
  refreshDetectorCoefficients();
  // One buffer for both inputs: the right sample is the left one shifted twice, read
  // after the left is written back, which only the frame-by-frame gain run follows.
  const bool sharedInput = inL == inR;
  // Buffers that overlap at an offset see every write of the frames before: the gain
  // run then takes one frame at a time (other layouts, in place included, need not).
  const double* const ptrs[4] = {inL, inR, outL, outR};
  bool shifted = false;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      shifted = shifted || overlapsElsewhere(ptrs[a], ptrs[b], nFrames);
  const int chunk = shifted ? 1 : kGainChunk;

  runMode mode = sharedInput ? runMode::gain : mRunMode;
  for (int i = 0; i < nFrames;)
  {
    refreshGainBound(c.threshold, c.ratio);
    // Settings in effect that the update of every frame writes again unchanged (from the
    // second frame after a reset on) stay fixed for a whole run; others serve one frame.
    const bool steady = bitsOf(c.attackCoef) == bitsOf(mAttack1Ms) && c.holdSamples == mHold10Ms &&
                        bitsOf(c.releaseCoef) == bitsOf(mReleaseCached) && bitsOf(c.ratio) == bitsOf(kRatio);
    const int end = steady ? nFrames : i + 1;
    runResult r;
    if (mode == runMode::unity)
      r = runConstantGainFrames<kEngaged, true, kWritten>(inL, inR, outL, outR, i, end);
    else if (mode == runMode::held && mMemoValid)
      r = runConstantGainFrames<kEngaged, false, kWritten>(inL, inR, outL, outR, i, end);
    else
      r = runGainFrames<kEngaged, kWritten>(inL, inR, outL, outR, i, end, chunk, !sharedInput);
    if (r.releasePending)
      c.releaseCoef = releaseCoefficientFor(r.releaseMs);
    if (r.why == runStop::needsGain)
      mode = runMode::gain;
    else if (r.why == runStop::unityAgain)
      mode = runMode::unity;
    else if (r.why == runStop::heldAgain)
      mode = runMode::held;
    i = r.next;
  }
  if (!sharedInput)
    mRunMode = mode;
  // What the settings update of every frame leaves besides the fields the runs keep.
  c.slope = kSlope;
  c.kneeFactor = 0.0;
  c.updateKnee();
}

// Frames whose gain stays the same: exactly 0 dB (the envelope within the bound), or
// that of a held envelope. No maths call, all state in registers. Stops before a
// frame whose gain would differ; that frame is not processed.
template <bool kEngaged, bool kUnity, unsigned kWritten>
[[gnu::noinline]] gateProcessor::runResult
gateProcessor::runConstantGainFrames(double* const inL, double* const inR, double* const outL, double* const outR,
                                     const int begin, const int end) noexcept
{
  compressor& c = mCompressor;
  runResult result{end, runStop::blockEnd, false, 0.0};
  const detectorSettings settings{c.attackCoef, c.releaseCoef, c.holdSamples};
  const uint64_t depthKey = bitsOf(c.threshold) ^ kSignBit; // threshold = -depth
  const uint64_t releaseKey = mReleaseKeyMs;
  // Envelopes of [+0, bound] have bit patterns below this one (none when nothing is
  // within a bound).
  const uint64_t unityBits = mUnityBound >= 0.0 ? bitsOf(mUnityBound) + 1 : 0;
  const uint64_t heldEnvelope = mMemoEnvelope;
  const double gainDb = kUnity ? 0.0 : mMemoGainDb;
  const double gain = kUnity ? 1.0 : mMemoGain;
  uint64_t lastDepth = depthKey;

  double envelope = c.envelope;
  int32_t holdCounter = c.holdCounter;
  if (kUnity && !(bitsOf(envelope) < unityBits))
  {
    result.next = begin;
    result.why = runStop::needsGain;
    return result;
  }
  channelLanes lanes = loadLanes(mFilterL, mFilterR, mDcPrevOutL, mDcPrevOutR, mDcPrevInL, mDcPrevInR);
  const __m128d gainV = _mm_set1_pd(gain);
  // The offset alternates: frames begin, begin + 2, ... take `first`, the others `second`.
  const __m128d first = _mm_set1_pd(mAlternatingOffset);
  const __m128d second = _mm_set1_pd(-mAlternatingOffset);
  uint64_t mixKey = bitsOf(mMixAmount.load(kRelaxed));
  mixLanes mix = mixOf(doubleOf(mixKey));

  // One frame with offset o (the other offset is -o): 0 done, 1 not processed (its
  // gain differs), 2 done and the run ends.
  auto frame = [&](int f, __m128d o, __m128d negO) __attribute__((always_inline)) {
    const __m128d x = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(inL + f), inR + f), o);
    const double d = detectorInput(x);
    double newEnvelope = envelope;
    int32_t newCounter = holdCounter;
    // In a unity run the envelope lies in [+0, bound], so the rise may be judged on
    // bit patterns; a NaN d gives a NaN envelope, which fails the bound, and the frame
    // goes to the exact run.
    envelopeStep<kUnity>(newEnvelope, newCounter, d, settings);
    const bool same = kUnity ? bitsOf(newEnvelope) < unityBits : bitsOf(newEnvelope) == heldEnvelope;
    if (!same) [[unlikely]]
    {
      result.why = runStop::needsGain;
      return 1;
    }
    if constexpr ((kWritten & 1u) != 0)
      _mm_storel_pd(inL + f, x);
    if constexpr ((kWritten & 2u) != 0)
      _mm_storeh_pd(inR + f, x);
    envelope = newEnvelope;
    holdCounter = newCounter;

    const uint64_t depthNow = bitsOf(mThresholdDepth.load(kRelaxed));
    const double releaseMs = mReleaseMs.load(kRelaxed);
    const uint64_t mixNow = bitsOf(mMixAmount.load(kRelaxed));
    if (mixNow != mixKey) [[unlikely]]
    {
      mixKey = mixNow;
      mix = mixOf(doubleOf(mixNow));
    }
    const __m128d p = filterAndMix<kUnity>(lanes, x, gainV, mix.mix, mix.oneMinusMix);
    outputStep<kEngaged>(lanes, p, x, negO, outL + f, outR + f);

    if (depthNow != depthKey || bitsOf(releaseMs) != releaseKey) [[unlikely]]
    {
      lastDepth = depthNow;
      if (bitsOf(releaseMs) != releaseKey)
      {
        result.releasePending = true;
        result.releaseMs = releaseMs;
      }
      result.why = runStop::newSettings;
      return 2;
    }
    return 0;
  };

  int i = begin;
  int status = 0;
  for (; i + 1 < end; i += 2)
  {
    if ((status = frame(i, first, second)) != 0)
      break;
    if ((status = frame(i + 1, second, first)) != 0)
    {
      ++i;
      break;
    }
  }
  if (status == 0 && i < end)
    status = frame(i, first, second);
  if (status == 2 || (status == 0 && i < end))
    ++i;
  const double offset = ((i - begin) % 2 == 0) ? mAlternatingOffset : -mAlternatingOffset;
  result.next = i;

  finishRun(i - begin, lastDepth);
  c.envelope = envelope;
  c.holdCounter = holdCounter;
  if (i > begin)
    c.gainDb = gainDb;
  mAlternatingOffset = offset;
  storeLanes(lanes, mFilterL, mFilterR, mDcPrevOutL, mDcPrevOutR, mDcPrevInL, mDcPrevInR);
  return result;
}

namespace
{
enum frameKind : uint8_t
{
  kUnityFrame, // gain exactly 0 dB
  kHeldFrame,  // the envelope of the last computed gain
  kCallFrame,  // a gain through the maths library
};

// Why the detector of a run of frames with moving gains ended the run.
enum class gainStop
{
  none,
  newSettings,
  unityAgain,
  heldAgain,
};

// What a run of frames with moving gains carries from chunk to chunk.
struct gainRun
{
  double* inL;
  double* inR;
  double* outL;
  double* outR;
  const std::atomic<double>* thresholdDepth;
  const std::atomic<double>* releaseMs;
  const std::atomic<double>* mixAmount;
  // In effect for the whole run.
  detectorSettings settings;
  double threshold, unityBound, factor;
  uint64_t depthKey, releaseKey;
  bool mayLeave;
  // Detector.
  double envelope;
  int32_t holdCounter;
  double offset;
  bool memoValid;
  uint64_t memoEnvelope;
  frameKind runKind;
  int runLength;
  // Gains.
  double memoGainDb, memoGain, gainDb;
  // Filters and DC blockers.
  channelLanes lanes;
  // How the run ends.
  bool stop;
  gainStop why;
  uint64_t lastDepth;
  bool releasePending;
  double releaseAt;
  // Two chunks in flight: the detector fills one while the filters drain the other.
  __m128d shifted[2][kGainChunk];
  double gains[2][kGainChunk];
  double envelopes[kGainChunk];
  frameKind kinds[kGainChunk];
};

// Outputs of `outCount` frames from chunk buffer `ob` (the first being frame `outFirst`,
// with offset `outOffset`), interleaved with the detector of up to `count` frames from
// frame `first` into buffer `b`, so that their dependency chains overlap. No call
// here: everything stays in registers. Returns the frames detected.
template <bool kEngaged, unsigned kWritten>
[[gnu::noinline]] int detectAndOutput(gainRun& run, int first, int count, int b, int outFirst, int outCount, int ob,
                                      double outOffset) noexcept
{
  double* const inL = run.inL;
  double* const inR = run.inR;
  double* const outL = run.outL;
  double* const outR = run.outR;
  const std::atomic<double>& thresholdDepth = *run.thresholdDepth;
  const std::atomic<double>& releaseSetting = *run.releaseMs;
  const std::atomic<double>& mixAmount = *run.mixAmount;
  __m128d* const shiftedIn = run.shifted[b];
  const __m128d* const shiftedOut = run.shifted[ob];
  const double* const gainsOut = run.gains[ob];
  double* const envelopes = run.envelopes;
  frameKind* const kinds = run.kinds;
  const detectorSettings settings = run.settings;
  const double unityBound = run.unityBound;
  const uint64_t depthKey = run.depthKey;
  const uint64_t releaseKey = run.releaseKey;
  const bool mayLeave = run.mayLeave;
  double envelope = run.envelope;
  int32_t holdCounter = run.holdCounter;
  double offset = run.offset;
  bool memoValid = run.memoValid;
  uint64_t memoEnvelope = run.memoEnvelope;
  frameKind runKind = run.runKind;
  int runLength = run.runLength;
  channelLanes lanes = run.lanes;

  // Detector of frame f into slot k; false ends the run after it.
  auto detect = [&](int f, int k) __attribute__((always_inline)) {
    const double xL = inL[f] - offset;
    if constexpr ((kWritten & 1u) != 0)
      inL[f] = xL;
    const double xR = inR[f] - offset;
    if constexpr ((kWritten & 2u) != 0)
      inR[f] = xR;
    const double d = std::fabs((xR + xL) * 0.5);
    envelopeStep(envelope, holdCounter, d, settings);
    frameKind kind;
    if (std::fabs(envelope) <= unityBound)
      kind = kUnityFrame;
    else if (memoValid && bitsOf(envelope) == memoEnvelope)
      kind = kHeldFrame;
    else
    {
      kind = kCallFrame;
      memoValid = true;
      memoEnvelope = bitsOf(envelope);
    }
    shiftedIn[k] = lanesOf(xL, xR);
    envelopes[k] = envelope;
    kinds[k] = kind;
    offset = -offset;

    const uint64_t depthNow = bitsOf(thresholdDepth.load(kRelaxed));
    const double releaseMs = releaseSetting.load(kRelaxed);
    if (depthNow != depthKey || bitsOf(releaseMs) != releaseKey) [[unlikely]]
    {
      run.lastDepth = depthNow;
      if (bitsOf(releaseMs) != releaseKey)
      {
        run.releasePending = true;
        run.releaseAt = releaseMs;
      }
      run.why = gainStop::newSettings;
      return false;
    }
    runLength = kind == runKind ? runLength + 1 : 1;
    runKind = kind;
    if (mayLeave && kind != kCallFrame && runLength >= kConstantRunToLeave)
    {
      run.why = kind == kUnityFrame ? gainStop::unityAgain : gainStop::heldAgain;
      return false;
    }
    return true;
  };
  auto output = [&](int k, double o) __attribute__((always_inline)) {
    const mixLanes m = mixOf(mixAmount.load(kRelaxed));
    const __m128d x = shiftedOut[k];
    const __m128d p = filterAndMix<false>(lanes, x, _mm_set1_pd(gainsOut[k]), m.mix, m.oneMinusMix);
    outputStep<kEngaged>(lanes, p, x, _mm_set1_pd(-o), outL + outFirst + k, outR + outFirst + k);
  };

  const int both = std::min(count, outCount);
  int k = 0;
  bool more = true;
  for (; k < both && more; ++k)
  {
    output(k, outOffset);
    outOffset = -outOffset;
    more = detect(first + k, k);
  }
  int detected = k;
  for (; k < outCount; ++k)
  {
    output(k, outOffset);
    outOffset = -outOffset;
  }
  for (; more && detected < count; ++detected)
    more = detect(first + detected, detected);
  if (!more)
    run.stop = true;

  run.envelope = envelope;
  run.holdCounter = holdCounter;
  run.offset = offset;
  run.memoValid = memoValid;
  run.memoEnvelope = memoEnvelope;
  run.runKind = runKind;
  run.runLength = runLength;
  run.lanes = lanes;
  return detected;
}

// The gains of the `n` frames just detected into buffer `b`. All logarithms first,
// then all exponentials: the calls of one loop do not wait for one another, so their
// latencies overlap. Then, in the frames' order, a held frame takes the gain of the
// call frame before it (or of the memo).
void computeGains(gainRun& run, int b, int n) noexcept
{
  int callAt[kGainChunk];
  double callGainDb[kGainChunk];
  int calls = 0;
  for (int k = 0; k < n; ++k)
    if (run.kinds[k] == kCallFrame)
      callAt[calls++] = k;
  for (int j = 0; j < calls; ++j)
  {
    const double levelDb = std::log(std::fabs(run.envelopes[callAt[j]])) * kLnToDb;
    const double q = run.factor * (run.threshold - levelDb);
    callGainDb[j] = q < 0.0 ? q : 0.0;
  }
  for (int j = 0; j < calls; ++j)
    run.gains[b][callAt[j]] = std::exp(callGainDb[j] * kDbToLn);

  double memoGainDb = run.memoGainDb;
  double memoGain = run.memoGain;
  double gainDb = run.gainDb;
  int j = 0;
  for (int k = 0; k < n; ++k)
  {
    switch (run.kinds[k])
    {
    case kUnityFrame:
      gainDb = 0.0;
      run.gains[b][k] = 1.0;
      break;
    case kCallFrame:
      memoGainDb = callGainDb[j++];
      memoGain = run.gains[b][k];
      gainDb = memoGainDb;
      break;
    default:
      gainDb = memoGainDb;
      run.gains[b][k] = memoGain;
      break;
    }
  }
  run.memoGainDb = memoGainDb;
  run.memoGain = memoGain;
  run.gainDb = gainDb;
}
} // namespace

// Frames whose gain moves, in chunks: first the detector of every frame of a chunk
// (the inputs written back in the frames' order), then the maths-library gains one
// after another, where their latencies overlap, then the filters and outputs,
// interleaved with the detector of the next chunk. Hands back to a constant-gain run
// after enough frames in a row that need no call (when `mayLeave`). With `chunk` 1
// every frame's outputs come before the next frame's detector.
template <bool kEngaged, unsigned kWritten>
gateProcessor::runResult gateProcessor::runGainFrames(double* const inL, double* const inR, double* const outL,
                                                      double* const outR, const int begin, const int end,
                                                      const int chunk, const bool mayLeave) noexcept
{
  compressor& c = mCompressor;
  gainRun run;
  run.inL = inL;
  run.inR = inR;
  run.outL = outL;
  run.outR = outR;
  run.thresholdDepth = &mThresholdDepth;
  run.releaseMs = &mReleaseMs;
  run.mixAmount = &mMixAmount;
  run.settings = {c.attackCoef, c.releaseCoef, c.holdSamples};
  run.threshold = c.threshold;
  run.unityBound = mUnityBound;
  run.factor = mBoundFactor;
  run.depthKey = bitsOf(c.threshold) ^ kSignBit;
  run.releaseKey = mReleaseKeyMs;
  run.mayLeave = mayLeave;
  run.envelope = c.envelope;
  run.holdCounter = c.holdCounter;
  run.offset = mAlternatingOffset;
  run.memoValid = mMemoValid;
  run.memoEnvelope = mMemoEnvelope;
  run.runKind = kCallFrame;
  run.runLength = 0;
  run.memoGainDb = mMemoGainDb;
  run.memoGain = mMemoGain;
  run.gainDb = c.gainDb;
  run.lanes = loadLanes(mFilterL, mFilterR, mDcPrevOutL, mDcPrevOutR, mDcPrevInL, mDcPrevInR);
  run.stop = false;
  run.why = gainStop::none;
  run.lastDepth = run.depthKey;
  run.releasePending = false;
  run.releaseAt = 0.0;

  int detected = begin;
  int buffer = 0;
  double pendingOffset = run.offset;
  int pending = detectAndOutput<kEngaged, kWritten>(run, detected, std::min(chunk, end - detected), buffer, 0, 0, 1, 0.0);
  int pendingFirst = detected;
  detected += pending;
  computeGains(run, buffer, pending);
  while (pending > 0)
  {
    const int next = buffer ^ 1;
    const double nextOffset = run.offset;
    int fresh = 0;
    const int target = run.stop ? 0 : std::min(chunk, end - detected);
    if (chunk > 1)
      fresh = detectAndOutput<kEngaged, kWritten>(run, detected, target, next, pendingFirst, pending, buffer, pendingOffset);
    else
    {
      detectAndOutput<kEngaged, kWritten>(run, detected, 0, next, pendingFirst, pending, buffer, pendingOffset);
      if (!run.stop)
        fresh = detectAndOutput<kEngaged, kWritten>(run, detected, target, next, 0, 0, buffer, 0.0);
    }
    pendingFirst = detected;
    detected += fresh;
    pending = fresh;
    pendingOffset = nextOffset;
    buffer = next;
    computeGains(run, buffer, pending);
  }

  const runStop why = run.why == gainStop::newSettings ? runStop::newSettings
                      : run.why == gainStop::unityAgain  ? runStop::unityAgain
                      : run.why == gainStop::heldAgain   ? runStop::heldAgain
                                                         : runStop::blockEnd;
  runResult result{detected, why, run.releasePending, run.releaseAt};
  finishRun(detected - begin, run.lastDepth);
  c.envelope = run.envelope;
  c.holdCounter = run.holdCounter;
  c.gainDb = run.gainDb;
  mAlternatingOffset = run.offset;
  storeLanes(run.lanes, mFilterL, mFilterR, mDcPrevOutL, mDcPrevOutR, mDcPrevInL, mDcPrevInR);
  mMemoValid = run.memoValid;
  mMemoEnvelope = run.memoEnvelope;
  mMemoGainDb = run.memoGainDb;
  mMemoGain = run.memoGain;
  return result;
}
