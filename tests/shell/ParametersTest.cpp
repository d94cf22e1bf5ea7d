// The parameter list as a host's generic view sees it, and its normalisation.

#include <cmath>
#include <memory>

#include "ShellTest.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace shelltest {
namespace {

// A started instance and its edit controller for every test.
class ParametersTest : public ShellTest {
 protected:
  // An assertion that fails in the base's SetUp returns from that function alone, so the failure
  // is looked up here before an instance is started on a fixture that is not ready.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    mPlug = start();
    ASSERT_TRUE(mPlug);
    ctl = mPlug->controller();
  }
  void TearDown() override {
    // The instance goes before the base tears down what it was made from. Left to the destructor,
    // this member would outlive TearDown.
    mPlug.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<PlugInstance> mPlug;
  // Borrowed from mPlug without a reference of its own, so it is valid only as long as that
  // instance lives.
  IEditController* ctl = nullptr;
};

// One row of the expected list. The row's position is the index a host asks for, while the id is
// the tag used in all value calls. A null units pointer means that the text is not checked.
struct ExpectedParam {
  ParamID id;
  const char* title;
  const char* units;
  int32 stepCount;
  double defaultNormalized;
  bool hostBypass;
};

const ExpectedParam kExpected[] = {
    {kTagHostBypass, "Bypass", nullptr, 1, 0.0, true},
    {kTagGate, "Gate", "%", 0, 0.0, false},
    {kTagHold, "Hold", "ms", 0, 90.0 / 990.0, false},
    {kTagFilter, "Filter", "%", 0, 0.0, false},
    {kTagMix, "Mix", "%", 0, 1.0, false},
    {kTagBypass, "Bypass", "", 1, 1.0, false},
};

TEST_F(ParametersTest, HostBypassFirstThenTheFiveByIndex) {
  ASSERT_EQ(ctl->getParameterCount(), 6);
  for (int32 i = 0; i < 6; ++i) {
    const ExpectedParam& e = kExpected[i];
    SCOPED_TRACE(e.title);
    ParameterInfo info{};
    ASSERT_EQ(ctl->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, e.id);
    EXPECT_EQ(toUtf8(info.title), e.title);
    if (e.units != nullptr) {
      EXPECT_EQ(toUtf8(info.units), e.units);
    }
    EXPECT_EQ(info.stepCount, e.stepCount);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, e.defaultNormalized);
    EXPECT_EQ(info.unitId, kRootUnitId);
    // Exactly one parameter is the host's bypass; the plug-in's own "Bypass" is not.
    EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, e.hostBypass);
    // Automation and read-only flags are checked for the plug-in's own five parameters. For the
    // host's bypass they are left open.
    if (!e.hostBypass) {
      EXPECT_NE(info.flags & ParameterInfo::kCanAutomate, 0);
      EXPECT_EQ(info.flags & ParameterInfo::kIsReadOnly, 0);
    }
  }
}

TEST_F(ParametersTest, ValuesAfterInitializeAreTheDefaults) {
  for (const ExpectedParam& e : kExpected) {
    SCOPED_TRACE(e.title);
    EXPECT_DOUBLE_EQ(ctl->getParamNormalized(e.id), e.defaultNormalized);
  }
  // Stricter than the loop above, which allows a few units in the last place: Hold's default must
  // be exactly this quotient, that is (100 - 10) / (1000 - 10) for 100 ms.
  EXPECT_EQ(ctl->getParamNormalized(kTagHold), 90.0 / 990.0);
}

