/*
 * Supports tests that drive a plug-in through a test host. The fixture loads a module and takes
 * its factory, from which instances are created and, on request, started against a shared host
 * context and component handler whose reference counts are checked at tear-down. Saved state
 * travels through a memory stream into a parsed struct, so tests can compare fields instead of raw
 * bytes. The remaining functions generate and measure signals, and one small stateful filter
 * computes expected output sample by sample.
 */
#include "ShellTest.h"

#include <cmath>
#include <cstring>

namespace shelltest {

std::vector<std::uint8_t> StoredState::bytes() const {
  std::vector<std::uint8_t> b(kStateSize, 0);
  putAt(b, 0, width);
  putAt(b, 4, height);
  putAt(b, 8, scale);
  // Five doubles from offset 12 take 8 bytes each: index 4 fills bytes 44 to 51, so the flag
  // follows at 52 without padding.
  for (int i = 0; i < kParamCount; ++i) putAt(b, 12 + 8 * i, values[i]);
  putAt(b, 52, flag);
  return b;
}

bool StoredState::parse(const std::vector<std::uint8_t>& b, StoredState& out) {
  // On a size mismatch, out is left untouched.
  if (b.size() != kStateSize) return false;
  std::memcpy(&out.width, b.data() + 0, 4);
  std::memcpy(&out.height, b.data() + 4, 4);
  std::memcpy(&out.scale, b.data() + 8, 4);
  for (int i = 0; i < kParamCount; ++i) std::memcpy(&out.values[i], b.data() + 12 + 8 * i, 8);
  std::memcpy(&out.flag, b.data() + 52, 4);
  return true;
}

void ShellTest::SetUp() {
  std::string error;
  mModule = Module::load(TOVRAK_BUNDLE, error);
  ASSERT_TRUE(mModule) << error;
  mFactory = mModule->factory();
  ASSERT_TRUE(mFactory);
}

void ShellTest::TearDown() {
  // Every instance is gone by now: the plug-in must have given back what it took.
  EXPECT_EQ(mHost.refCount(), 0) << "references to the host context left behind";
  EXPECT_FALSE(mHost.overReleased());
  EXPECT_EQ(mHandler.refCount(), 0) << "references to the component handler left behind";
  EXPECT_FALSE(mHandler.overReleased());
  // The factory reference must go first, while the module that implements it is still held.
  mFactory = nullptr;
  mModule.reset();
}

std::unique_ptr<PlugInstance> ShellTest::create() {
  std::string error;
  auto plug = PlugInstance::create(mFactory.get(), error);
  // ASSERT macros need a void function, so a failure is recorded here and the null pointer is left
  // for the caller to check.
  EXPECT_TRUE(plug) << error;
  return plug;
}

std::unique_ptr<PlugInstance> ShellTest::start(const ProcessSetupSpec& spec) {
  return start(mHost, spec);
}

std::unique_ptr<PlugInstance> ShellTest::start(HostApplication& host,
                                               const ProcessSetupSpec& spec) {
  auto plug = create();
  if (!plug) return nullptr;
  const tresult result = plug->start(&host, &mHandler, spec);
  EXPECT_EQ(result, kResultOk) << "start-up sequence refused";
  if (result != kResultOk) return nullptr;
  return plug;
}

StoredState ShellTest::saved(PlugInstance& plug) {
  MemoryStream stream;
  EXPECT_EQ(plug.getState(stream), kResultOk);
  StoredState state;
  // If parsing fails, the test is marked failed and the caller gets a default StoredState.
  EXPECT_TRUE(StoredState::parse(stream.bytes(), state))
      << "state of " << stream.bytes().size() << " bytes";
  return state;
}

// Passing the running frame count as startFrame keeps the phase continuous across blocks.
std::vector<double> sine(double freq, double amplitude, int frames, double rate, int startFrame) {
  std::vector<double> x(frames);
  const double pi = 3.141592653589793;
  for (int i = 0; i < frames; ++i)
    x[i] = amplitude * std::sin(2.0 * pi * freq * (startFrame + i) / rate);
  return x;
}

double rms(const std::vector<double>& x, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

bool allFinite(const std::vector<double>& x) {
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

double asSample(int32 sampleSize, double x) {
  // The round trip through float applies the rounding of a 32-bit buffer.
  return sampleSize == kSample32 ? static_cast<double>(static_cast<float>(x)) : x;
}

std::vector<double> asSamples(int32 sampleSize, std::vector<double> x) {
  for (double& v : x) v = asSample(sampleSize, v);
  return x;
}

void OffsetDcReference::run(std::vector<double>& left, std::vector<double>& right) {
  std::vector<double>* channels[2] = {&left, &right};
  const std::size_t frames = left.size();
  for (std::size_t i = 0; i < frames; ++i) {
    // Both channels of a frame share one offset, and its sign flips per frame. Right must be at
    // least as long as left.
    const double o = mOffset;
    mOffset = -o;
    for (int c = 0; c < 2; ++c) {
      double& sample = (*channels[c])[i];
      const double shifted = sample - o;
      // Mix 0: the processed term is weighted by exactly zero, the offset goes back on.
      const double s = mPath == Path::MixZero ? shifted + o : shifted;
      // On silent Dry input, the first two outputs are -1e-15 and then (-0.999e-15 + 1e-15) +
      // 1e-15 = 1.001e-15.
      const double y = (mPrevOut[c] * 0.999 + s) - mPrevIn[c];
      mPrevIn[c] = s;
      mPrevOut[c] = y;
      sample = y;
    }
  }
}

::testing::AssertionResult silenceFlagsTruthful(const AudioBlock& block) {
  const std::uint64_t flags = block.outputSilenceFlags();
  for (int c = 0; c < block.outChannels(); ++c) {
    // A silent channel without its flag is accepted; only set bits are checked.
    if ((flags & (std::uint64_t(1) << c)) == 0) continue;
    for (double v : block.output(c))
      if (v != 0.0)
        return ::testing::AssertionFailure()
               << "channel " << c << " flagged silent but holds " << v;
  }
  // Shifting a 64-bit value by 64 is undefined, hence the guard. With two channels, flags of 4
  // leave 1 after the shift and fail.
  if (block.outChannels() < 64 && (flags >> block.outChannels()) != 0)
    return ::testing::AssertionFailure() << "flags for channels that do not exist: " << flags;
  return ::testing::AssertionSuccess();
}

void feed(AudioBlock& block, const std::vector<double>& left, const std::vector<double>& right) {
  block.setInput(0, left);
  // A mono block takes left only.
  if (block.inChannels() > 1) block.setInput(1, right);
}

}  // namespace shelltest
