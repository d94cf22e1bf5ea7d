// The 56-byte state through the component's getState and setState, with the streams of
// real hosts: short, long, damaged and out-of-range data, failing reads, WaveLab.

#include <cmath>
#include <limits>

#include "ShellTest.h"

namespace shelltest {
namespace {

using StateTest = ShellTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What the instance holds before a restore under test ...
StoredState oldState() {
  StoredState s;
  s.values = {37.5, 250.25, 12.5, 66.0, 0.0};
  return s;
}
// ... and what the restored data carry.
StoredState newState() {
  StoredState s;
  s.width = 400;
  s.height = 600;
  s.scale = 1.25f;
  s.values = {80.0, 500.0, 70.0, 20.0, 1.0};
  s.flag = 1;
  return s;
}

// The host-visible normalised values match the plain values.
void expectHostSees(PlugInstance& plug, const std::array<double, kParamCount>& values) {
  for (int i = 0; i < kParamCount; ++i)
    EXPECT_NEAR(plug.controller()->getParamNormalized(static_cast<ParamID>(i)),
                normalizedOf(i, values[i]), 1e-12)
        << "parameter " << i;
}

class StateFixture : public StateTest {
 protected:
  // A started instance that holds oldState().
  std::unique_ptr<PlugInstance> primed(HostApplication& host) {
    auto plug = start(host);
    if (plug) {
      EXPECT_EQ(plug->setState(oldState().bytes()), kResultOk);
    }
    return plug;
  }
  std::unique_ptr<PlugInstance> primed() { return primed(mHost); }
};

TEST_F(StateFixture, ANewInstanceSavesFiftySixBytes) {
  std::vector<std::uint8_t> expected;
  putAt<std::int32_t>(expected, 0, 0);
  putAt<std::int32_t>(expected, 4, 0);
  putAt<float>(expected, 8, 0.0f);
  const double defaults[] = {0.0, 100.0, 0.0, 100.0, 1.0};
  for (int i = 0; i < 5; ++i) putAt(expected, 12 + 8 * i, defaults[i]);
  putAt<std::int32_t>(expected, 52, 0);
  ASSERT_EQ(expected.size(), kStateSize);

  auto bare = create();  // not initialised yet: a save may come at any time
  ASSERT_TRUE(bare);
  MemoryStream early;
  ASSERT_EQ(bare->getState(early), kResultOk);
  EXPECT_EQ(early.bytes(), expected);

  auto plug = start();
  ASSERT_TRUE(plug);
  MemoryStream stream;
  ASSERT_EQ(plug->getState(stream), kResultOk);
  EXPECT_EQ(stream.bytes(), expected);
  // Saving changes nothing.
  EXPECT_EQ(plug->getState(), expected);
}

// Restore, then save: the same 56 bytes, the host-bypass flag included.
TEST_F(StateFixture, AnyValidStateIsSavedBackByteForByte) {
  StoredState fractional = newState();
  fractional.values = {12.375, 20.5, 99.9, 0.001, 0.0};
  fractional.flag = 0;
  StoredState bypassed = newState();  // flag 1
  StoredState edges;
  edges.width = 197;
  edges.height = 1116;
  edges.scale = 0.5f;
  edges.values = {100.0, 10.0, 100.0, 0.0, 1.0};
  edges.flag = 1;
  StoredState fresh;  // a new instance's own state
  for (const StoredState& s : {fractional, bypassed, edges, fresh}) {
    SCOPED_TRACE(testing::Message() << "flag " << s.flag << ", Gate " << s.values[0]);
    for (bool again : {false, true}) {
      auto plug = start();
      ASSERT_TRUE(plug);
      if (again) {  // over an instance the host had bypassed, and the other way round
        ParameterChanges changes;
        changes.add(kTagHostBypass, 0, s.flag == 0 ? 1.0 : 0.0);
        AudioBlock block(kSample64, 2, 2, 16);
        block.setInputChanges(&changes);
        ASSERT_EQ(plug->process(block), kResultOk);
      }
      ASSERT_EQ(plug->setState(s.bytes()), kResultOk);
      EXPECT_EQ(plug->getState(), s.bytes());
      expectHostSees(*plug, s.values);
      EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), s.flag);
    }
  }
}

