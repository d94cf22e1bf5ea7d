/*
 * Checks the gate's parameter handling, reset and block processing by comparing settings, detector
 * fields and filter state with expected values, mostly to the exact bit. Parameter changes land in
 * atomic settings; a block then turns them into filter coefficients and detector values, and the
 * detector's new values first serve the sample after the one that wrote them, so many tests run a
 * frame or two before they look. Several tests drive a pair of gates with identical seeded noise
 * and require equal output and state. Small models of the DC blocker, the coefficient formula and
 * the dB conversion supply the other expected numbers. Blocks also shift their input buffers by a
 * tiny alternating offset, so a test that needs the original samples copies them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/Gate.h"
#include "dsp/ParamIndex.h"
#include "tests/dsp/GateTestUtil.h"

using namespace dsptest;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Size of the alternating offset the expectations assume. It is subtracted from each input sample
// and changes sign every frame, starting positive in a new gate.
constexpr double kOffset = 1e-15;
// Relaxed order is enough here: the tests read the settings on the thread that wrote them.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Reads the stored setting that a parameter index controls, after conversion, as a double. An
// index outside the first four cases falls through to the bypass switch, so callers keep to 0 up
// to kParamCount - 1.
double settingOf(const gateProcessor& g, int idx)
{
  switch (idx)
  {
  case kParamGate: return g.mThresholdDepth.load(kRelaxed);
  case kParamHold: return g.mReleaseMs.load(kRelaxed);
  case kParamFilter: return g.mCutoffHz.load(kRelaxed);
  case kParamMix: return g.mMixAmount.load(kRelaxed);
  default: return g.mBypassSwitch.load(kRelaxed);
  }
}

// Collects the settings in index order, so element i belongs to parameter i and a test can replace
// a single expected entry by its index.
std::vector<double> allSettingsOf(const gateProcessor& g)
{
  std::vector<double> s;
  for (int i = 0; i < kParamCount; ++i)
    s.push_back(settingOf(g, i));
  return s;
}

// ---------------------------------------------------------------- derived settings

TEST(GateParams, InitialisationPassGivesTheDefaults)
{
  gateProcessor g;
  // The value 3 differs from all the expected defaults, so a setting that the pass failed to write
  // would show up in the comparison.
  g.mThresholdDepth = 3.0;
  g.mReleaseMs = 3.0;
  g.mCutoffHz = 3.0;
  g.mMixAmount = 3.0;
  g.mBypassSwitch = 3;
  applyDefaultParams(g);
  EXPECT_EQ(allSettingsOf(g), (std::vector<double>{100.0, 100.0, 1.0, 1.0, 1.0}));
}

// Starts from the defaults and replaces one expected entry, so a change that leaks into another
// setting fails too. The middle values pin the formulas: gate 37.5 gives 100 - 37.5 = 62.5, filter
// 37.5 gives 37.5 * 10 + 1 = 376, mix gives v / 100, and a bypass value of 0.75 gives 0 rather
// than rounding up.
TEST(GateParams, EachParameterDerivesItsSetting)
{
  const struct
  {
    int idx;
    double v, expected;
  } cases[] = {
    {kParamGate, 0.0, 100.0},     {kParamGate, 100.0, 0.0},     {kParamGate, 37.5, 62.5},
    {kParamHold, 10.0, 10.0},     {kParamHold, 1000.0, 1000.0}, {kParamHold, 37.5, 37.5},
    {kParamFilter, 0.0, 1.0},     {kParamFilter, 100.0, 1001.0}, {kParamFilter, 37.5, 376.0},
    {kParamMix, 0.0, 0.0},        {kParamMix, 50.0, 0.5},       {kParamMix, 100.0, 1.0},
    {kParamMix, 37.5, 37.5 / 100.0},
    {kParamBypass, 0.0, 0.0},     {kParamBypass, 1.0, 1.0},     {kParamBypass, 0.75, 0.0},
  };
  for (const auto& c : cases)
  {
    gateProcessor g;
    applyDefaultParams(g);
    std::vector<double> expected = allSettingsOf(g);
    expected[c.idx] = c.expected;
    g.paramChange(c.idx, c.v);
    EXPECT_EQ(allSettingsOf(g), expected) << "index " << c.idx << " value " << c.v;
  }
}

TEST(GateParams, IndexOutsideTheRangeChangesNothing)
{
  for (int idx : {5, -1, kParamCount + 100, INT_MIN, INT_MAX})
  {
    gateProcessor g;
    // Values away from the defaults, and whose settings differ from what 42 would give, let the
    // comparison catch both a stray write and a fall back to the defaults.
    g.paramChange(kParamGate, 12.0);
    g.paramChange(kParamHold, 34.0);
    g.paramChange(kParamFilter, 56.0);
    g.paramChange(kParamMix, 78.0);
    g.paramChange(kParamBypass, 0.0);
    const std::vector<double> before = allSettingsOf(g);
    const StateBits stateBefore = stateBitsOf(g);
    g.paramChange(idx, 42.0);
    EXPECT_EQ(allSettingsOf(g), before) << idx;
    EXPECT_EQ(stateBitsOf(g), stateBefore) << idx;
  }
}

TEST(GateParams, NaNValueKeepsThePreviousSetting)
{
  for (int idx = 0; idx < kParamCount; ++idx)
  {
    gateProcessor g;
    applyDefaultParams(g);
    // Moves the setting off its default first, so a NaN that restored the default would be
    // noticed. Bypass defaults to 1 and therefore moves to 0.
    g.paramChange(idx, idx == kParamBypass ? 0.0 : 37.5);
    const std::vector<double> before = allSettingsOf(g);
    g.paramChange(idx, kNaN);
    // The sign bit of a NaN must make no difference, so both signs are tried.
    g.paramChange(idx, -kNaN);
    EXPECT_EQ(allSettingsOf(g), before) << idx;
  }
}

// ---------------------------------------------------------------- reset

TEST(GateReset, LeavesTheDetectorAtTheResetValues)
{
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    gateProcessor g;
    applyDefaultParams(g);
    // Dirties the detector with 300 frames of noise before the reset. On a new gate, fields that
    // the reset left alone could pass by chance.
    StereoBuffers b(300);
    noiseSource n(7);
    for (int i = 0; i < b.frames(); ++i)
      b.inL[i] = b.inR[i] = n.next();
    g.processBlock(b.in, b.out, b.frames(), 44100.0);
    g.reset(rate);
    const compressor& c = g.mCompressor;
    // The knee relations hold: threshold 0 and knee factor 10 give a width of -0.0.
    EXPECT_EQ(detectorBitsOf(c), detectorBitsOf(detectorValues{coefficientOf(10.0, rate), coefficientOf(100.0, rate),
                                                               0.0, rate, 0, 0, 0.0, 10.0, 10.0, 0.0, -0.0, 0.0, 0.0,
                                                               0.9}));
    // The reset's ratio of 10 gives 1 - 1/10 = 0.9. After the first processed sample the ratio is
    // 20 and the slope 0.95.
    EXPECT_EQ(c.slope, 1.0 - 1.0 / c.ratio);
    // Compared as bits because -0.0 == 0.0 is true for doubles and would hide a lost sign.
    EXPECT_EQ(bitsOf(c.kneeWidth), bitsOf((-c.threshold) * c.kneeFactor));
  }
}

TEST(GateReset, LeavesSettingsFiltersOffsetAndDcBlockersAlone)
{
  gateProcessor g;
  applyDefaultParams(g);
  g.paramChange(kParamGate, 30.0);
  g.paramChange(kParamMix, 70.0);
  // An odd frame count leaves the alternating offset negative, so a reset that restarted it at its
  // positive value would change the state compared below.
  StereoBuffers b(257);
  noiseSource n(3);
  for (int i = 0; i < b.frames(); ++i)
  {
    b.inL[i] = n.next();
    b.inR[i] = n.next();
  }
  g.processBlock(b.in, b.out, b.frames(), 48000.0);
  const std::vector<double> settings = allSettingsOf(g);
  StateBits before = stateBitsOf(g);
  g.reset(44100.0);
  StateBits once = stateBitsOf(g);
  g.reset(44100.0);
  // A second reset at the same rate must change nothing further.
  EXPECT_EQ(stateBitsOf(g), once);
  EXPECT_EQ(allSettingsOf(g), settings);
  // Everything past the detector's 14 fields is untouched.
  before.erase(before.begin(), before.begin() + 14);
  once.erase(once.begin(), once.begin() + 14);
  EXPECT_EQ(once, before);
}

// The repair works on pairs: one non-finite member zeroes its partner as well. The left filter
// loses its finite 0.25 along with the NaN, and the right DC blocker loses its 0.5 along with
// -inf, while the two wholly finite pairs keep their values.
TEST(GateReset, ClearsOnlyNonFiniteFilterAndDcState)
{
  gateProcessor g;
  g.mFilterL.ic1eq = kNaN;
  g.mFilterL.ic2eq = 0.25;
  g.mFilterR.ic1eq = -0.5;
  g.mFilterR.ic2eq = 0.125;
  g.mDcPrevOutL = 0.75;
  g.mDcPrevInL = 0.5;
  g.mDcPrevOutR = 0.5;
  g.mDcPrevInR = -kInf;
  g.reset(48000.0);
  EXPECT_EQ(g.mFilterL.ic1eq, 0.0);
  EXPECT_EQ(g.mFilterL.ic2eq, 0.0);
  EXPECT_EQ(g.mFilterR.ic1eq, -0.5);
  EXPECT_EQ(g.mFilterR.ic2eq, 0.125);
  EXPECT_EQ(g.mDcPrevOutL, 0.75);
  EXPECT_EQ(g.mDcPrevInL, 0.5);
  EXPECT_EQ(g.mDcPrevOutR, 0.0);
  EXPECT_EQ(g.mDcPrevInR, 0.0);
}

// ---------------------------------------------------------------- block processing

class GateBlock : public ::testing::Test
{
protected:
  static constexpr double kRate = 48000.0;

  // Defaults first, then reset: each fixture test begins with the detector at its reset values for
  // 48 kHz, which serve the first sample processed.
  void SetUp() override
  {
    applyDefaultParams(gate);
    gate.reset(kRate);
  }
  void run(StereoBuffers& b) { gate.processBlock(b.in, b.out, b.frames(), kRate); }
  // One frame with the same sample on both inputs.
  void runFrame(double x)
  {
    StereoBuffers b(1);
    b.inL[0] = b.inR[0] = x;
    run(b);
  }

  gateProcessor gate;
};

// The coefficients follow the rate passed to processBlock, not the one given to reset, which is
// 48000 here throughout. Frame counts of 0 and -3 still derive them but must leave the filter
// memory alone, which the planted 0.25 shows.
TEST_F(GateBlock, SetUpDerivesFilterCoefficientsEveryBlock)
{
  const struct
  {
    double filterPercent, rate;
    int frames;
  } cases[] = {{0.0, 48000.0, 16}, {100.0, 44100.0, 1}, {37.5, 96000.0, 0}, {50.0, 22050.0, -3}};
  for (const auto& c : cases)
  {
    gate.paramChange(kParamFilter, c.filterPercent);
    gate.mFilterR.ic1eq = 0.25;
    StereoBuffers b(16);
    gate.processBlock(b.in, b.out, c.frames, c.rate);
    // The volatile argument makes the tangent a run-time library call, so the exact comparison is
    // not upset by a constant folded with different rounding.
    volatile double arg = (gate.mCutoffHz.load() / c.rate) * 3.141592653589793;
    const double g = std::tan(arg);
    const double a1 = 1.0 / ((g + 2.0) * g + 1.0);
    for (const svfFilter* f : {&gate.mFilterL, &gate.mFilterR})
    {
      EXPECT_EQ(f->coefA1, a1);
      EXPECT_EQ(f->coefA2, a1 * g);
      EXPECT_EQ(f->coefA3, a1 * g * g);
      EXPECT_EQ(f->mixM0, 1.0);
      EXPECT_EQ(f->mixM1, -2.0);
      EXPECT_EQ(f->mixM2, -1.0);
    }
    if (c.frames <= 0)
    {
      EXPECT_EQ(gate.mFilterR.ic1eq, 0.25);
    }
  }
}

// Here the rate comes from reset: the blocks are passed 48000 in all four cases, yet the detector
// must keep c.rate. "Hold" sets the release coefficient, while the hold length is a fixed 10 ms
// cut down to whole samples: 22050 * 0.01 = 220.5 gives 220, whatever the hold setting.
TEST_F(GateBlock, SettingsUpdateWritesTheDetectorEverySample)
{
  const struct
  {
    double rate, holdMs, gatePercent;
    int32_t holdSamples;
  } cases[] = {
    {48000.0, 100.0, 0.0, 480}, {44100.0, 250.0, 37.5, 441}, {96000.0, 10.0, 100.0, 960},
    {22050.0, 1000.0, 50.0, 220},
  };
  for (const auto& c : cases)
  {
    gate.reset(c.rate);
    gate.paramChange(kParamHold, c.holdMs);
    gate.paramChange(kParamGate, c.gatePercent);
    StereoBuffers b(3);
    gate.processBlock(b.in, b.out, b.frames(), 48000.0);
    const compressor& k = gate.mCompressor;
    EXPECT_EQ(k.sampleRate, c.rate);
    EXPECT_EQ(k.attackCoef, coefficientOf(1.0, c.rate));
    EXPECT_EQ(k.releaseCoef, coefficientOf(c.holdMs, c.rate));
    EXPECT_EQ(k.holdSamples, c.holdSamples);
    EXPECT_EQ(k.ratio, 20.0);
    EXPECT_EQ(k.slope, 0.95);
    EXPECT_EQ(k.slope, 1.0 - 1.0 / k.ratio);
    EXPECT_EQ(k.threshold, -(100.0 - c.gatePercent));
    EXPECT_EQ(k.kneeFactor, 0.0);
    // A knee factor of 0 must give a width of +0.0. At gate 100 the threshold is -0.0, its
    // negation is +0.0, and the product with 0 stays positive.
    EXPECT_EQ(bitsOf(k.kneeWidth), bitsOf(0.0));
    EXPECT_EQ(k.kneeLower, k.threshold);
    EXPECT_EQ(k.kneeUpper, k.threshold);
  }
}

TEST_F(GateBlock, HoldKeepsTheEnvelopeForTenMillisecondsThenReleases)
{
  for (double rate : {48000.0, 44100.0})
  {
    gate.reset(rate);
    StereoBuffers b(1);
    // Reset leaves holdSamples at 0, and this frame writes the real length, 480 at 48 kHz or 441
    // at 44.1 kHz. Without it the loop below would have no hold to count.
    gate.processBlock(b.in, b.out, 1, rate); // the reset's values serve this one
    const int32_t hold = gate.mCompressor.holdSamples;
    b.inL[0] = b.inR[0] = 0.5;
    gate.processBlock(b.in, b.out, 1, rate);
    const double held = gate.mCompressor.envelope;
    ASSERT_EQ(gate.mCompressor.holdCounter, 0);
    for (int32_t k = 1; k <= hold; ++k)
    {
      // Written again for each frame because processBlock leaves the input shifted by the offset.
      b.inL[0] = b.inR[0] = 0.0;
      gate.processBlock(b.in, b.out, 1, rate);
      ASSERT_EQ(gate.mCompressor.envelope, held) << k;
      ASSERT_EQ(gate.mCompressor.holdCounter, k);
    }
    b.inL[0] = b.inR[0] = 0.0;
    gate.processBlock(b.in, b.out, 1, rate);
    EXPECT_LT(gate.mCompressor.envelope, held);
    // Once the hold has run out the counter stays at its limit while the envelope falls.
    EXPECT_EQ(gate.mCompressor.holdCounter, hold);
  }
}

// Shows the one-sample delay of the detector's settings. The first sample after a reset uses
// threshold 0, slope 0.9 and the 10 ms attack; the second uses the values derived from the
// parameters. Each pass runs two frames, so the offset is positive again when the next pass
// starts, as the formula for d assumes.
TEST_F(GateBlock, FirstSampleAfterResetIsJudgedAgainstZeroDbWithFactorPointNine)
{
  gate.paramChange(kParamGate, 0.0); // -100 dB, from the second sample on
  for (double x : {0.5, 10.0})
  {
    gate.reset(kRate);
    runFrame(x);
    const compressor& c = gate.mCompressor;
    const double d = std::fabs(((x - kOffset) + (x - kOffset)) * 0.5);
    // The envelope starts at 0 and keeps the coefficient's share of its distance to d. With x =
    // 0.5 the coefficient is about 0.9905, so one sample reaches only about 0.0048.
    EXPECT_EQ(c.envelope, (0.0 - d) * coefficientOf(10.0, kRate) + d);
    const double level = levelDbOf(c.envelope);
    if (c.envelope > 1.0)
    {
      EXPECT_EQ(c.gainDb, 0.9 * (0.0 - level));
    }
    else
    {
      EXPECT_EQ(c.gainDb, 0.0);
    }
    // Second sample: the threshold of "Gate" and the factor 0.95.
    runFrame(x);
    const double level2 = levelDbOf(c.envelope);
    EXPECT_EQ(c.gainDb, 0.95 * (-100.0 - level2));
  }
}

// With the envelope held at `envelope`, the gain of the second frame after a new depth.
double gainDbWithDepth(gateProcessor& gate, double envelope, double depth)
{
  // This frame fills in holdSamples after a reset. With the reset's 0 still there, the silent
  // frames below would release the planted envelope instead of holding it.
  StereoBuffers b(1);
  gate.processBlock(b.in, b.out, 1, 48000.0);
  gate.mCompressor.envelope = envelope;
  gate.mCompressor.holdCounter = 0;
  // Stored directly, so the depth can be any double rather than one that paramChange can produce.
  gate.mThresholdDepth = depth;
  StereoBuffers two(2); // silence: held, the envelope stays
  // Two frames are needed: the first still uses the old threshold and writes the new one, the
  // second computes its gain with it.
  gate.processBlock(two.in, two.out, 2, 48000.0);
  EXPECT_EQ(gate.mCompressor.envelope, envelope);
  return gate.mCompressor.gainDb;
}

TEST_F(GateBlock, LevelAtTheThresholdGivesUnityAndOneDbAboveGivesMinusPointNineFive)
{
  // The threshold is minus the depth. For 0.1 the level is about -20 dB: a depth of 20 puts the
  // threshold on it, 21 puts it 1 dB below for a gain of 0.95 * -1, and 19 puts it 1 dB above for
  // no reduction. The exact -0.95 needs 1.0 - level to be free of rounding, which holds while both
  // magnitudes share a power-of-two range, as 20 and 21 do.
  for (double envelope : {0.1, 0.5, 0.003})
  {
    const double level = levelDbOf(envelope);
    EXPECT_EQ(bitsOf(gainDbWithDepth(gate, envelope, -level)), bitsOf(0.0)) << envelope;
    EXPECT_EQ(gainDbWithDepth(gate, envelope, 1.0 - level), -0.95) << envelope;
    EXPECT_EQ(bitsOf(gainDbWithDepth(gate, envelope, -(level + 1.0))), bitsOf(0.0)) << envelope;
  }
}

TEST_F(GateBlock, NewGateValueReachesTheGainFromTheSecondSample)
{
  StereoBuffers b(1);
  run(b);
  // A planted envelope of 0.5 survives the next frames because their silence falls within the
  // hold, so only the threshold changes between the checks.
  gate.mCompressor.envelope = 0.5;
  gate.mThresholdDepth = 20.0;
  run(b); // writes threshold -20 for the next sample
  gate.mThresholdDepth = 40.0;
  run(b); // this sample still uses -20
  const double level = levelDbOf(0.5);
  // With a level near -6.02 dB this is 0.95 * -13.98, about -13.28 dB; the next frame, at
  // threshold -40, gives about -32.28 dB.
  EXPECT_EQ(gate.mCompressor.gainDb, 0.95 * (-20.0 - level));
  run(b);
  EXPECT_EQ(gate.mCompressor.gainDb, 0.95 * (-40.0 - level));
}

TEST_F(GateBlock, SilenceGivesAlternatingOutputsNearTheOffset)
{
  // Twenty blocks make 96000 frames, two seconds, so slow growth or decay of the tiny output would
  // cross the bounds checked below.
  for (int block = 0; block < 20; ++block)
  {
    StereoBuffers b(4800);
    run(b);
    for (int i = 0; i < b.frames(); ++i)
    {
      const double o = (i % 2 == 0) ? kOffset : -kOffset; // 4800 is even
      ASSERT_EQ(b.inL[i], -o) << block << ":" << i;
      ASSERT_EQ(b.inR[i], -o);
      for (double y : {b.outL[i], b.outR[i]})
      {
        ASSERT_EQ(std::signbit(y), std::signbit(o)) << block << ":" << i;
        ASSERT_GT(std::fabs(y), 0.5e-15) << block << ":" << i;
        ASSERT_LT(std::fabs(y), 2e-15) << block << ":" << i;
      }
    }
    EXPECT_EQ(gate.mCompressor.gainDb, 0.0);
  }
  EXPECT_EQ(gate.mAlternatingOffset, kOffset);
  // A single frame flips the sign, which shows that the offset advances per frame and not per
  // block.
  runFrame(0.0);
  EXPECT_EQ(gate.mAlternatingOffset, -kOffset);
}

// The same seed and frame count always give the same samples, which the tests that compare two
// gates depend on. Left and right draw in turn from one source, so the channels differ.
void fillNoise(StereoBuffers& b, uint64_t seed, double amplitude)
{
  noiseSource n(seed);
  for (int i = 0; i < b.frames(); ++i)
  {
    b.inL[i] = n.next() * amplitude;
    b.inR[i] = n.next() * amplitude;
  }
}

// Both gates get the same history, then b alone sees the empty blocks. Its state and buffers must
// stay as they were, and its next real block must match that of a.
TEST(GateEmptyBlock, ChangesNothingAndTheNextBlockContinues)
{
  gateProcessor a, b;
  for (gateProcessor* g : {&a, &b})
  {
    applyDefaultParams(*g);
    g->paramChange(kParamGate, 60.0);
    g->reset(48000.0);
    StereoBuffers x(700);
    fillNoise(x, 11, 0.3);
    g->processBlock(x.in, x.out, x.frames(), 48000.0);
  }
  for (int frames : {0, -1, INT_MIN})
  {
    StereoBuffers e(8);
    fillNoise(e, 5, 1.0);
    // Noise in the outputs as well makes any write to them visible, even one of zeros.
    e.outL = e.inL;
    e.outR = e.inR;
    // The copy owns its vectors, but its channel pointers still point into e. Only the vectors of
    // such a copy may be used as the saved samples.
    const StereoBuffers pristine = e;
    const StateBits before = stateBitsOf(b);
    b.processBlock(e.in, e.out, frames, 48000.0);
    EXPECT_EQ(stateBitsOf(b), before);
    EXPECT_EQ(e.inL, pristine.inL);
    EXPECT_EQ(e.inR, pristine.inR);
    EXPECT_EQ(e.outL, pristine.outL);
    EXPECT_EQ(e.outR, pristine.outR);
  }
  // A new cutoff seen only by the empty block's set-up changes nothing either,
  // since every block derives its coefficients anew.
  a.paramChange(kParamFilter, 40.0);
  b.paramChange(kParamFilter, 40.0);
  StereoBuffers e(1);
  b.processBlock(e.in, e.out, 0, 48000.0);
  StereoBuffers xa(333), xb(333);
  fillNoise(xa, 12, 0.5);
  fillNoise(xb, 12, 0.5);
  a.processBlock(xa.in, xa.out, xa.frames(), 48000.0);
  b.processBlock(xb.in, xb.out, xb.frames(), 48000.0);
  EXPECT_EQ(xa.outL, xb.outL);
  EXPECT_EQ(xa.outR, xb.outR);
  EXPECT_EQ(xa.inL, xb.inL);
  EXPECT_EQ(stateBitsOf(a), stateBitsOf(b));
}

TEST(GateInPlace, SameOutputAsSeparateBuffers)
{
  gateProcessor a, b;
  for (gateProcessor* g : {&a, &b})
  {
    applyDefaultParams(*g);
    g->paramChange(kParamGate, 70.0);
    g->paramChange(kParamFilter, 20.0);
    g->paramChange(kParamMix, 80.0);
    g->reset(48000.0);
  }
  for (int block = 0; block < 6; ++block)
  {
    // Sizes run from 100 to 285 and are odd in every second block, so the offset enters later
    // blocks with either sign.
    const int frames = 100 + 37 * block;
    StereoBuffers sep(frames), inPlace(frames);
    // Even blocks peak near -54 dB and odd ones near -6 dB, on both sides of the -30 dB threshold
    // that a gate value of 70 gives.
    fillNoise(sep, 100 + block, block % 2 ? 0.5 : 0.002);
    fillNoise(inPlace, 100 + block, block % 2 ? 0.5 : 0.002);
    inPlace.bindInPlace();
    a.processBlock(sep.in, sep.out, frames, 48000.0);
    b.processBlock(inPlace.in, inPlace.out, frames, 48000.0);
    // The in-place result is read from the input vectors, since the output pointers were aimed at
    // them.
    EXPECT_EQ(inPlace.inL, sep.outL);
    EXPECT_EQ(inPlace.inR, sep.outR);
  }
  EXPECT_EQ(stateBitsOf(a), stateBitsOf(b));
}

// Leaves out the samples before `from`, so the start-up does not count. `from` must be below the
// vector's size, or the mean divides by zero.
double rmsOf(const std::vector<double>& v, size_t from)
{
  double s = 0.0;
  for (size_t i = from; i < v.size(); ++i)
    s += v[i] * v[i];
  return std::sqrt(s / static_cast<double>(v.size() - from));
}

// A 1 kHz sine of amplitude 0.5 on both channels (-6 dB), cutoff 1 Hz.
std::vector<double> sineThrough(double gatePercent)
{
  // A new gate for each call keeps the runs with different thresholds independent. The left
  // channel is enough, as both carry the same signal.
  gateProcessor g;
  applyDefaultParams(g);
  g.paramChange(kParamGate, gatePercent);
  g.reset(48000.0);
  StereoBuffers b(9600);
  for (int i = 0; i < b.frames(); ++i)
    b.inL[i] = b.inR[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 48000.0);
  g.processBlock(b.in, b.out, b.frames(), 48000.0);
  return b.outL;
}

TEST(GateBehaviour, ClosedGateRemovesTheHighBandAndOpenGatePassesIt)
{
  // A sine's RMS is its amplitude over the square root of 2, about 0.354 here. Skipping 4800
  // samples leaves another 4800, exactly 100 periods of 48 samples, so no partial cycle disturbs
  // the measurement.
  const double inRms = 0.5 / std::sqrt(2.0);
  EXPECT_LT(rmsOf(sineThrough(100.0), 4800), 0.01 * inRms); // threshold 0 dB
  EXPECT_GT(rmsOf(sineThrough(0.0), 4800), 0.99 * inRms);   // threshold -100 dB
  EXPECT_LT(rmsOf(sineThrough(0.0), 4800), 1.01 * inRms);
}

TEST(GateMono, DetectorSeesHalfOfTheOneChannel)
{
  // Threshold at -9 dB: between the channel's -6 dB and the mono mid level's -12 dB.
  gateProcessor mono, stereo;
  for (gateProcessor* g : {&mono, &stereo})
  {
    applyDefaultParams(*g);
    g->paramChange(kParamGate, 91.0);
    g->reset(48000.0);
  }
  std::vector<double> scratchIn(480, 0.0), scratchOut(480, 0.0); // zeroed once, as the framework does
  for (int block = 0; block < 10; ++block)
  {
    StereoBuffers m(480), s(480);
    for (int i = 0; i < 480; ++i)
      m.inL[i] = s.inL[i] = s.inR[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * (block * 480 + i) / 48000.0);
    // The scratch channel lives across the blocks while the left buffer is new each time. A block
    // of 480 frames is even, so index i meets the same offset sign in all ten blocks and collects
    // ten times the offset.
    m.in[1] = scratchIn.data();
    m.out[1] = scratchOut.data();
    mono.processBlock(m.in, m.out, 480, 48000.0);
    stereo.processBlock(s.in, s.out, 480, 48000.0);
    for (double y : m.outL)
      ASSERT_TRUE(std::isfinite(y));
  }
  EXPECT_EQ(mono.mCompressor.gainDb, 0.0);
  // The stereo level near -6 dB is about 3 dB over the threshold, so the expected reduction is
  // roughly 0.95 * -3, or -2.8 dB.
  EXPECT_LT(stereo.mCompressor.gainDb, -2.0);
  EXPECT_NEAR(mono.mCompressor.envelope, 0.25, 0.01);
  // The scratch input keeps only the offsets subtracted from it, block after block.
  for (int i = 0; i < 480; ++i)
    EXPECT_NEAR(scratchIn[i], (i % 2 == 0 ? -10.0 : 10.0) * kOffset, 1e-28);
}

// The DC blocker as a model: y = (y1 * 0.999 + s) - s1.
struct dcModel
{
  // Zeros match a gate that has processed nothing. A model must then be stepped once per frame,
  // across blocks, to stay in line with it.
  double prevOut = 0.0, prevIn = 0.0;
  double step(double s)
  {
    // The order of these operations matters: the tests compare with exact equality, and regrouping
    // the sum could change the last bit.
    const double y = (prevOut * 0.999 + s) - prevIn;
    prevIn = s;
    prevOut = y;
    return y;
  }
};

TEST_F(GateBlock, MixZeroGivesTheInputThroughTheDcBlocker)
{
  gate.paramChange(kParamMix, 0.0);
  gate.paramChange(kParamGate, 50.0);
  dcModel dcL, dcR;
  // Declared outside the block loop because the offset's sign carries over from block to block.
  double o = kOffset;
  for (int block = 0; block < 3; ++block)
  {
    StereoBuffers b(500);
    fillNoise(b, 40 + block, 0.4);
    const StereoBuffers pristine = b;
    run(b);
    for (int i = 0; i < b.frames(); ++i)
    {
      // The subtraction and addition of o are not simplified to the plain sample: at this size
      // each one can round, so the result may differ from the input in its last bits.
      ASSERT_EQ(b.outL[i], dcL.step((pristine.inL[i] - o) + o)) << i;
      ASSERT_EQ(b.outR[i], dcR.step((pristine.inR[i] - o) + o)) << i;
      o = -o;
    }
  }
  // Detector and filters kept running.
  EXPECT_GT(gate.mCompressor.envelope, 0.1);
  EXPECT_NE(gate.mFilterL.ic1eq, 0.0);
  EXPECT_NE(gate.mFilterR.ic2eq, 0.0);
}

TEST_F(GateBlock, SwitchZeroPassesTheShiftedInputAndKeepsEverythingRunning)
{
  gateProcessor engaged;
  applyDefaultParams(engaged);
  engaged.reset(kRate);
  gate.paramChange(kParamBypass, 0.0);
  dcModel dcL, dcR;
  double o = kOffset;
  for (int block = 0; block < 3; ++block)
  {
    StereoBuffers b(400), e(400);
    fillNoise(b, 60 + block, 0.6);
    fillNoise(e, 60 + block, 0.6);
    const StereoBuffers pristine = b;
    run(b);
    engaged.processBlock(e.in, e.out, e.frames(), kRate);
    for (int i = 0; i < b.frames(); ++i)
    {
      // Unlike the mix of zero, this path does not add the offset back, so the expected input to
      // the DC blocker is the shifted sample itself.
      ASSERT_EQ(b.outL[i], dcL.step(pristine.inL[i] - o)) << i;
      ASSERT_EQ(b.outR[i], dcR.step(pristine.inR[i] - o)) << i;
      o = -o;
    }
  }
  // Detector, gain computer and filters are where the engaged twin has them:
  // switching back continues from there.
  StateBits mine = stateBitsOf(gate), theirs = stateBitsOf(engaged);
  // In the order stateBitsOf writes, 0 to 13 are the detector, 14 the offset, 15 to 18 the DC
  // blockers, and the filters start at 19. A change to that order must be carried over here.
  for (StateBits* s : {&mine, &theirs})
    s->erase(s->begin() + 15, s->begin() + 19); // the DC blockers differ
  EXPECT_EQ(mine, theirs);
}

// ---------------------------------------------------------------- non-finite samples

struct BadSample
{
  const char* what;
  int channel; // 0 left, 1 right, 2 both
  // Counted from the start of the final 64 faint frames, so it must lie in 0 to 63.
  int frame;
  double value;
  int silenceBefore; // frames of silence after a loud start (the hold runs out after 480)
};

// 64 frames of loud noise, the silence, then 64 frames of faint noise with the bad sample.
void feed(gateProcessor& g, const BadSample& c)
{
  // All the noise is drawn at 0.001, then the first 64 frames are scaled by 300 to a peak of 0.3
  // and the middle is silenced. With 1000 frames of silence and frame 0, the bad sample sits at
  // index 1064 of 1128.
  StereoBuffers b(64 + c.silenceBefore + 64);
  fillNoise(b, 1, 0.001);
  for (int i = 0; i < 64 + c.silenceBefore; ++i)
  {
    b.inL[i] = i < 64 ? b.inL[i] * 300.0 : 0.0;
    b.inR[i] = i < 64 ? b.inR[i] * 300.0 : 0.0;
  }
  const int at = 64 + c.silenceBefore + c.frame;
  if (c.channel != 1)
    b.inL[at] = c.value;
  if (c.channel != 0)
    b.inR[at] = c.value;
  g.processBlock(b.in, b.out, b.frames(), 48000.0);
}

// States the repair expected at the start of a block: each filter and each DC blocker is cleared
// as a pair when either member is non-finite, and the envelope by itself.
void repairByHand(gateProcessor& g)
{
  for (svfFilter* f : {&g.mFilterL, &g.mFilterR})
    if (!std::isfinite(f->ic1eq) || !std::isfinite(f->ic2eq))
      f->ic1eq = f->ic2eq = 0.0;
  if (!std::isfinite(g.mDcPrevOutL) || !std::isfinite(g.mDcPrevInL))
    g.mDcPrevOutL = g.mDcPrevInL = 0.0;
  if (!std::isfinite(g.mDcPrevOutR) || !std::isfinite(g.mDcPrevInR))
    g.mDcPrevOutR = g.mDcPrevInR = 0.0;
  if (!std::isfinite(g.mCompressor.envelope))
    g.mCompressor.envelope = 0.0;
}

// Covers the values that carry over from sample to sample and could keep a NaN or infinity alive;
// settings and coefficients are left out.
bool anyStateNonFinite(const gateProcessor& g)
{
  for (double v : {g.mFilterL.ic1eq, g.mFilterL.ic2eq, g.mFilterR.ic1eq, g.mFilterR.ic2eq, g.mDcPrevOutL,
                   g.mDcPrevInL, g.mDcPrevOutR, g.mDcPrevInR, g.mCompressor.envelope})
    if (!std::isfinite(v))
      return true;
  return false;
}

// One gate meets its next block with the damage still in place, the twin after a repair by hand.
// Equal output and state show that the block repairs itself before its first sample. In the last
// case both samples are finite, but 1.7e308 + 1.7e308 exceeds the largest double, so the sum
// becomes infinite before it is halved.
TEST(GateNonFinite, OneBadSampleIsClearedAtTheNextBlock)
{
  const BadSample cases[] = {
    {"NaN left in the hold", 0, 10, kNaN, 0},
    {"+inf right", 1, 3, kInf, 0},
    {"-inf both", 2, 63, -kInf, 0},
    {"NaN both in the release", 2, 0, kNaN, 1000},
    {"NaN left, last frame", 0, 63, kNaN, 0},
    {"huge pair whose mid overflows", 2, 5, 1.7e308, 0},
  };
  for (const BadSample& c : cases)
  {
    gateProcessor g, twin;
    for (gateProcessor* p : {&g, &twin})
    {
      applyDefaultParams(*p);
      p->paramChange(kParamGate, 40.0);
      p->reset(48000.0);
      feed(*p, c);
    }
    // Without damage left over from the fed block, the comparison with the twin would prove
    // nothing.
    ASSERT_TRUE(anyStateNonFinite(g)) << c.what;
    repairByHand(twin);
    for (int block = 0; block < 3; ++block)
    {
      StereoBuffers b(256), t(256);
      fillNoise(b, 90 + block, 0.3);
      fillNoise(t, 90 + block, 0.3);
      g.processBlock(b.in, b.out, b.frames(), 48000.0);
      twin.processBlock(t.in, t.out, t.frames(), 48000.0);
      for (int i = 0; i < b.frames(); ++i)
      {
        ASSERT_TRUE(std::isfinite(b.outL[i]) && std::isfinite(b.outR[i])) << c.what << " " << block << ":" << i;
      }
      EXPECT_EQ(b.outL, t.outL) << c.what;
      EXPECT_EQ(b.outR, t.outR) << c.what;
      EXPECT_EQ(stateBitsOf(g), stateBitsOf(twin)) << c.what;
    }
    EXPECT_FALSE(anyStateNonFinite(g)) << c.what;
  }
}

TEST(GateNonFinite, NaNInTheReleaseLastsOnlyToTheEndOfItsBlock)
{
  gateProcessor g;
  applyDefaultParams(g);
  g.reset(48000.0);
  feed(g, {"", 2, 0, kNaN, 1000});
  EXPECT_TRUE(std::isnan(g.mCompressor.envelope));
  EXPECT_EQ(g.mCompressor.gainDb, 0.0);
  StereoBuffers b(1);
  g.processBlock(b.in, b.out, 1, 48000.0);
  // The envelope was cleared to 0 and then rose a little, because even a silent frame reaches the
  // detector as the offset, about 1e-15 in size.
  EXPECT_GT(g.mCompressor.envelope, 0.0);
  EXPECT_TRUE(std::isfinite(g.mCompressor.envelope));
}

// Tries a null in each place it can occur: either pointer array, then a single input or output
// channel. bind() restores the input pointer, so the last call tests the output alone.
TEST(GateNullPointers, AreTreatedAsAnEmptyBlock)
{
  gateProcessor g;
  applyDefaultParams(g);
  StereoBuffers b(4);
  StateBits before = stateBitsOf(g);
  g.processBlock(nullptr, b.out, 4, 48000.0);
  g.processBlock(b.in, nullptr, 4, 48000.0);
  b.in[1] = nullptr;
  g.processBlock(b.in, b.out, 4, 48000.0);
  b.bind();
  b.out[0] = nullptr;
  g.processBlock(b.in, b.out, 4, 48000.0);
  StateBits after = stateBitsOf(g);
  // Only the filter set-up may have run.
  for (StateBits* s : {&before, &after})
    s->erase(std::remove_if(s->begin(), s->end(),
                            [](const auto& e) { return e.first.find("coef") != std::string::npos ||
                                                       e.first.find("mixM") != std::string::npos; }),
             s->end());
  // The name search is case-sensitive: it drops coefA1 to coefA3 and mixM0 to mixM2 of both
  // filters, while attackCoef and releaseCoef, with a capital C, are still compared.
  EXPECT_EQ(after, before);
  // The input must not even carry the offset; samples of about 1e-15 instead of 0 would mean that
  // some frame had been processed.
  EXPECT_EQ(b.inL, std::vector<double>(4, 0.0));
}

} // namespace
