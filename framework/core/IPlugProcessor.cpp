#include "IPlugProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace iplug
{
namespace
{

// Blank-separated "in-out" pairs; anything else, and channel counts beyond the
// two every block carries, is skipped.
std::vector<IPlugProcessor::IOConfig> ParseIOConfigs(const char* text)
{
  std::vector<IPlugProcessor::IOConfig> configs;
  std::istringstream words(text ? text : "");
  std::string word;
  while (words >> word)
  {
    int nIn = -1;
    int nOut = -1;
    int used = 0;
    if (std::sscanf(word.c_str(), "%d-%d%n", &nIn, &nOut, &used) == 2 && used == static_cast<int>(word.size()) &&
        nIn >= 0 && nOut >= 0 && nIn <= IPlugProcessor::kMaxChannels && nOut <= IPlugProcessor::kMaxChannels)
      configs.push_back({nIn, nOut});
  }
  return configs;
}

} // namespace

IPlugProcessor::IPlugProcessor(const Config& config)
  : mLatency(config.latency)
  , mIOConfigs(ParseIOConfigs(config.channelIOStr))
{
  SetBlockSize(kDefaultBlockSize);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::SetBlockSize(int blockSize)
{
  if (blockSize < 1)
    blockSize = 1;
  if (blockSize == mBlockSize)
    return;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mScratchIn[c].assign(static_cast<size_t>(blockSize), 0.0);
    mScratchOut[c].assign(static_cast<size_t>(blockSize), 0.0);
    mConvertIn[c].assign(static_cast<size_t>(blockSize), 0.0);
    mConvertOut[c].assign(static_cast<size_t>(blockSize), 0.0);
  }
  mBlockSize = blockSize;
}

bool IPlugProcessor::LegalIO(int nIn, int nOut) const
{
  return std::any_of(mIOConfigs.begin(), mIOConfigs.end(),
                     [&](const IOConfig& c) { return c.nIn == nIn && c.nOut == nOut; });
}

int IPlugProcessor::MaxNChannels(bool input) const
{
  int n = 0;
  for (const IOConfig& c : mIOConfigs)
    n = std::max(n, input ? c.nIn : c.nOut);
  return n;
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  if (nFrames <= 0)
    return;
  for (int c = 0; c < kMaxChannels; ++c)
    if (inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
}

// Hands the host's block to ProcessBlock in parts of at most the maximum block
// size. 64-bit host channels are passed as they are; 32-bit ones through 64-bit
// copies that are converted back afterwards; unconnected ones get scratch.
template <class Sample>
void IPlugProcessor::ProcessInParts(Sample** inputs, int nInputs, Sample** outputs, int nOutputs,
                                    int nFrames) noexcept
{
  constexpr bool kConvert = !std::is_same_v<Sample, double>;
  double* in[kMaxChannels];
  double* out[kMaxChannels];
  int done = 0;
  do
  {
    const int n = std::min(std::max(nFrames - done, 0), mBlockSize);
    for (int c = 0; c < kMaxChannels; ++c)
    {
      Sample* hostIn = (inputs && c < nInputs) ? inputs[c] : nullptr;
      Sample* hostOut = (outputs && c < nOutputs) ? outputs[c] : nullptr;
      if constexpr (kConvert)
      {
        if (hostIn)
          for (int i = 0; i < n; ++i)
            mConvertIn[c][static_cast<size_t>(i)] = static_cast<double>(hostIn[done + i]);
        in[c] = hostIn ? mConvertIn[c].data() : mScratchIn[c].data();
        out[c] = hostOut ? mConvertOut[c].data() : mScratchOut[c].data();
      }
      else
      {
        in[c] = hostIn ? hostIn + done : mScratchIn[c].data();
        out[c] = hostOut ? hostOut + done : mScratchOut[c].data();
      }
    }
    ProcessBlock(in, out, n);
    if constexpr (kConvert)
    {
      for (int c = 0; c < kMaxChannels; ++c)
      {
        Sample* hostOut = (outputs && c < nOutputs) ? outputs[c] : nullptr;
        if (hostOut)
          for (int i = 0; i < n; ++i)
            hostOut[done + i] = static_cast<Sample>(mConvertOut[c][static_cast<size_t>(i)]);
      }
    }
    done += n;
  } while (done < nFrames);
}

void IPlugProcessor::ProcessBuffers(double** inputs, int nInputs, double** outputs, int nOutputs,
                                    int nFrames) noexcept
{
  ProcessInParts(inputs, nInputs, outputs, nOutputs, nFrames);
}

void IPlugProcessor::ProcessBuffers(float** inputs, int nInputs, float** outputs, int nOutputs,
                                    int nFrames) noexcept
{
  ProcessInParts(inputs, nInputs, outputs, nOutputs, nFrames);
}

} // namespace iplug
