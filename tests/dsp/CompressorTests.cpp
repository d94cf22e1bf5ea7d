/*
 * Checks the compressor's envelope follower and gain computation against worked values, mostly
 * with exact equality. The follower turns input magnitudes into an envelope that rises, holds and
 * releases; the compressor takes that envelope in decibels, derives a gain from threshold, knee
 * and slope, and applies it to the input. Many tests write the public fields directly, so after
 * changing the threshold or knee factor they call updateKnee before asking for a gain. A NaN that
 * reaches the envelope stays there until init.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/Compressor.h"
#include "tests/dsp/GateTestUtil.h"

using dsptest::bitsOf;
using dsptest::coefficientOf;
using dsptest::detectorBitsOf;
using dsptest::detectorValues;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TimeCoefficient, KnownValues)
{
  // The time is how long the remaining distance takes to shrink to 1 percent: 5 ms at 44100 Hz is
  // 220.5 samples, and 0.97933 to the power 220.5 is about 0.01.
  EXPECT_EQ(timeCoefficient(5.0, 44100.0), 0.9793314582608171);
  EXPECT_EQ(timeCoefficient(50.0, 44100.0), 0.9979136668688285);
  EXPECT_EQ(timeCoefficient(10.0, 48000.0), coefficientOf(10.0, 48000.0));
  // A time of zero gives coefficient 0, which makes the envelope follow its input at once.
  EXPECT_EQ(timeCoefficient(0.0, 48000.0), 0.0);
}

TEST(TruncateToInt32, TowardZeroAndDefinedOutsideTheRange)
{
  // A plain cast of a NaN or an out-of-range double to an integer is undefined in C++, so these
  // inputs need results of their own. 2147483647.5 still fits once its fraction is dropped.
  const struct
  {
    double v;
    int32_t expected;
  } cases[] = {
    {0.0, 0},          {0.999, 0},          {-0.999, 0},       {1.0, 1},
    {441.00000000000006, 441}, {480.0, 480}, {-3.7, -3},       {2147483647.5, 2147483647},
    {1e300, std::numeric_limits<int32_t>::max()}, {kInf, std::numeric_limits<int32_t>::max()},
    {-1e300, std::numeric_limits<int32_t>::min()}, {-kInf, std::numeric_limits<int32_t>::min()},
    {kNaN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(truncateToInt32(c.v), c.expected) << c.v;
}

TEST(Compressor, NewObjectHoldsTheConstructionValues)
{
  const compressor c;
  // kneeWidth -0.0: the knee relation with threshold 0.
  EXPECT_EQ(detectorBitsOf(c), detectorBitsOf(detectorValues{0.9793314582608171, 0.9979136668688285, 0.0, 44100.0, 0,
                                                             0, 0.0, 0.0, 4.0, 0.0, -0.0, 0.0, 0.0, 0.75}));
  EXPECT_EQ(c.attackCoef, timeCoefficient(5.0, 44100.0));
  EXPECT_EQ(c.releaseCoef, timeCoefficient(50.0, 44100.0));
  // With ratio 4 this is 0.75, the decibels taken away for each decibel above the threshold.
  EXPECT_EQ(c.slope, 1.0 - 1.0 / c.ratio);
}

TEST(EnvFollower, InitDerivesCoefficientsAndHoldAndRestarts)
{
  const struct
  {
    double attackMs, releaseMs, holdMs, rate;
    int32_t holdSamples;
  } cases[] = {
    {5.0, 50.0, 0.0, 44100.0, 0},   {10.0, 100.0, 0.0, 48000.0, 0}, {10.0, 100.0, 0.0, 44100.0, 0},
    {1.0, 250.0, 1.0, 44100.0, 44}, {1.0, 250.0, 10.0, 44100.0, 441}, {1.0, 10.0, 10.0, 48000.0, 480},
    {0.0, 0.0, 0.0, 96000.0, 0},
  };
  for (const auto& k : cases)
  {
    compressor c;
    // Leftovers from earlier processing, so that the zeros expected below prove that init restarts
    // the follower.
    c.envelope = 0.3;
    c.holdCounter = 7;
    c.init(k.attackMs, k.releaseMs, k.holdMs, k.rate);
    EXPECT_EQ(c.sampleRate, k.rate);
    EXPECT_EQ(c.attackCoef, coefficientOf(k.attackMs, k.rate));
    EXPECT_EQ(c.releaseCoef, coefficientOf(k.releaseMs, k.rate));
    // The hold is cut to whole samples: 1 ms at 44100 Hz is 44.1 samples and becomes 44.
    EXPECT_EQ(c.holdSamples, k.holdSamples);
    EXPECT_EQ(c.envelope, 0.0);
    EXPECT_EQ(c.holdCounter, 0);
  }
  compressor c;
  c.init(5.0, 50.0, 0.0, 44100.0);
  EXPECT_EQ(c.attackCoef, compressor().attackCoef);
  EXPECT_EQ(c.releaseCoef, compressor().releaseCoef);
}

// One input sample and the state expected right after it.
struct Step
{
  double x, envelope;
  int32_t holdCounter;
};

// Coefficients 0.5 keep every envelope value exact.
void runSteps(int32_t holdSamples, std::initializer_list<Step> steps)
{
  envFollower f;
  f.attackCoef = 0.5;
  f.releaseCoef = 0.5;
  f.holdSamples = holdSamples;
  int n = 0;
  for (const Step& s : steps)
  {
    EXPECT_EQ(f.process(s.x), s.envelope) << "step " << n;
    EXPECT_EQ(f.envelope, s.envelope) << "step " << n;
    EXPECT_EQ(f.holdCounter, s.holdCounter) << "step " << n;
    ++n;
  }
}

TEST(EnvFollower, HoldsForHoldSamplesStepsThenReleases)
{
  // Where the envelope moves, it becomes half of itself plus half of the input's magnitude: from
  // 0.125 the input -1.0 gives 0.0625 + 0.5 = 0.5625.
  runSteps(3, {
    {1.0, 0.5, 0},   // rise
    {0.0, 0.5, 1},   {0.0, 0.5, 2}, {0.0, 0.5, 3}, // held
    {0.0, 0.25, 3},  // release starts; the counter stays
    {0.0, 0.125, 3},
    {-1.0, 0.5625, 0}, // a rise clears it again (magnitude counts)
    {0.0, 0.5625, 1},
  });
}

TEST(EnvFollower, NoHoldReleasesAtOnce)
{
  runSteps(0, {
    {1.0, 0.5, 0},
    {0.0, 0.25, 0},
    {0.5, 0.375, 0}, // rise from 0.25
    {0.125, 0.25, 0},
  });
}

TEST(EnvFollower, InputEqualToTheEnvelopeIsNoRise)
{
  runSteps(3, {
    {1.0, 0.5, 0},
    {0.0, 0.5, 1},
    {0.5, 0.5, 2},  // equal: counted as a held step, counter not cleared
    {-0.5, 0.5, 3},
    {0.5, 0.5, 3},  // release towards an equal input leaves it unchanged
  });
}

// A NaN is not greater than the envelope, so it takes the path of a falling input: the hold
// absorbs it first, then the release mixes it in. After that no input compares as greater, and the
// follower cannot recover by itself.
TEST(EnvFollower, NaNDuringReleaseStaysUntilInit)
{
  envFollower f;
  f.attackCoef = 0.5;
  f.releaseCoef = 0.5;
  f.holdSamples = 1;
  f.process(1.0);
  f.process(kNaN); // hold: only counts
  EXPECT_EQ(f.envelope, 0.5);
  EXPECT_EQ(f.holdCounter, 1);
  f.process(kNaN); // release
  EXPECT_TRUE(std::isnan(f.envelope));
  f.process(1.0); // no rise against NaN
  EXPECT_TRUE(std::isnan(f.envelope));
  f.init(1.0, 1.0, 0.0, 48000.0);
  EXPECT_EQ(f.envelope, 0.0);
}

// The width is -threshold times the factor, 20 * 0.5 = 10, and the edges lie half of it, 5 dB, on
// either side of -20.
TEST(Compressor, KneeEdgesFollowThresholdAndFactor)
{
  compressor c;
  c.threshold = -20.0;
  c.kneeFactor = 0.5;
  c.updateKnee();
  EXPECT_EQ(c.kneeWidth, 10.0);
  EXPECT_EQ(c.kneeLower, -25.0);
  EXPECT_EQ(c.kneeUpper, -15.0);
}

TEST(Compressor, GainForLevel)
{
  // Above a hard knee the gain is (threshold - level) * slope: (-20 + 10) * 0.75 = -7.5. Inside a
  // soft knee it is -slope * (level - lower)^2 / (2 * width): at -22.5 that is -0.75 * 6.25 / 20 =
  // -0.234375.
  const struct
  {
    double kneeFactor, slope, levelDb, gainDb;
  } cases[] = {
    // hard knee, threshold -20
    {0.0, 0.75, -10.0, -7.5},
    {0.0, 0.75, -20.0, 0.0},
    {0.0, 0.75, -25.0, 0.0},
    {0.0, 0.75, -kInf, 0.0},
    {0.0, 0.0, -kInf, 0.0},  // product NaN: 0 dB
    {0.0, 0.75, kNaN, 0.0},
    // soft knee of 10 dB around -20
    {0.5, 0.75, -20.0, -15.0 / 16.0},
    {0.5, 0.75, -15.0, -3.75},  // upper edge: hard branch
    {0.5, 0.75, -25.0, 0.0},    // lower edge: hard branch
    {0.5, 0.75, -22.5, -0.234375},
    {0.5, 0.75, -10.0, -7.5},
  };
  for (const auto& k : cases)
  {
    compressor c;
    c.threshold = -20.0;
    c.kneeFactor = k.kneeFactor;
    c.slope = k.slope;
    c.updateKnee();
    EXPECT_EQ(c.computeGainDb(k.levelDb), k.gainDb) << k.kneeFactor << " " << k.levelDb;
    EXPECT_EQ(c.gainDb, k.gainDb);
    EXPECT_EQ(c.slope, k.slope);
  }
}

TEST(Compressor, SoftAndHardBranchesMeetAtTheUpperEdge)
{
  compressor c;
  c.threshold = -20.0;
  c.kneeFactor = 0.5;
  c.updateKnee();
  // Just inside the knee the gain is within rounding of -slope * width / 2.
  const double inside = std::nextafter(c.kneeUpper, -kInf);
  EXPECT_NEAR(c.computeGainDb(inside), -0.75 * 10.0 / 2.0, 1e-12);
}

TEST(Compressor, SilenceGivesUnityGain)
{
  compressor c;
  for (int i = 0; i < 4; ++i)
  {
    // Compared by bits, because 0.0 == -0.0 would let a negative zero pass.
    EXPECT_EQ(bitsOf(c.process(0.0)), bitsOf(0.0));
    EXPECT_EQ(c.envelope, 0.0);
    EXPECT_EQ(c.gainDb, 0.0);
  }
}

TEST(Compressor, ProcessAppliesTheGainKeepingTheSign)
{
  for (double x : {0.8, -0.8})
  {
    compressor c;
    c.threshold = -20.0;
    c.updateKnee();
    c.attackCoef = 0.0; // the envelope jumps to the input
    const double y = c.process(x);
    EXPECT_EQ(c.envelope, 0.8);
    const double level = dsptest::levelDbOf(0.8);
    EXPECT_EQ(c.gainDb, (-20.0 - level) * 0.75);
    // The gain multiplies the signed input, not the envelope, which holds only the magnitude.
    EXPECT_EQ(y, x * std::exp(c.gainDb * kDbToLn));
    EXPECT_EQ(std::signbit(y), std::signbit(x));
    EXPECT_LT(std::fabs(y), 0.8);
  }
}

TEST(Compressor, NaNDuringReleaseGivesUnityGainUntilInit)
{
  // The hold is 0 samples on a new object, so the NaN enters the envelope at once. The gain then
  // falls back to 0 dB and samples pass unchanged.
  compressor c;
  c.attackCoef = 0.5;
  c.process(1.0);
  c.process(kNaN);
  EXPECT_TRUE(std::isnan(c.envelope));
  EXPECT_EQ(c.gainDb, 0.0);
  EXPECT_EQ(c.process(0.25), 0.25);
  c.init(1.0, 1.0, 0.0, 48000.0);
  EXPECT_EQ(c.envelope, 0.0);
}

} // namespace