TEST_F(ParametersTest, NormalisationIsLinearOverEachRange) {
  struct Case {
    ParamID id;
    double normalized;
    double plain;
  };
  // Hold is the one range that does not start at zero: plain = 10 + normalised * 990, so 90 / 990
  // gives 100. For the percentages it is normalised * 100. Each row is checked in both directions.
  const Case cases[] = {
      {kTagGate, 0.0, 0.0},     {kTagGate, 0.5, 50.0},   {kTagGate, 1.0, 100.0},
      {kTagHold, 0.0, 10.0},    {kTagHold, 1.0, 1000.0}, {kTagHold, 90.0 / 990.0, 100.0},
      {kTagFilter, 0.25, 25.0}, {kTagMix, 0.6, 60.0},    {kTagMix, 1.0, 100.0},
      {kTagBypass, 0.0, 0.0},   {kTagBypass, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.id << " normalised " << c.normalized);
    EXPECT_NEAR(ctl->normalizedParamToPlain(c.id, c.normalized), c.plain, 1e-12);
    EXPECT_NEAR(ctl->plainParamToNormalized(c.id, c.plain), c.normalized, 1e-12);
  }
}

TEST_F(ParametersTest, HoldBetweenWholeMillisecondsIsNotSnapped) {
  // Halfway between two whole milliseconds: (20.5 - 10) / 990. A parameter that moved in steps of
  // 1 ms would come back as 20 or 21.
  const double normalized = ctl->plainParamToNormalized(kTagHold, 20.5);
  EXPECT_NEAR(normalized, 10.5 / 990.0, 1e-15);
  EXPECT_NEAR(ctl->normalizedParamToPlain(kTagHold, normalized), 20.5, 1e-12);

  ASSERT_EQ(ctl->setParamNormalized(kTagHold, normalized), kResultOk);
  EXPECT_NEAR(ctl->getParamNormalized(kTagHold), normalized, 1e-15);
  EXPECT_NEAR(saved(*mPlug).values[kTagHold], 20.5, 1e-12);

  // The same value arriving with a block.
  auto other = start();
  ASSERT_TRUE(other);
  // This second instance starts with Hold at its default of 100, so a stored 20.5 can only have
  // come through the block's queue and not from the controller call above.
  ParameterChanges changes;
  changes.add(kTagHold, 0, normalized);
  AudioBlock block(kSample64, 2, 2, 32);
  block.setInputChanges(&changes);
  ASSERT_EQ(other->process(block), kResultOk);
  EXPECT_NEAR(saved(*other).values[kTagHold], 20.5, 1e-12);
}

TEST_F(ParametersTest, SteppedBypassHoldsOnlyWholeValues) {
  struct Case {
    double normalized;
    double stored;
  };
  // With a step count of 1 the value goes to the nearer end, so 0.3 is stored as 0 and 0.7 as 1.
  for (const Case& c : {Case{0.3, 0.0}, Case{0.7, 1.0}, Case{0.0, 0.0}, Case{1.0, 1.0}}) {
    SCOPED_TRACE(c.normalized);
    ASSERT_EQ(ctl->setParamNormalized(kTagBypass, c.normalized), kResultOk);
    EXPECT_EQ(saved(*mPlug).values[kTagBypass], c.stored);
  }
}

