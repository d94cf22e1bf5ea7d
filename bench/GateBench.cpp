// ns per stereo frame of the gate's block processing at 48 kHz, beside the literal
// reading of the processing (the reference of the exactness tests) and a memcpy of
// the same buffers, for a quiet signal (gate closed), a loud one (gate open) and
// bursts crossing the threshold. Each timed pass takes the next window of the
// signal block by block; the window's buffers are small enough to stay in the cache,
// as a host's block buffers do, and are filled from the signal before the pass,
// outside the timed region (the processing writes the offset back into its inputs);
// the time of each pass is taken by hand around the processing alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/Signals.h"
#include "dsp/Gate.h"
#include "dsp/ParamIndex.h"
#include "tests/dsp/GateTestUtil.h"
#include "tests/dsp/LiteralGate.h"

namespace
{

using clock = std::chrono::steady_clock;
constexpr double kRate = 48000.0;
constexpr int kSignalFrames = benchsignal::kFrames; // about 1 s
// Frames of one timed pass: a whole number of blocks of 64, 512 and 4096, and of
// passes in the signal; its four buffers (256 KB) stay in the cache.
constexpr int kWindowFrames = 8192;
const int kBlockSizes[] = {64, 512, 4096};
using stereoSignal = benchsignal::stereo;

// The buffers of one window of the signal, refilled before every timed pass.
struct windowBuffers
{
  explicit windowBuffers(const stereoSignal& s)
    : signal(s), inL(kWindowFrames), inR(kWindowFrames), outL(kWindowFrames), outR(kWindowFrames)
  {
  }
  // The next window of the signal into the input buffers (the signal repeats).
  void refill()
  {
    std::memcpy(inL.data(), signal.left.data() + mPos, kWindowFrames * sizeof(double));
    std::memcpy(inR.data(), signal.right.data() + mPos, kWindowFrames * sizeof(double));
    mPos = (mPos + kWindowFrames) % kSignalFrames;
  }
  const stereoSignal& signal;
  std::vector<double> inL, inR, outL, outR;

private:
  int mPos = 0;
};

void countFrames(benchmark::State& state)
{
  state.counters["ns/frame"] =
    benchmark::Counter(kWindowFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Gate>
void runGate(benchmark::State& state, const stereoSignal& signal, int blockSize)
{
  Gate gate;
  dsptest::applyDefaultParams(gate);
  gate.paramChange(kParamGate, 60.0); // threshold -40 dB
  gate.reset(kRate);
  windowBuffers b(signal);
  for (auto _ : state)
  {
    b.refill();
    const auto start = clock::now();
    for (int pos = 0; pos < kWindowFrames; pos += blockSize)
    {
      double* in[2] = {b.inL.data() + pos, b.inR.data() + pos};
      double* out[2] = {b.outL.data() + pos, b.outR.data() + pos};
      gate.processBlock(in, out, blockSize, kRate);
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - start).count());
  }
  countFrames(state);
}

void runMemcpy(benchmark::State& state, const stereoSignal& signal, int blockSize)
{
  windowBuffers b(signal);
  for (auto _ : state)
  {
    b.refill();
    const auto start = clock::now();
    for (int pos = 0; pos < kWindowFrames; pos += blockSize)
    {
      std::memcpy(b.outL.data() + pos, b.inL.data() + pos, blockSize * sizeof(double));
      std::memcpy(b.outR.data() + pos, b.inR.data() + pos, blockSize * sizeof(double));
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - start).count());
  }
  countFrames(state);
}

} // namespace

int main(int argc, char** argv)
{
  const char* kinds[] = {"quiet", "loud", "mixed"};
  std::map<std::string, stereoSignal> signals;
  for (const char* kind : kinds)
    signals[kind] = benchsignal::make(kind);

  for (const char* kind : kinds)
    for (int n : kBlockSizes)
    {
      const std::string suffix = std::string("/") + kind + "/" + std::to_string(n);
      const stereoSignal& s = signals[kind];
      benchmark::RegisterBenchmark(("gate" + suffix).c_str(), [&s, n](benchmark::State& st) { runGate<gateProcessor>(st, s, n); })
        ->UseManualTime()->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("literal" + suffix).c_str(), [&s, n](benchmark::State& st) { runGate<literalGate>(st, s, n); })
        ->UseManualTime()->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), [&s, n](benchmark::State& st) { runMemcpy(st, s, n); })
        ->UseManualTime()->Unit(benchmark::kMicrosecond);
    }

  // Medians of repetitions run in random order, so that a slow spell of the machine
  // falls on all benchmarks alike; any --benchmark_* argument replaces these defaults.
  std::vector<char*> args(argv, argv + argc);
  bool ownChoice = false;
  for (int i = 1; i < argc; ++i)
    ownChoice = ownChoice || std::strncmp(argv[i], "--benchmark_", 12) == 0;
  char repetitions[] = "--benchmark_repetitions=7";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.2";
  if (!ownChoice)
    args.insert(args.end(), {repetitions, interleave, aggregates, minTime});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchsignal::tableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nns per stereo frame at 48 kHz (median of the repetitions)\n");
  std::printf("%-7s %6s %9s %9s %9s %12s %13s\n", "signal", "block", "gate", "literal", "memcpy", "gate/memcpy",
              "literal/gate");
  for (const char* kind : kinds)
    for (int n : kBlockSizes)
    {
      const std::string suffix = std::string("/") + kind + "/" + std::to_string(n);
      const double gate = reporter.nsPerFrame("gate" + suffix);
      const double literal = reporter.nsPerFrame("literal" + suffix);
      const double copy = reporter.nsPerFrame("memcpy" + suffix);
      if (gate > 0.0 && literal > 0.0 && copy > 0.0)
        std::printf("%-7s %6d %9.2f %9.2f %9.3f %12.1f %13.2f\n", kind, n, gate, literal, copy, gate / copy,
                    literal / gate);
    }
  return 0;
}