TEST_F(StateFixture, ShortAndLongStreamsApplyWhatTheyHold) {
  const StoredState o = oldState();
  const StoredState n = newState();
  struct Case {
    std::size_t length;
    std::array<double, kParamCount> values;
    std::int32_t width, height;
    float scale;
    double hostBypass;
  };
  const Case cases[] = {
      {0, o.values, 0, 0, 0.0f, 0.0},
      {4, o.values, 400, 0, 0.0f, 0.0},
      {8, o.values, 400, 600, 0.0f, 0.0},
      {11, o.values, 400, 600, 0.0f, 0.0},
      {12, {0.0, o.values[1], o.values[2], o.values[3], o.values[4]}, 400, 600, 1.25f, 0.0},
      {19, {0.0, o.values[1], o.values[2], o.values[3], o.values[4]}, 400, 600, 1.25f, 0.0},
      {30, {n.values[0], n.values[1], 0.0, o.values[3], o.values[4]}, 400, 600, 1.25f, 0.0},
      {52, n.values, 400, 600, 1.25f, 0.0},
      {55, n.values, 400, 600, 1.25f, 1.0},  // 3 of the flag's 4 bytes still count
      {56, n.values, 400, 600, 1.25f, 1.0},
      {200, n.values, 400, 600, 1.25f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes");
    auto plug = primed();
    ASSERT_TRUE(plug);
    std::vector<std::uint8_t> bytes = n.bytes();
    bytes.resize(c.length, 0xEE);  // longer streams carry junk after the flag
    MemoryStream stream(bytes);
    EXPECT_EQ(plug->setState(stream), kResultOk);
    StoredState after = saved(*plug);
    EXPECT_EQ(after.values, c.values);
    EXPECT_EQ(after.width, c.width);
    EXPECT_EQ(after.height, c.height);
    EXPECT_EQ(after.scale, c.scale);
    EXPECT_EQ(after.flag, c.hostBypass == 1.0 ? 1 : 0);
    expectHostSees(*plug, c.values);
    EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), c.hostBypass);
  }
}

// Streams that deliver a few bytes per read still restore the whole state.
TEST_F(StateFixture, ShortReadsAreJoined) {
  for (int32 limit : {1, 5, 52, 55}) {
    SCOPED_TRACE(limit);
    auto plug = primed();
    ASSERT_TRUE(plug);
    MemoryStream stream(newState().bytes());
    stream.setReadLimit(limit);
    EXPECT_EQ(plug->setState(stream), kResultOk);
    StoredState after = saved(*plug);
    EXPECT_EQ(after.values, newState().values);
    EXPECT_EQ(after.width, 400);
    EXPECT_EQ(after.scale, 1.25f);
    EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), 1.0);
  }
}

// A state too short for the flag has none: nothing is sought for it (a seek to -1 would
// make some streams read before their buffer), it stays 0, and only a stream that fails
// the read where it stands fails the restore.
TEST_F(StateFixture, AShortStateSeeksNowhereAndLeavesTheFlagAtZero) {
  struct Case {
    const char* name;
    std::size_t length;
    MemoryStream::NegativeSeek negative;
    bool failSeek;
    tresult pastEnd;
    tresult result;
  };
  const Case cases[] = {
      {"stream refusing negative seeks", 20, MemoryStream::NegativeSeek::Invalid, false, kResultOk,
       kResultOk},
      {"stream failing every seek", 20, MemoryStream::NegativeSeek::Invalid, true, kResultOk,
       kResultOk},
      {"stream clamping to its start", 20, MemoryStream::NegativeSeek::Clamp, false, kResultOk,
       kResultOk},
      {"clamping stream, editor state only", 12, MemoryStream::NegativeSeek::Clamp, false,
       kResultOk, kResultOk},
      {"clamping stream, empty", 0, MemoryStream::NegativeSeek::Clamp, false, kResultOk,
       kResultOk},
      {"stream reporting its end as an error", 20, MemoryStream::NegativeSeek::Clamp, false,
       kResultFalse, kResultFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = primed();
    ASSERT_TRUE(plug);
    ParameterChanges changes;  // the host had bypassed the instance
    changes.add(kTagHostBypass, 0, 1.0);
    AudioBlock block(kSample64, 2, 2, 16);
    block.setInputChanges(&changes);
    ASSERT_EQ(plug->process(block), kResultOk);
    std::vector<std::uint8_t> bytes = newState().bytes();
    bytes.resize(c.length);
    MemoryStream stream(bytes);
    stream.setNegativeSeek(c.negative);
    stream.setFailSeek(c.failSeek);
    stream.setReadPastEndResult(c.pastEnd);
    EXPECT_EQ(plug->setState(stream), c.result);
    EXPECT_TRUE(stream.seekTargets().empty());
    EXPECT_EQ(saved(*plug).values[kTagGate], c.length >= 20 ? 80.0 : c.length >= 12 ? 0.0 : 37.5);
    if (c.result == kResultOk) {
      EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), 0.0);
      EXPECT_EQ(saved(*plug).flag, 0);
    }
  }
}