TEST_F(ParametersTest, DisplayTextsAreWholeNumbersAndHostBypassItems) {
  struct Case {
    ParamID id;
    double normalized;
    const char* text;
  };
  // Texts are rounded, not cut off: 0.371 gives 37.1 and "37", 0.376 gives 37.6 and "38". A half
  // goes up, as 0.425 gives 42.5 and "43", where rounding to even would show 42. For Hold, 240 /
  // 990 is 10 + 240 = 250.
  const Case cases[] = {
      {kTagGate, 0.5, "50"},
      {kTagGate, 0.0, "0"},
      {kTagGate, 0.371, "37"},
      {kTagGate, 0.376, "38"},
      {kTagHold, 0.0, "10"},
      {kTagHold, 1.0, "1000"},
      {kTagHold, 240.0 / 990.0, "250"},
      {kTagFilter, 1.0, "100"},
      {kTagMix, 0.425, "43"},
      {kTagBypass, 0.0, "0"},
      {kTagBypass, 1.0, "1"},
      {kTagHostBypass, 0.0, "off"},
      {kTagHostBypass, 1.0, "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.id << " normalised " << c.normalized);
    String128 text{};
    ASSERT_EQ(ctl->getParamStringByValue(c.id, c.normalized, text), kResultOk);
    EXPECT_EQ(toUtf8(text), c.text);
  }
  String128 text{};
  EXPECT_NE(ctl->getParamStringByValue(99, 0.5, text), kResultOk);
}

TEST_F(ParametersTest, TextsReadBackToNormalisedValues) {
  struct Case {
    ParamID id;
    const char* text;
    double normalized;
  };
  // The "20.5" row shows that reading keeps the fraction, although the display texts show whole
  // numbers.
  const Case cases[] = {
      {kTagGate, "50", 0.5}, {kTagHold, "1000", 1.0},     {kTagHold, "20.5", 10.5 / 990.0},
      {kTagMix, "25", 0.25}, {kTagHostBypass, "on", 1.0}, {kTagHostBypass, "off", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u16string wide = toUtf16(c.text);
    std::vector<TChar> buffer(wide.begin(), wide.end());
    // The vector is copied from the characters alone, so the terminator has to be added by hand.
    // The buffer exists because the call takes a pointer to non-const characters.
    buffer.push_back(0);
    // Starts outside the normalised range, so a call that reports success without writing a value
    // fails the comparison.
    ParamValue value = -1.0;
    ASSERT_EQ(ctl->getParamValueByString(c.id, buffer.data(), value), kResultOk);
    EXPECT_NEAR(value, c.normalized, 1e-12);
  }
}

TEST_F(ParametersTest, UnknownIndicesAndTagsAreRefused) {
  for (int32 index : {6, 7, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(index);
    ParameterInfo info{};
    EXPECT_NE(ctl->getParameterInfo(index, info), kResultOk);
  }
  // 65537 is 65536 + 1 and would pass for tag 1 if the id were cut to 16 bits. 0xFFFFFFFF turns
  // into -1 when it is read as a signed number and would slip past a check of the upper bound
  // alone.
  for (ParamID id : {ParamID(5), ParamID(99), ParamID(65537), ParamID(0xFFFFFFFF)}) {
    SCOPED_TRACE(id);
    EXPECT_NE(ctl->setParamNormalized(id, 0.5), kResultOk);
    String128 text{};
    EXPECT_NE(ctl->getParamStringByValue(id, 0.5, text), kResultOk);
  }
  // Nothing moved.
  StoredState state = saved(*mPlug);
  EXPECT_EQ(state.values, (StoredState{}.values));
}

// Every conversion of every parameter has an answer for any double: a value inside the
// range (what the limited value gives), or an error code; nothing aborts the host.
TEST_F(ParametersTest, ConversionsAnswerForAnyValue) {
  struct Tag {
    ParamID id;
    double min, max;
  };
  const Tag tags[] = {{kTagHostBypass, 0.0, 1.0}, {kTagGate, 0.0, 100.0},  {kTagHold, 10.0, 1000.0},
                      {kTagFilter, 0.0, 100.0},  {kTagMix, 0.0, 100.0},   {kTagBypass, 0.0, 1.0}};
  const double nan = std::nan("");
  // Besides NaN and the infinities, 1e308 overflows when multiplied by a range of 100, 2147483648
  // is one more than an int32 can hold, and 4.9e-324 is the smallest positive double.
  const double values[] = {nan, -nan, INFINITY, -INFINITY, 1e308, -1e308, -0.5, -0.50001,
                           1.5, 2147483648.0, -0.0, 4.9e-324};
  for (const Tag& t : tags) {
    for (double v : values) {
      SCOPED_TRACE(testing::Message() << "tag " << t.id << " value " << v);
      // The value the plug-in is expected to work with: -0.5 becomes 0, 1.5 and infinity become 1,
      // and NaN counts as 0.
      const double limited = std::isnan(v) ? 0.0 : std::fmin(std::fmax(v, 0.0), 1.0);
      String128 text{}, expected{};
      const tresult result = ctl->getParamStringByValue(t.id, v, text);
      if (std::isnan(v)) {
        EXPECT_EQ(result, kInvalidArgument);
      } else {
        EXPECT_EQ(result, kResultOk);
        ASSERT_EQ(ctl->getParamStringByValue(t.id, limited, expected), kResultOk);
        EXPECT_EQ(toUtf8(text), toUtf8(expected));
      }
      // This call has no error code to return, so even NaN must give a number: the lower end of
      // the range, which is 10 for Hold. A NaN result would fail both range checks, since
      // comparisons with it are false.
      const double plain = ctl->normalizedParamToPlain(t.id, v);
      EXPECT_GE(plain, t.min);
      EXPECT_LE(plain, t.max);
      EXPECT_EQ(plain, ctl->normalizedParamToPlain(t.id, limited));
      // The same number is now taken as a plain value, so 1e308 is far above every range and still
      // has to end within 0 to 1.
      const double normalized = ctl->plainParamToNormalized(t.id, v);
      EXPECT_GE(normalized, 0.0);
      EXPECT_LE(normalized, 1.0);
    }
  }
}

// Texts are read up to their terminator and never past their 128th unit; a null text is an
// error for every tag.
TEST_F(ParametersTest, TextsAreReadWithinTheirBuffer) {
  // Exactly 128 units on the heap with no terminator: a read past them is caught under
  // AddressSanitizer.
  std::unique_ptr<TChar[]> full(new TChar[128]);
  // The text "50" followed by 126 blanks: the reader has to stop at the end of the buffer by
  // itself and accept the trailing blanks.
  for (int i = 0; i < 128; ++i) full[i] = i < 2 ? TChar(u"50"[i]) : TChar(' ');
  ParamValue value = -1.0;
  ASSERT_EQ(ctl->getParamValueByString(kTagGate, full.get(), value), kResultOk);
  EXPECT_NEAR(value, 0.5, 1e-12);
  // The buffer now reads "onon" and so on to its end. It begins with a valid item but is not one,
  // so a comparison of the first two characters alone would wrongly accept it.
  for (int i = 0; i < 128; ++i) full[i] = TChar(u"on"[i % 2]);
  EXPECT_NE(ctl->getParamValueByString(kTagHostBypass, full.get(), value), kResultOk);
  for (ParamID id : {ParamID(kTagHostBypass), ParamID(kTagGate), ParamID(kTagHold), ParamID(kTagFilter),
                     ParamID(kTagMix), ParamID(kTagBypass), ParamID(99)}) {
    SCOPED_TRACE(id);
    value = -1.0;
    EXPECT_EQ(ctl->getParamValueByString(id, nullptr, value), kInvalidArgument);
    // A refused text must leave the caller's value as it was, which is why it is set back to -1 in
    // each pass.
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(ctl->getParamStringByValue(id, 0.5, nullptr), kInvalidArgument);
  }
}

TEST_F(ParametersTest, HostValuesOutsideZeroToOneAreLimited) {
  // The results of these two calls are left unchecked, because what counts is where the values end
  // up: 1.5 is limited to 1 and stored as 100, and -0.5 to 0, which for Hold is 10 and not 0.
  ctl->setParamNormalized(kTagGate, 1.5);
  ctl->setParamNormalized(kTagHold, -0.5);
  StoredState state = saved(*mPlug);
  EXPECT_EQ(state.values[kTagGate], 100.0);
  EXPECT_EQ(state.values[kTagHold], 10.0);
  EXPECT_LE(ctl->getParamNormalized(kTagGate), 1.0);
  EXPECT_GE(ctl->getParamNormalized(kTagHold), 0.0);
}

}  // namespace
}  // namespace shelltest
