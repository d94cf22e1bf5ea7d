#pragma once
// Common ground of the shell's tests: the built bundle loaded through the test host, the
// parameter tags and ranges as a host sees them, the 56-byte state as stored bytes, and the
// small signal references the processing is checked against.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioBlock.h"
#include "HostApplication.h"
#include "MemoryStream.h"
#include "Module.h"
#include "ParameterChanges.h"
#include "PlugInstance.h"

namespace shelltest {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace vst3host;

// Host-visible tags: the plug-in's parameters by index, the framework's host bypass apart.
enum Tag : ParamID {
  kTagGate = 0,
  kTagHold = 1,
  kTagFilter = 2,
  kTagMix = 3,
  kTagBypass = 4,
  kTagHostBypass = 65536,
};
constexpr int kParamCount = 5;

struct PlainRange {
  double min;
  double max;
};
// Ranges of "Gate", "Hold", "Filter", "Mix", "Bypass" in their own units.
constexpr std::array<PlainRange, kParamCount> kRanges{
    {{0.0, 100.0}, {10.0, 1000.0}, {0.0, 100.0}, {0.0, 100.0}, {0.0, 1.0}}};

inline double normalizedOf(int index, double plain) {
  return (plain - kRanges[index].min) / (kRanges[index].max - kRanges[index].min);
}

// The stored state: editor width, height (int32), scale (float32), five float64 values,
// host-bypass flag (int32), little-endian, unaligned, no header.
struct StoredState {
  std::int32_t width = 0;
  std::int32_t height = 0;
  float scale = 0.0f;
  std::array<double, kParamCount> values{{0.0, 100.0, 0.0, 100.0, 1.0}};
  std::int32_t flag = 0;

  std::vector<std::uint8_t> bytes() const;
  // False unless exactly 56 bytes.
  static bool parse(const std::vector<std::uint8_t>& bytes, StoredState& out);
};
constexpr std::size_t kStateSize = 56;
constexpr std::size_t kChunkSize = 52;  // without the flag

// Copies a value's bytes to an offset (the stored doubles are unaligned).
template <class T>
void putAt(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  if (bytes.size() < offset + sizeof(T)) bytes.resize(offset + sizeof(T), 0);
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The bundle loaded once per test, its factory, and a host context and component handler
// whose references are checked to be all given back when the test ends.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Created, not initialised.
  std::unique_ptr<PlugInstance> create();
  // Created and brought up to processing.
  std::unique_ptr<PlugInstance> start(const ProcessSetupSpec& spec = ProcessSetupSpec());
  std::unique_ptr<PlugInstance> start(HostApplication& host,
                                      const ProcessSetupSpec& spec = ProcessSetupSpec());

  // The instance's state, parsed; fails the test when it is not 56 bytes.
  StoredState saved(PlugInstance& plug);

  std::unique_ptr<Module> mModule;
  IPtr<IPluginFactory> mFactory;
  HostApplication mHost;
  ComponentHandler mHandler;
};

// Signals.
std::vector<double> sine(double freq, double amplitude, int frames, double rate = 48000.0,
                         int startFrame = 0);
double rms(const std::vector<double>& x, std::size_t from = 0);
bool allFinite(const std::vector<double>& x);
// A value as a host of that sample size holds it (32-bit hosts hold floats).
double asSample(int32 sampleSize, double x);
std::vector<double> asSamples(int32 sampleSize, std::vector<double> x);

// Output of the plug-in while "Mix" is 0 % (engaged) or the switch is at 0 (dry): the input
// shifted by the alternating offset, for Mix 0 shifted back, then DC-blocked. Carries the
// offset's sign and the DC blockers across blocks, from construction on.
class OffsetDcReference {
 public:
  enum class Path { MixZero, Dry };
  explicit OffsetDcReference(Path path) : mPath(path) {}
  // One block of both channels in place: in[c] becomes the expected output.
  void run(std::vector<double>& left, std::vector<double>& right);

 private:
  Path mPath;
  double mOffset = 1e-15;
  double mPrevIn[2] = {0.0, 0.0};
  double mPrevOut[2] = {0.0, 0.0};
};

// Every set bit of flags names a channel whose samples are all exactly zero.
::testing::AssertionResult silenceFlagsTruthful(const AudioBlock& block);

// The sequence to feed a block: every channel of the block gets its input.
void feed(AudioBlock& block, const std::vector<double>& left, const std::vector<double>& right);

}  // namespace shelltest
