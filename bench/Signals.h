#pragma once
// The benchmarks' test signals and the reporter that keeps each run's median ns
// per frame for the closing tables.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "tests/dsp/GateTestUtil.h"

namespace benchsignal
{

constexpr int kFrames = 49152; // a whole number of blocks of 64, 512 and 4096

struct stereo
{
  std::vector<double> left, right;
};

// "quiet": -80 dB noise; "loud": -6 dB noise; "mixed": 85 ms bursts at -6 dB every
// 256 ms over -80 dB noise.
inline stereo make(const std::string& kind)
{
  stereo s{std::vector<double>(kFrames), std::vector<double>(kFrames)};
  dsptest::noiseSource n(2024);
  for (int i = 0; i < kFrames; ++i)
  {
    double amplitude = 1e-4;
    if (kind == "loud" || (kind == "mixed" && i % 12288 < 4096))
      amplitude = 0.5;
    s.left[i] = n.next() * amplitude;
    s.right[i] = n.next() * amplitude;
  }
  return s;
}

class tableReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
    {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
        continue;
      const auto it = r.counters.find("ns/frame");
      if (it != r.counters.end())
        mNsPerFrame[r.run_name.function_name] = it->second.value * 1e9;
    }
  }
  double nsPerFrame(const std::string& name) const
  {
    const auto it = mNsPerFrame.find(name);
    return it == mNsPerFrame.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> mNsPerFrame;
};

} // namespace benchsignal
