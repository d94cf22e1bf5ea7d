// Whole `process` through the VST3 interface, as a host calls it on the built bundle,
// beside the block processing alone in the same run: what the framework adds in
// 64-bit mode, and what the 32-bit conversion costs on top. 48 kHz, ns per stereo
// frame, for the signals of the block benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostApplication.h"
#include "Module.h"
#include "PlugInstance.h"
#include "bench/Signals.h"
#include "dsp/Gate.h"
#include "dsp/ParamIndex.h"
#include "tests/dsp/GateTestUtil.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

constexpr double kRate = 48000.0;
// Each size divides the 49152 signal frames exactly (768, 96 and 12 blocks). The loops below run
// whole blocks only while the rate counts every frame, so a size that left a remainder would make
// ns/frame too low.
const int kBlockSizes[] = {64, 512, 4096};
constexpr double kGatePercent = 60.0; // threshold -40 dB, as in the block benchmark

// The default 56-byte state with "Gate" at kGatePercent.
std::vector<uint8_t> GateState()
{
  // The five doubles fill bytes 12 to 51; the 12 bytes before them and the 4 after stay zero.
  std::vector<uint8_t> bytes(56, 0);
  // Apart from the first, these equal the defaults set in the plug-in's constructor. The last
  // value, 1.0, selects the processed signal; 0 would give the dry path and measure something
  // else.
  const double values[5] = {kGatePercent, 100.0, 0.0, 100.0, 1.0};
  std::memcpy(bytes.data() + 12, values, sizeof(values));
  return bytes;
}

// Members are destroyed in reverse order, so the plug-in instance goes first, while the host
// object and the module it came from still exist. Keep `module` declared before `plug`.
struct loadedPlugin
{
  std::unique_ptr<vst3host::Module> module;
  vst3host::HostApplication host;
  std::unique_ptr<vst3host::PlugInstance> plug;

  // Returns false at the first step that fails, and `plug` may then be null, so the caller must
  // not go on to use it. The error text is dropped.
  bool load(int32 sampleSize, int blockSize)
  {
    std::string error;
    module = vst3host::Module::load(TOVRAK_BUNDLE, error);
    if (!module)
      return false;
    plug = vst3host::PlugInstance::create(module->factory().get(), error);
    if (!plug)
      return false;
    vst3host::ProcessSetupSpec spec;
    spec.sampleRate = kRate;
    spec.maxBlock = blockSize;
    spec.sampleSize = sampleSize;
    // The state is sent only once the start has succeeded.
    return plug->start(&host, nullptr, spec) == kResultOk && plug->setState(GateState()) == kResultOk;
  }
};