TEST_F(StateFixture, StoredValuesOutsideTheirRangeAreBroughtIntoIt) {
  struct Case {
    int index;
    double stored;
    double restored;
  };
  const Case cases[] = {
      {kTagGate, 150.0, 100.0},   {kTagGate, -3.0, 0.0},   {kTagHold, 5.0, 10.0},
      {kTagHold, 2000.0, 1000.0}, {kTagHold, 20.5, 20.5},  {kTagFilter, 37.25, 37.25},
      {kTagMix, 100.5, 100.0},    {kTagMix, 0.125, 0.125}, {kTagBypass, 0.4, 0.0},
      {kTagBypass, 0.5, 1.0},     {kTagBypass, 7.0, 1.0},  {kTagBypass, -2.0, 0.0},
      {kTagBypass, 0.49, 0.0},    {kTagBypass, -0.5, 0.0}, {kTagBypass, 1.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.index << " stored " << c.stored);
    auto plug = primed();
    ASSERT_TRUE(plug);
    StoredState s = newState();
    s.values[c.index] = c.stored;
    ASSERT_EQ(plug->setState(s.bytes()), kResultOk);
    StoredState after = saved(*plug);
    EXPECT_EQ(after.values[c.index], c.restored);
    EXPECT_NEAR(plug->controller()->getParamNormalized(static_cast<ParamID>(c.index)),
                normalizedOf(c.index, c.restored), 1e-12);
  }
}

// The stored flag bypasses the host's parameter and the processor alike: the input then
// passes untouched until the host lifts its bypass.
TEST_F(StateFixture, TheStoredFlagBypassesTheHostParameterAndTheProcessor) {
  struct Case {
    std::int32_t flag;
    double normalized;
  };
  for (const Case& c : {Case{1, 1.0}, Case{5, 1.0}, Case{-3, 0.0}, Case{0, 0.0},
                        Case{std::numeric_limits<std::int32_t>::min(), 0.0}}) {
    SCOPED_TRACE(c.flag);
    auto plug = primed();
    ASSERT_TRUE(plug);
    StoredState s = newState();
    s.flag = c.flag;
    ASSERT_EQ(plug->setState(s.bytes()), kResultOk);
    EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), c.normalized);
    EXPECT_EQ(saved(*plug).flag, c.normalized == 1.0 ? 1 : 0);
    AudioBlock block(kSample64, 2, 2, 64);
    const std::vector<double> x = sine(1000.0, 0.5, 64);
    feed(block, x, x);
    ASSERT_EQ(plug->process(block), kResultOk);
    if (c.normalized == 1.0)
      EXPECT_EQ(block.output(0), x);
    else
      EXPECT_NE(block.output(0), x);
  }
}

TEST_F(StateFixture, AFailingFlagReadIsReportedAfterTheValuesWereApplied) {
  struct Case {
    const char* name;
    std::size_t length;
    MemoryStream::ReadFault fault;
    tresult pastEnd;
  };
  const Case cases[] = {
      {"flag read fails", 56, MemoryStream::ReadFault::NoBytes, kResultOk},
      {"flag read fails but delivers", 56, MemoryStream::ReadFault::WithBytes, kResultOk},
      {"no flag, stream reports the end as an error", 52, MemoryStream::ReadFault::None,
       kResultFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = primed();
    ASSERT_TRUE(plug);
    std::vector<std::uint8_t> bytes = newState().bytes();
    bytes.resize(c.length);
    MemoryStream stream(bytes);
    stream.setReadFault(c.fault, 52);
    stream.setReadPastEndResult(c.pastEnd);
    EXPECT_EQ(plug->setState(stream), kResultFalse);
    // The values are in place, the host's parameter objects still show the old ones.
    EXPECT_EQ(saved(*plug).values, newState().values);
    expectHostSees(*plug, oldState().values);
    EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), 0.0);
  }
}

TEST_F(StateFixture, AStreamThatFailsEveryReadChangesNothing) {
  auto plug = primed();
  ASSERT_TRUE(plug);
  MemoryStream stream(newState().bytes());
  stream.setReadFault(MemoryStream::ReadFault::NoBytes);
  EXPECT_EQ(plug->setState(stream), kResultFalse);
  StoredState after = saved(*plug);
  EXPECT_EQ(after.values, oldState().values);
  EXPECT_EQ(plug->setState(std::vector<std::uint8_t>{}), kResultOk);
  EXPECT_NE(plug->component()->setState(nullptr), kResultOk);
  EXPECT_NE(plug->component()->getState(nullptr), kResultOk);
}

