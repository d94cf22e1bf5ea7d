/*
 * Pins down how a parameter maps, limits, rounds and prints its value, and then how a plug-in
 * stores its parameters as a run of doubles and reads them back. The IParam tests work on single
 * objects without a plug-in. The IPluginBase tests use a small subclass that records each change
 * notification, so they can check the restored values and also that the notifications come in
 * index order, even when the data ends early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/IParam.h"
#include "core/IPluginBase.h"

using iplug::IParam;

namespace
{

// One definition and one point on it, given both as a plain value and as its position between
// minimum and maximum.
struct ParamCase
{
  double defaultVal, minVal, maxVal, step;
  double plain, normalized;
};

TEST(IParam, NormalisationIsLinearBothWays)
{
  // Position is (plain - min) / (max - min): 100 in 10 to 1000 gives 90 / 990. The values 37.5 and
  // 20.5 lie between steps of 1, so rounding to the step would fail here.
  const ParamCase cases[] = {
    {0, 0, 100, 1, 0, 0},          {100, 10, 1000, 1, 100, 90.0 / 990.0},
    {0, 0, 100, 1, 37.5, 0.375},   {100, 0, 100, 1, 100, 1},
    {100, 10, 1000, 1, 20.5, 10.5 / 990.0},
  };
  for (const ParamCase& c : cases)
  {
    IParam p;
    p.InitDouble("P", c.defaultVal, c.minVal, c.maxVal, c.step);
    EXPECT_DOUBLE_EQ(p.ToNormalized(c.plain), c.normalized);
    EXPECT_DOUBLE_EQ(p.FromNormalized(c.normalized), c.plain);
    p.SetNormalized(c.normalized);
    // Continuous parameters keep values between steps.
    EXPECT_DOUBLE_EQ(p.Value(), c.plain);
  }
}

TEST(IParam, InitDoubleTakesTheDefinition)
{
  IParam p;
  p.InitDouble("A name longer than the thirty-one characters a field holds", 5, 3, 3, 0.25, "ms", 0, "grp");
  EXPECT_EQ(p.Type(), IParam::kTypeDouble);
  EXPECT_STREQ(p.GetName(), "A name longer than the thirty-o");
  EXPECT_STREQ(p.GetLabel(), "ms");
  EXPECT_STREQ(p.GetGroup(), "grp");
  EXPECT_EQ(p.GetMax(), 3.25); // raised to minimum + step
  EXPECT_EQ(p.Value(), 3.25);  // default clamped into the range
  // The step of 0.25 needs two decimals to be shown in full.
  EXPECT_EQ(p.GetDisplayPrecision(), 2);
  EXPECT_EQ(p.Unit(), 21);
  EXPECT_FALSE(p.GetStepped());
}

TEST(IParam, InitIntIsSteppedAndRoundsHalvesAwayFromZero)
{
  IParam p;
  p.InitInt("Switch", 1, 0, 1);
  EXPECT_EQ(p.Type(), IParam::kTypeInt);
  EXPECT_EQ(p.GetFlags() & IParam::kFlagStepped, IParam::kFlagStepped);
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.GetDisplayPrecision(), 0);
  // 7 and -2 are limited to the range. -0.5 ends at 0 whether it is rounded to -1 and then
  // limited, or limited first.
  const std::pair<double, double> cases[] = {{0.4, 0}, {0.5, 1}, {7, 1}, {-2, 0}, {-0.5, 0}, {0.49999, 0}};
  for (auto [in, out] : cases)
  {
    p.Set(in);
    EXPECT_EQ(p.Value(), out) << in;
  }
}

TEST(IParam, NotANumberPassesTheLimitForTheCallerToJudge)
{
  IParam p;
  p.InitDouble("P", 0, 0, 100, 1);
  EXPECT_TRUE(std::isnan(p.Constrain(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(p.Constrain(std::numeric_limits<double>::infinity()), 100.0);
}

TEST(IParam, DisplayIsTheNearestWholeNumberWithItsLabel)
{
  IParam p;
  p.InitDouble("Gate", 0, 0, 100, 1, "%");
  // 48.5 is the telling case: rounding halves to even would print 48, while 49.5 gives 50 under
  // either rule.
  const std::pair<double, const char*> cases[] = {
    {42, "42 %"}, {49.5, "50 %"}, {48.5, "49 %"}, {0.4, "0 %"}, {99.49, "99 %"}, {100, "100 %"}};
  for (auto [value, text] : cases)
  {
    p.Set(value);
    WDL_String s;
    p.GetDisplayWithLabel(s);
    EXPECT_STREQ(s.Get(), text) << value;
  }

  IParam unlabelled;
  unlabelled.InitInt("Bypass", 1, 0, 1);
  WDL_String s;
  unlabelled.GetDisplayWithLabel(s);
  // Without a label there is no trailing space either.
  EXPECT_STREQ(s.Get(), "1");

  IParam negative;
  negative.InitDouble("N", 0, -10, 10, 1);
  negative.Set(-0.4);
  negative.GetDisplay(s);
  EXPECT_STREQ(s.Get(), "0"); // never "-0"
  negative.Set(-2.5);
  negative.GetDisplay(s);
  EXPECT_STREQ(s.Get(), "-3");
}

TEST(IParam, ReadsItsOwnDisplayText)
{
  IParam p;
  p.InitDouble("Hold", 100, 10, 1000, 1, "ms");
  double v = 0;
  EXPECT_TRUE(p.StringToValue("250 ms", v));
  // The number is taken and the label after it is ignored. Text without a number is refused, and
  // so is "nan", although the C library's parser would accept it.
  EXPECT_EQ(v, 250.0);
  EXPECT_FALSE(p.StringToValue("ms", v));
  EXPECT_FALSE(p.StringToValue("nan", v));
  EXPECT_FALSE(p.StringToValue(nullptr, v));
}

// The parameter half of the state: values in order, short data, non-finite values.
class CountingPlugin : public iplug::IPluginBase
{
public:
  // The default 5 differs from both limits 0 and 10, so a test can tell an untouched parameter
  // from one that was limited.
  CountingPlugin() : IPluginBase(3, Config()) 
  {
    for (int i = 0; i < 3; ++i)
      GetParam(i)->InitDouble("P", 5, 0, 10, 1);
  }
  void OnParamChange(int paramIdx) override { changes.push_back(paramIdx); }
  std::vector<int> changes;

private:
  // Static because it runs to build the base class's argument, before the object itself exists.
  static iplug::Config Config()
  {
    iplug::Config c{};
    c.nParams = 3;
    return c;
  }
};

TEST(IPluginBase, ParametersRoundTripAndShortDataLandsOnTheMinimum)
{
  CountingPlugin a;
  a.GetParam(0)->Set(1.5);
  a.GetParam(1)->Set(2.25);
  a.GetParam(2)->Set(9);
  iplug::IByteChunk chunk;
  a.SerializeParams(chunk);
  // Three doubles of 8 bytes each, with nothing around them.
  ASSERT_EQ(chunk.Size(), 24);

  CountingPlugin b;
  EXPECT_EQ(b.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(b.GetParam(0)->Value(), 1.5);
  EXPECT_EQ(b.GetParam(2)->Value(), 9.0);
  EXPECT_EQ(b.changes, (std::vector<int>{0, 1, 2}));

  // Ten bytes: the first value is read, the second is missing and lands on the
  // minimum, the third is left alone; all three are reported.
  iplug::IByteChunk shortChunk;
  shortChunk.PutBytes(chunk.GetData(), 10);
  CountingPlugin c;
  EXPECT_EQ(c.UnserializeParams(shortChunk, 0), -1);
  EXPECT_EQ(c.GetParam(0)->Value(), 1.5);
  EXPECT_EQ(c.GetParam(1)->Value(), 0.0);
  EXPECT_EQ(c.GetParam(2)->Value(), 5.0);
  EXPECT_EQ(c.changes, (std::vector<int>{0, 1, 2}));

  // A negative start touches nothing and still reports every parameter.
  CountingPlugin d;
  EXPECT_EQ(d.UnserializeParams(chunk, -1), -1);
  EXPECT_EQ(d.GetParam(0)->Value(), 5.0);
  EXPECT_EQ(d.changes.size(), 3u);
}

TEST(IPluginBase, StoredNaNKeepsTheCurrentValueAndInfinitiesAreLimited)
{
  iplug::IByteChunk chunk;
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double v : values)
    chunk.Put(&v);
  CountingPlugin p;
  // The NaN counts as read although its value is not used, so the position still advances over all
  // 24 bytes.
  EXPECT_EQ(p.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(p.GetParam(0)->Value(), 5.0);
  EXPECT_EQ(p.GetParam(1)->Value(), 10.0);
  EXPECT_EQ(p.GetParam(2)->Value(), 0.0);
}

TEST(IPluginBase, HostNameIsComparedLowerCased)
{
  CountingPlugin p;
  p.SetHostName("WaveLab");
  EXPECT_TRUE(p.HostIsWaveLab());
  // The whole name must match; a longer name that merely begins the same way does not count.
  p.SetHostName("WaveLab Elements");
  EXPECT_FALSE(p.HostIsWaveLab());
  p.SetHostName(nullptr);
  EXPECT_FALSE(p.HostIsWaveLab());
}

} // namespace
