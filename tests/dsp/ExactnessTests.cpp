// The fast block processing against the literal reference, side by side, over long
// varied signals: every output sample, every input write-back and every state value
// must agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/Gate.h"
#include "dsp/ParamIndex.h"
#include "tests/dsp/GateTestUtil.h"
#include "tests/dsp/LiteralGate.h"

using namespace dsptest;

namespace
{

constexpr double kPi = 3.141592653589793;
// Sizes the buffers and also the sweep of block lengths: a side-by-side run has 4097 blocks with
// 4096 * 4097 / 2 = 8390656 frames in total.
constexpr int kMaxBlock = 4096;

// Magnitudes from subnormal to huge; none of them lets a NaN or an infinity arise.
const double kLevels[] = {0.0,  5e-324, 1e-310, 1e-300, 1e-100, 1e-20, 1e-12, 1e-8, 1e-6, 1e-5, 3e-5,
                          1e-4, 1e-3,   0.01,   0.05,   0.1,    0.3,   0.5,   0.9,  1.0,  2.0,  10.0,
                          1e3,  1e10,   1e100,  1e150};
const double kRates[] = {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 12345.678};

// A stream of stereo test material in segments of changing character.
class signalSource
{
public:
  explicit signalSource(uint64_t seed) : mRandom(seed) { newSegment(); }

  void fill(double* left, double* right, int n)
  {
    for (int i = 0; i < n; ++i)
    {
      // The remaining length carries over between calls, so a segment can span several blocks and
      // a new one can begin in the middle of a block.
      if (mLeft-- <= 0)
        newSegment();
      sample(left[i], right[i]);
      ++mPos;
    }
  }

private:
  // kKindCount must stay last, as newSegment draws a kind from the values below it.
  enum kind { kSilence, kDc, kNoise, kSine, kBursts, kSweepLevel, kAlternating, kKindCount };

  // The modulo keeps the index valid even if the product rounds up to n.
  double pick(const double* values, size_t n) { return values[static_cast<size_t>(unit() * n) % n]; }
  double unit() { return 0.5 * (mRandom.next() + 1.0); } // [0, 1)

  void newSegment()
  {
    mKind = static_cast<kind>(static_cast<int>(unit() * kKindCount) % kKindCount);
    // Between 50 and 12049 frames.
    mLeft = 50 + static_cast<int>(unit() * 12000.0);
    mLevel = pick(kLevels, std::size(kLevels));
    mLevel2 = pick(kLevels, std::size(kLevels));
    mSign = unit() < 0.5 ? -1.0 : 1.0;
    mFreq = 20.0 + unit() * 15000.0;
    mPeriod = 16 + static_cast<int>(unit() * 3000.0);
    mStereo = unit() < 0.7;
    mPos = 0;
  }

  void sample(double& l, double& r)
  {
    double a = 0.0, b = 0.0;
    switch (mKind)
    {
    case kSilence: break;
    case kDc: a = b = mSign * mLevel; break;
    case kNoise: a = mRandom.next() * mLevel; b = mRandom.next() * mLevel; break;
    case kSine:
      // The 48000 is fixed, whatever rate the engines run at: the sine is only test material, and
      // its pitch need not be right.
      a = mLevel * std::sin(2.0 * kPi * mFreq * mPos / 48000.0);
      b = mLevel * std::cos(2.0 * kPi * mFreq * mPos / 48000.0);
      break;
    case kBursts:
    {
      // The level switches every mPeriod frames, starting with mLevel2: with a period of 100,
      // frames 0 to 99 use mLevel2 and frames 100 to 199 use mLevel.
      const double level = (mPos / mPeriod) % 2 ? mLevel : mLevel2;
      a = mRandom.next() * level;
      b = mRandom.next() * level;
      break;
    }
    case kSweepLevel:
    {
      // The level rises from 1e-12 towards 1, or falls the other way when mSign is negative. Only
      // a segment of about 12000 frames covers the whole way; 3000 frames cover 60 dB.
      const double t = static_cast<double>(mPos) / 12000.0; // 240 dB over the segment
      const double level = std::pow(10.0, -12.0 + 12.0 * (mSign > 0 ? t : 1.0 - t));
      a = mRandom.next() * level;
      b = mRandom.next() * level;
      break;
    }
    // The sign flips on each frame while the magnitude stays constant.
    case kAlternating: a = b = (mPos % 2 ? mLevel : -mLevel); break;
    default: break;
    }
    l = a;
    r = mStereo ? b : a;
  }