template <class Sample>
void runProcess(benchmark::State& state, const benchsignal::stereo& signal, int blockSize)
{
  constexpr int32 kSize = sizeof(Sample) == sizeof(double) ? kSample64 : kSample32;
  loadedPlugin p;
  if (!p.load(kSize, blockSize))
  {
    state.SkipWithError("the bundle did not load");
    return;
  }
  const size_t n = signal.left.size();
  // For float the narrowing happens here, once and untimed, so the timed 32-bit figure holds only
  // the conversions made inside `process`.
  std::vector<Sample> pristineL(signal.left.begin(), signal.left.end());
  std::vector<Sample> pristineR(signal.right.begin(), signal.right.end());
  std::vector<Sample> inL(n), inR(n), outL(n), outR(n);

  // The buses keep pointers to these two arrays, so changing their elements for each block is
  // enough; the bus structures are filled once.
  Sample* in[2];
  Sample* out[2];
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = 2;
  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSize;
  data.numSamples = blockSize;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  // The choice must be made at compile time: `in` and `out` are arrays of Sample*, which fit only
  // the channel pointers of their own sample type.
  if constexpr (kSize == kSample64)
  {
    inBus.channelBuffers64 = in;
    outBus.channelBuffers64 = out;
  }
  else
  {
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;
  }

  IAudioProcessor* processor = p.plug->processor();
  for (auto _ : state)
  {
    // The processing can store shifted samples into its inputs, so each pass starts from a fresh
    // copy. The detector and filter states do carry over from pass to pass.
    state.PauseTiming();
    std::memcpy(inL.data(), pristineL.data(), n * sizeof(Sample));
    std::memcpy(inR.data(), pristineR.data(), n * sizeof(Sample));
    state.ResumeTiming();
    for (size_t pos = 0; pos + blockSize <= n; pos += blockSize)
    {
      in[0] = inL.data() + pos;
      in[1] = inR.data() + pos;
      out[0] = outL.data() + pos;
      out[1] = outR.data() + pos;
      processor->process(data);
    }
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  // Inverted rate: measured time divided by frames and iterations, in seconds. A pass of 491.52 us
  // over 49152 frames gives 1e-8, which the reporter multiplies by 1e9 to get 10 ns.
  state.counters["ns/frame"] =
    benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runBlock(benchmark::State& state, const benchsignal::stereo& signal, int blockSize)
{
  gateProcessor gate;
  dsptest::applyDefaultParams(gate);
  // Set after the defaults so that they cannot replace it; 60 is stored as a depth of 40, hence
  // the -40 dB threshold.
  gate.paramChange(kParamGate, kGatePercent);
  gate.reset(kRate);
  const size_t n = signal.left.size();
  std::vector<double> inL(n), inR(n), outL(n), outR(n);
  for (auto _ : state)
  {
    state.PauseTiming();
    // The sizes are equal, so the assignment copies into the existing storage without allocating.
    inL = signal.left;
    inR = signal.right;
    state.ResumeTiming();
    for (size_t pos = 0; pos + blockSize <= n; pos += blockSize)
    {
      double* in[2] = {inL.data() + pos, inR.data() + pos};
      double* out[2] = {outL.data() + pos, outR.data() + pos};
      gate.processBlock(in, out, blockSize, kRate);
    }
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns/frame"] =
    benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
  const char* kinds[] = {"quiet", "loud", "mixed"};
  // The registered lambdas hold references into this map, so it must outlive the run; map elements
  // do not move when others are inserted.
  std::map<std::string, benchsignal::stereo> signals;
  for (const char* kind : kinds)
    signals[kind] = benchsignal::make(kind);

  for (const char* kind : kinds)
    for (int n : kBlockSizes)
    {
      // The same suffix is built again for the closing table, where it is the lookup key; both
      // must change together.
      const std::string suffix = std::string("/") + kind + "/" + std::to_string(n);
      const benchsignal::stereo& s = signals[kind];
      benchmark::RegisterBenchmark(("block" + suffix).c_str(), [&s, n](benchmark::State& st) { runBlock(st, s, n); })
        ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("process64" + suffix).c_str(),
                                   [&s, n](benchmark::State& st) { runProcess<double>(st, s, n); })
        ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("process32" + suffix).c_str(),
                                   [&s, n](benchmark::State& st) { runProcess<float>(st, s, n); })
        ->Unit(benchmark::kMicrosecond);
    }

  benchmark::Initialize(&argc, argv);
  // Without repetitions the single run supplies the figure; with them the median replaces it.
  benchsignal::tableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nwhole process through the VST3 interface, ns per stereo frame at 48 kHz (median where repeated)\n");
  std::printf("%-7s %6s %9s %10s %10s %16s %17s\n", "signal", "block", "block", "process64", "process32",
              "process64/block", "process32-64 (ns)");
  for (const char* kind : kinds)
    for (int n : kBlockSizes)
    {
      const std::string suffix = std::string("/") + kind + "/" + std::to_string(n);
      const double block = reporter.nsPerFrame("block" + suffix);
      const double p64 = reporter.nsPerFrame("process64" + suffix);
      const double p32 = reporter.nsPerFrame("process32" + suffix);
      // A benchmark that was filtered out or failed reads as 0, and its row is left out, which
      // also avoids dividing by zero. With 4.0, 5.0 and 6.5 ns the last two columns show 1.250 and
      // 1.50.
      if (block > 0.0 && p64 > 0.0 && p32 > 0.0)
        std::printf("%-7s %6d %9.2f %10.2f %10.2f %16.3f %17.2f\n", kind, n, block, p64, p32, p64 / block,
                    p32 - p64);
    }
  return 0;
}