// Only WaveLab's streams are trusted when a read reports an error yet delivers bytes.
TEST_F(StateFixture, AReadErrorWithBytesIsAcceptedFromWaveLabOnly) {
  struct Case {
    const char* hostName;
    bool applied;
  };
  const Case cases[] = {
      {"WaveLab", true},
      {"WAVELAB", true},
      {"WaveLab Elements", false},
      {"Tovrak Test Host", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    HostApplication host(c.hostName);
    {
      auto plug = primed(host);
      ASSERT_TRUE(plug);
      MemoryStream stream(newState().bytes());
      stream.setReadFault(MemoryStream::ReadFault::WithBytes, 0, 52);
      EXPECT_EQ(plug->setState(stream), kResultOk);
      EXPECT_EQ(saved(*plug).values, c.applied ? newState().values : oldState().values);
      EXPECT_EQ(plug->controller()->getParamNormalized(kTagHostBypass), c.applied ? 1.0 : 0.0);
    }
    EXPECT_EQ(host.refCount(), 0);
  }
}

TEST_F(StateFixture, TheControllerSideKeepsNoStateOfItsOwn) {
  auto plug = primed();
  ASSERT_TRUE(plug);
  IEditController* ctl = plug->controller();

  MemoryStream component(newState().bytes());
  EXPECT_EQ(ctl->setComponentState(&component), kResultOk);
  EXPECT_EQ(component.readCalls(), 0);

  MemoryStream out;
  EXPECT_EQ(ctl->getState(&out), kResultOk);
  EXPECT_TRUE(out.bytes().empty());
  EXPECT_EQ(out.writeCalls(), 0);

  MemoryStream in(newState().bytes());
  EXPECT_EQ(ctl->setState(&in), kResultOk);
  EXPECT_EQ(in.readCalls(), 0);

  EXPECT_EQ(saved(*plug).values, oldState().values);
  expectHostSees(*plug, oldState().values);
}

// Values that are not numbers keep what the instance had; infinities land on the nearer
// end of the range; the rest is applied.
TEST_F(StateFixture, StoredNaNKeepsTheCurrentValueAndInfinitiesAreClamped) {
  const StoredState o = oldState();
  const StoredState n = newState();
  struct Case {
    const char* name;
    std::array<double, kParamCount> stored;
    std::array<double, kParamCount> restored;
  };
  const Case cases[] = {
      {"Gate NaN", {kNaN, 500, 70, 20, 1}, {o.values[0], 500, 70, 20, 1}},
      {"Gate +inf", {kInf, 500, 70, 20, 1}, {100, 500, 70, 20, 1}},
      {"Hold +inf", {80, kInf, 70, 20, 1}, {80, 1000, 70, 20, 1}},
      {"Hold -inf", {80, -kInf, 70, 20, 1}, {80, 10, 70, 20, 1}},
      {"Filter -inf", {80, 500, -kInf, 20, 1}, {80, 500, 0, 20, 1}},
      {"Mix NaN", {80, 500, 70, kNaN, 1}, {80, 500, 70, o.values[3], 1}},
      {"Bypass NaN", {80, 500, 70, 20, kNaN}, {80, 500, 70, 20, o.values[4]}},
      {"Bypass +inf", {80, 500, 70, 20, kInf}, {80, 500, 70, 20, 1}},
      {"all but Filter", {kNaN, kInf, 40, -kInf, -kNaN}, {o.values[0], 1000, 40, 0, o.values[4]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = primed();
    ASSERT_TRUE(plug);
    StoredState s = n;
    s.values = c.stored;
    ASSERT_EQ(plug->setState(s.bytes()), kResultOk);
    EXPECT_EQ(saved(*plug).values, c.restored);
    expectHostSees(*plug, c.restored);
    ParameterChanges lift;  // the stored flag bypassed the processor: lift it to hear it
    lift.add(kTagHostBypass, 0, 0.0);
    AudioBlock block(kSample64, 2, 2, 256);
    for (int k = 0; k < 3; ++k) {
      feed(block, sine(3000.0, 0.3, 256, 48000.0, 256 * k), sine(80.0, 0.3, 256, 48000.0, 256 * k));
      block.setInputChanges(k == 0 ? &lift : nullptr);
      ASSERT_EQ(plug->process(block), kResultOk);
      EXPECT_TRUE(allFinite(block.output(0)));
      EXPECT_TRUE(allFinite(block.output(1)));
    }
  }
}

// With the editor closed the editor values are remembered as read, an infinite scale too
// (the opening editor limits it); a scale that is not a number counts as 0, so that no
// later opening applies it.
TEST_F(StateFixture, EditorValuesAreRememberedAndANaNScaleCountsAsZero) {
  struct Case {
    std::int32_t width, height;
    float scale;
    float remembered;
  };
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  const float inff = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {500, 600, 1.5f, 1.5f},  {1000, 600, 3.0f, 3.0f}, {0, 0, 0.0f, 0.0f},
      {500, 600, nanf, 0.0f},  {500, 600, -nanf, 0.0f}, {500, 600, inff, inff},
      {500, 600, -inff, -inff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
    auto plug = primed();
    ASSERT_TRUE(plug);
    StoredState s = newState();
    s.width = c.width;
    s.height = c.height;
    s.scale = c.scale;
    ASSERT_EQ(plug->setState(s.bytes()), kResultOk);
    StoredState after = saved(*plug);
    EXPECT_EQ(after.width, c.width);
    EXPECT_EQ(after.height, c.height);
    EXPECT_EQ(after.scale, c.remembered);
    EXPECT_FALSE(std::isnan(after.scale));
    EXPECT_EQ(after.values, newState().values);
  }
}

// A save into a stream that refuses a write or takes fewer bytes than given is a failure;
// the bytes written are those of any save.
TEST_F(StateFixture, ASaveTheStreamDidNotTakeWholeIsReportedAsFailed) {
  struct Case {
    const char* name;
    std::vector<int> refused;
    std::int64_t capacity;
    bool failAll;
    std::size_t held;
    tresult result;
  };
  constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"every write taken", {}, kAny, false, 56, kResultOk},
      {"every write refused", {}, kAny, true, 0, kResultFalse},
      {"chunk refused", {0}, kAny, false, 4, kResultFalse},
      {"flag refused", {1}, kAny, false, 52, kResultFalse},
      {"room for 30 bytes", {}, 30, false, 30, kResultFalse},
      {"room for 55 bytes", {}, 55, false, 55, kResultFalse},
      {"room for exactly 56 bytes", {}, 56, false, 56, kResultOk},
  };
  auto plug = primed();
  ASSERT_TRUE(plug);
  const std::vector<std::uint8_t> whole = plug->getState();
  ASSERT_EQ(whole.size(), kStateSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream;
    stream.refuseWriteCalls(c.refused);
    stream.setWriteCapacity(c.capacity);
    stream.setFailWrite(c.failAll);
    EXPECT_EQ(plug->getState(stream), c.result);
    EXPECT_EQ(stream.writeCalls(), 2);
    ASSERT_EQ(stream.bytes().size(), c.held);
    // Refused writes store nothing, so the stream holds the rest of the save in order.
    const bool chunkRefused = c.refused == std::vector<int>{0};
    const auto from = chunkRefused ? whole.begin() + kChunkSize : whole.begin();
    EXPECT_EQ(stream.bytes(), std::vector<std::uint8_t>(from, from + c.held));
  }
}

// A restore re-derives the processing settings from every value as it stands, even when the
// data were too short to change one.
TEST_F(StateFixture, EvenAnEmptyRestoreReachesTheProcessing) {
  auto plug = start();
  ASSERT_TRUE(plug);
  // Gate 100 % and Filter 100 % close the gate on a quiet 5 kHz tone. From the
  // edit-controller side the values change but the processing is not told.
  ASSERT_EQ(plug->controller()->setParamNormalized(kTagGate, 1.0), kResultOk);
  ASSERT_EQ(plug->controller()->setParamNormalized(kTagFilter, 1.0), kResultOk);
  EXPECT_EQ(saved(*plug).values[kTagGate], 100.0);

  constexpr int kBlock = 480, kBlocks = 20;
  int frame = 0;
  auto throughput = [&] {
    AudioBlock block(kSample64, 2, 2, kBlock);
    std::vector<double> in, out;
    for (int n = 0; n < kBlocks; ++n, frame += kBlock) {
      const std::vector<double> x = sine(5000.0, 0.1, kBlock, 48000.0, frame);
      feed(block, x, x);
      EXPECT_EQ(plug->process(block), kResultOk);
      in.insert(in.end(), x.begin(), x.end());
      const std::vector<double> y = block.output(0);
      out.insert(out.end(), y.begin(), y.end());
    }
    return rms(out, out.size() / 2) / rms(in, in.size() / 2);
  };
  EXPECT_GT(throughput(), 0.95) << "the gate closed without being told";

  ASSERT_EQ(plug->setState(std::vector<std::uint8_t>{}), kResultOk);
  EXPECT_LT(throughput(), 0.5) << "the restore did not reach the processing";
}

}  // namespace
}  // namespace shelltest