  noiseSource mRandom;
  kind mKind = kSilence;
  int mLeft = 0, mPeriod = 1;
  long mPos = 0;
  double mLevel = 0.0, mLevel2 = 0.0, mSign = 1.0, mFreq = 1000.0;
  bool mStereo = true;
};

// Channel layouts, the same for both engines: separate buffers, in place, mono (the
// second channel a persistent scratch), one buffer for both inputs, and buffers that
// overlap at an offset (nonsense a host does not do, but with a defined result: the
// frames' order). In the read-only layouts the fast engine only reads the host's
// inputs (all, or the left one of mono), where the literal reading writes them back.
enum layout
{
  kSeparate,
  kInPlace,
  kMono,
  kSharedInput,
  kShiftedOutput,
  kShiftedInputs,
  kReadOnly,
  kMonoReadOnly,
  kLayoutCount
};

// The memory of one engine. Each engine gets its own set, bound in the same way, so both see the
// same overlaps without seeing each other's writes.
struct engineBuffers
{
  // The inputs have three spare frames for the shifted layouts: in[0] + 3 over 4096 frames reaches
  // index 4098.
  engineBuffers()
    : inL(kMaxBlock + 3), inR(kMaxBlock + 3), outL(kMaxBlock), outR(kMaxBlock), scratchIn(kMaxBlock),
      scratchOut(kMaxBlock)
  {
  }
  // Sets all four pointers before applying the layout, so nothing remains of the previous block's
  // layout. The sample memory itself is not cleared.
  void bind(layout how)
  {
    in[0] = inL.data();
    in[1] = inR.data();
    out[0] = outL.data();
    out[1] = outR.data();
    if (how == kInPlace)
    {
      out[0] = in[0];
      out[1] = in[1];
    }
    else if (how == kMono || how == kMonoReadOnly)
    {
      in[1] = scratchIn.data();
      out[1] = scratchOut.data();
    }
    else if (how == kSharedInput)
    {
      in[1] = in[0];
    }
    else if (how == kShiftedOutput)
    {
      // Writing output frame i overwrites left input frame i + 1 before it is read, so the result
      // depends on finishing each frame before starting the next.
      out[0] = in[0] + 1;
      out[1] = in[1] + 2;
    }
    else if (how == kShiftedInputs)
    {
      in[1] = in[0] + 3;
    }
  }
  std::vector<double> inL, inR, outL, outR, scratchIn, scratchOut; // the scratch persists, as the framework's does
  double* in[2];
  double* out[2];
};

// Comparing bits tells 0.0 from -0.0. With nanAlike any two NaNs match, since their sign and
// payload may depend on the order of the operands.
bool sameValue(double a, double b, bool nanAlike)
{
  return bitsOf(a) == bitsOf(b) || (nanAlike && std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult sameBuffers(const char* what, const double* a, const double* b, int n, bool nanAlike)
{
  for (int i = 0; i < n; ++i)
    if (!sameValue(a[i], b[i], nanAlike))
      return ::testing::AssertionFailure() << what << " differs at frame " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameState(const gateProcessor& fast, const literalGate& ref, bool nanAlike)
{
  // Entries are paired by index, which relies on both lists naming the fields in the same order.
  const StateBits a = stateBitsOf(fast), b = stateBitsOf(ref);
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].second != b[k].second &&
        !(nanAlike && std::isnan(doubleOf(a[k].second)) && std::isnan(doubleOf(b[k].second))))
      return ::testing::AssertionFailure() << a[k].first << " differs: " << doubleOf(a[k].second) << " vs "
                                           << doubleOf(b[k].second);
  return ::testing::AssertionSuccess();
}

struct runOptions
{
  uint64_t seed;
  double badSampleChance;  // per block: one NaN or infinity somewhere in it
  double fieldWriteChance; // per block: a detector field written directly, as an owner may
};

// The same direct write to the detector of both engines.
void writeDetectorField(gateProcessor& a, gateProcessor& b, noiseSource& choice)
{
  auto unit = [&] { return 0.5 * (choice.next() + 1.0); };
  // The choice and all candidate values are drawn before the loop, so both engines receive the
  // same write.
  const int which = static_cast<int>(unit() * 7) % 7;
  const double ratios[] = {4.0, 10.0, 20.0, 2.0, 0.5, 1.0};
  const double ratio = ratios[static_cast<int>(unit() * 6) % 6];
  const double threshold = -100.0 * unit();
  const double rate = kRates[static_cast<size_t>(unit() * std::size(kRates)) % std::size(kRates)];
  const double coef = unit();
  const int32_t count = static_cast<int32_t>(unit() * 1000.0);
  const double envelope = kLevels[static_cast<size_t>(unit() * std::size(kLevels)) % std::size(kLevels)];
  for (compressor* c : {&a.mCompressor, &b.mCompressor})
  {
    switch (which)
    {
    case 0: c->ratio = ratio; break;
    case 1: c->threshold = threshold; break;
    case 2: c->sampleRate = rate; break;
    case 3: c->attackCoef = coef; break;
    case 4: c->releaseCoef = coef; break;
    // Sets the counter to half of the new hold, so the next block starts in the middle of a hold.
    case 5: c->holdSamples = count; c->holdCounter = count / 2; break;
    default: c->envelope = envelope; break;
    }
  }
}

// Runs both engines through the same parameters, resets, layouts and signal, and compares buffers
// and state after each block, so a failure is reported at the first block that differs. Everything
// random derives from opt.seed, which makes a failing run repeatable.
void runSideBySide(const runOptions& opt)
{
  gateProcessor fast;
  literalGate ref;
  engineBuffers fb, rb;
  signalSource source(opt.seed);
  // A generator apart from the signal's, so drawing a choice does not alter the samples that
  // follow.
  noiseSource choice(opt.seed + 1);
  auto unit = [&] { return 0.5 * (choice.next() + 1.0); };
  auto bothParam = [&](int idx, double v) {
    fast.paramChange(idx, v);
    ref.paramChange(idx, v);
  };

  applyDefaultParams(fast);
  applyDefaultParams(ref);
  double detectorRate = 48000.0;
  fast.reset(detectorRate);
  ref.reset(detectorRate);

  // Every block size from 0 to kMaxBlock once, in a shuffled order.
  std::vector<int> sizes(kMaxBlock + 1);
  for (int n = 0; n <= kMaxBlock; ++n)
    sizes[n] = n;
  // A Fisher-Yates shuffle: entry k is swapped with one of the entries 0 to k, so each size still
  // occurs exactly once.
  for (size_t k = sizes.size() - 1; k > 0; --k)
    std::swap(sizes[k], sizes[static_cast<size_t>(unit() * (k + 1)) % (k + 1)]);

  // Only runs that inject bad samples relax the comparison; in the others even a NaN would have to
  // match bit for bit.
  const bool nanAlike = opt.badSampleChance > 0.0;
  std::vector<double> left(kMaxBlock), right(kMaxBlock);
  for (size_t block = 0; block < sizes.size(); ++block)
  {
    const int n = sizes[block];
    // Parameter changes between blocks (a change within a block acts exactly like one
    // at a split of that block: "Filter" and "Bypass" are the only per-block reads).
    if (unit() < 0.3)
    {
      const int idx = static_cast<int>(unit() * kParamCount) % kParamCount;
      const double edges[] = {0.0, 100.0, 37.5, 50.0};
      double v = unit() < 0.2 ? edges[static_cast<int>(unit() * 4) % 4] : unit() * 100.0;
      // Maps 0 to 100 onto the hold's range of 10 to 1000: 37.5 becomes 381.25.
      if (idx == kParamHold)
        v = 10.0 + v * 9.9;
      if (idx == kParamBypass)
        v = unit() < 0.8 ? 1.0 : 0.0;
      bothParam(idx, v);
    }
    if (unit() < opt.fieldWriteChance)
      writeDetectorField(fast, ref, choice);
    if (unit() < 0.01)
    {
      detectorRate = kRates[static_cast<size_t>(unit() * std::size(kRates)) % std::size(kRates)];
      fast.reset(detectorRate);
      ref.reset(detectorRate);
    }
    // One block in ten gets a fixed filter rate that usually differs from the detector's, so an
    // engine that confused the two would be found out.
    const double filterRate = unit() < 0.9 ? detectorRate : 96000.0;
    const layout how = static_cast<layout>(static_cast<int>(unit() * kLayoutCount) % kLayoutCount);

    source.fill(left.data(), right.data(), n);
    if (n > 0 && unit() < opt.badSampleChance)
    {
      // 1.7e308 is finite, but so close to the largest double that doubling it gives an infinity.
      const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.7e308};
      const int at = static_cast<int>(unit() * n) % n;
      (unit() < 0.5 ? left : right)[at] = bad[static_cast<int>(unit() * 4) % 4];
    }
    for (engineBuffers* b : {&fb, &rb})
    {
      // For the shifted inputs the right channel goes in first and the left then overwrites all
      // but its last three frames: with n = 10, indices 0 to 9 hold the left channel and 10 to 12
      // the right one's frames 7 to 9. In mono the second input is not refilled and keeps what the
      // previous blocks left in it.
      b->bind(how);
      if (how == kShiftedInputs)
        std::copy(right.begin(), right.begin() + n, b->in[1]);
      std::copy(left.begin(), left.begin() + n, b->in[0]);
      if (how != kMono && how != kMonoReadOnly && how != kSharedInput && how != kShiftedInputs)
        std::copy(right.begin(), right.begin() + n, b->in[1]);
    }
    // Bit 0 lets the fast engine write the left input, bit 1 the right. Read-only mono gives 2, as
    // only the scratch on the right may be written.
    const unsigned written = how == kReadOnly ? 0u : how == kMonoReadOnly ? 2u : 3u;
    fast.processBlock(fb.in, fb.out, n, filterRate, written);
    ref.processBlock(rb.in, rb.out, n, filterRate);

    SCOPED_TRACE(::testing::Message() << "block " << block << " of " << n << " frames, layout " << how);
    ASSERT_TRUE(sameBuffers("output L", fb.out[0], rb.out[0], n, nanAlike));
    ASSERT_TRUE(sameBuffers("output R", fb.out[1], rb.out[1], n, nanAlike));
    // Where the fast engine may not write, its input must still equal the source signal. The
    // reference cannot serve there, because it has written its own copy back.
    ASSERT_TRUE(sameBuffers("input L", fb.in[0], (written & 1u) ? rb.in[0] : left.data(), n, nanAlike));
    ASSERT_TRUE(sameBuffers("input R", fb.in[1], (written & 2u) ? rb.in[1] : right.data(), n, nanAlike));
    ASSERT_TRUE(sameState(fast, ref, nanAlike));
  }
}

TEST(GateExactness, FastProcessingMatchesTheLiteralReading)
{
  for (uint64_t seed : {1u, 2u})
  {
    SCOPED_TRACE(seed);
    runSideBySide({seed, 0.0, 0.0});
  }
}

TEST(GateExactness, MatchesAcrossNonFiniteSamplesToo)
{
  // At 2 percent, about 80 of the 4097 blocks contain a bad sample.
  runSideBySide({77, 0.02, 0.0});
}

TEST(GateExactness, MatchesWhenTheDetectorFieldsAreWrittenBetweenBlocks)
{
  runSideBySide({91, 0.0, 0.05});
}

// Envelopes a few ulps either side of the threshold, held still for one frame: the
// skipped logarithm must never hide a gain below 0 dB.
TEST(GateExactness, MatchesAtTheThresholdToTheUlp)
{
  for (double depth : {0.0, 0.5, 6.02, 20.0, 40.0, 62.5, 99.99, 100.0})
  {
    gateProcessor fast;
    literalGate ref;
    for (gateProcessor* g : {&fast, static_cast<gateProcessor*>(&ref)})
    {
      applyDefaultParams(*g);
      // The parameter runs against the depth: 100 - depth sets the threshold to -depth dB.
      g->paramChange(kParamGate, 100.0 - depth);
      g->reset(48000.0);
    }
    StereoBuffers a(1), b(1);
    fast.processBlock(a.in, a.out, 1, 48000.0);
    ref.processBlock(b.in, b.out, 1, 48000.0);
    volatile double threshold = -depth;
    // The threshold as a linear level. Neighbouring bit patterns of positive doubles are
    // neighbouring values, so centre + k lies k ulps away, and a negative k wraps round to a
    // subtraction.
    const uint64_t centre = bitsOf(std::exp(threshold / kLnToDb));
    int below = 0, above = 0;
    for (int k = -400; k <= 400; ++k)
    {
      const double envelope = doubleOf(centre + k);
      for (gateProcessor* g : {&fast, static_cast<gateProcessor*>(&ref)})
      {
        g->mCompressor.envelope = envelope;
        // With the counter at 0 the silent frame only counts as a hold step, so the envelope under
        // test reaches the gain computation unchanged, as the first assertion below confirms.
        g->mCompressor.holdCounter = 0;
      }
      StereoBuffers x(1), y(1);
      fast.processBlock(x.in, x.out, 1, 48000.0);
      ref.processBlock(y.in, y.out, 1, 48000.0);
      ASSERT_EQ(fast.mCompressor.envelope, envelope);
      ASSERT_EQ(bitsOf(fast.mCompressor.gainDb), bitsOf(ref.mCompressor.gainDb)) << depth << " " << k;
      ASSERT_EQ(bitsOf(x.outL[0]), bitsOf(y.outL[0])) << depth << " " << k;
      ASSERT_TRUE(sameState(fast, ref, false)) << depth << " " << k;
      (ref.mCompressor.gainDb < 0.0 ? above : below) += 1;
    }
    // Both sides must occur; otherwise the sweep missed the threshold and the comparisons would
    // prove little.
    EXPECT_GT(below, 0) << depth;
    EXPECT_GT(above, 0) << depth;
  }
}

TEST(GateExactness, ParameterChangesAtEverySample)
{
  gateProcessor fast;
  literalGate ref;
  signalSource source(5);
  noiseSource choice(6);
  for (auto* g : {static_cast<gateProcessor*>(&fast), static_cast<gateProcessor*>(&ref)})
  {
    applyDefaultParams(*g);
    g->reset(44100.0);
  }
  for (int frame = 0; frame < 60000; ++frame)
  {
    // Drawn on each frame but applied only on every third, fifth or seventh, so the changes fall
    // singly and together: frame 15 changes gate and hold, frame 105 all three.
    const double depth = 100.0 * (0.5 * (choice.next() + 1.0));
    const double hold = 10.0 + 990.0 * (0.5 * (choice.next() + 1.0));
    const double mix = 100.0 * (0.5 * (choice.next() + 1.0));
    for (auto* g : {static_cast<gateProcessor*>(&fast), static_cast<gateProcessor*>(&ref)})
    {
      if (frame % 3 == 0)
        g->paramChange(kParamGate, depth);
      if (frame % 5 == 0)
        g->paramChange(kParamHold, hold);
      if (frame % 7 == 0)
        g->paramChange(kParamMix, mix);
    }
    double l, r;
    source.fill(&l, &r, 1);
    StereoBuffers a(1), b(1);
    a.inL[0] = b.inL[0] = l;
    a.inR[0] = b.inR[0] = r;
    fast.processBlock(a.in, a.out, 1, 44100.0);
    ref.processBlock(b.in, b.out, 1, 44100.0);
    ASSERT_EQ(bitsOf(a.outL[0]), bitsOf(b.outL[0])) << frame;
    ASSERT_EQ(bitsOf(a.outR[0]), bitsOf(b.outR[0])) << frame;
    ASSERT_TRUE(sameState(fast, ref, false)) << frame;
  }
}

bool isSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

void fillNoiseInto(StereoBuffers& b)
{
  // The fixed seed gives each setting the same loud passage.
  noiseSource n(31);
  for (int i = 0; i < b.frames(); ++i)
  {
    b.inL[i] = 0.8 * n.next();
    b.inR[i] = 0.8 * n.next();
  }
}

TEST(GateDenormals, NoSubnormalStateOnSilenceAfterLoudInput)
{
  const struct
  {
    double gatePercent, filterPercent, mixPercent, bypass;
  } settings[] = {{0.0, 0.0, 100.0, 1.0}, {60.0, 100.0, 50.0, 1.0}, {100.0, 37.5, 0.0, 0.0}};
  for (const auto& s : settings)
  {
    gateProcessor g;
    applyDefaultParams(g);
    g.paramChange(kParamGate, s.gatePercent);
    g.paramChange(kParamFilter, s.filterPercent);
    g.paramChange(kParamMix, s.mixPercent);
    g.paramChange(kParamBypass, s.bypass);
    g.reset(48000.0);
    StereoBuffers loud(48000);
    fillNoiseInto(loud);
    g.processBlock(loud.in, loud.out, loud.frames(), 48000.0);
    // Two minutes of silence: long enough for any decay to reach the subnormal range.
    for (int block = 0; block < 2 * 60 * 48000 / 4800; ++block)
    {
      // New buffers for each block keep the input silent, because processing may write into its
      // inputs.
      StereoBuffers b(4800);
      g.processBlock(b.in, b.out, b.frames(), 48000.0);
      for (const auto& [name, bits] : stateBitsOf(g))
      {
        // These two are integers. A small count's bits read as a double would always look
        // subnormal, or zero, and fail the check wrongly.
        if (name != "holdCounter" && name != "holdSamples")
        {
          ASSERT_FALSE(isSubnormal(doubleOf(bits))) << name << " in block " << block;
        }
      }
      for (int i = 0; i < b.frames(); ++i)
        ASSERT_FALSE(isSubnormal(b.outL[i]) || isSubnormal(b.outR[i])) << block << ":" << i;
    }
  }
}

} // namespace
