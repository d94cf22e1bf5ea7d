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
  // Hosts may announce any maximum (up to 2^31 - 1 frames); the processing runs the
  // same in parts, so the buffers stay small.
  const int frames = std::min(blockSize, kMaxPartFrames);
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mScratchIn[c].assign(static_cast<size_t>(frames), 0.0);
    mScratchOut[c].assign(static_cast<size_t>(frames), 0.0);
    mConvertIn[c].assign(static_cast<size_t>(frames), 0.0);
    mConvertOut[c].assign(static_cast<size_t>(frames), 0.0);
  }
  mBlockSize = blockSize;
  mPartFrames = frames;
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

// Hands the host's block to ProcessBlock in parts of at most mPartFrames. 64-bit host
// channels are passed as they are, their inputs read-only; 32-bit ones through copies,
// converted back afterwards; unconnected channels get scratch.
template <class Sample>
void IPlugProcessor::ProcessInParts(Sample** inputs, int nInputs, Sample** outputs, int nOutputs,
                                    int nFrames) noexcept
{
  constexpr bool kConvert = !std::is_same_v<Sample, double>;
  Sample* hostIn[kMaxChannels];
  Sample* hostOut[kMaxChannels];
  for (int c = 0; c < kMaxChannels; ++c)
  {
    hostIn[c] = (inputs && c < nInputs) ? inputs[c] : nullptr;
    hostOut[c] = (outputs && c < nOutputs) ? outputs[c] : nullptr;
  }
  static_assert(kMaxChannels == 2, "the layout rules below name both channels");
  // How each input reaches the processing. A 64-bit channel processed in place (its
  // buffer is one of the outputs) may be written: the output overwrites it anyway.
  // One 64-bit buffer for both inputs becomes one copy for both, so that the
  // processing may write it and still sees the layout the host gave.
  enum class Source
  {
    kScratch,
    kHost,
    kInPlace,
    kCopy,
    kSameAsFirst
  };
  Source source[kMaxChannels];
  for (int c = 0; c < kMaxChannels; ++c)
  {
    if (!hostIn[c])
      source[c] = Source::kScratch;
    else if (kConvert)
      source[c] = Source::kCopy;
    else if (hostIn[c] == hostOut[0] || hostIn[c] == hostOut[1])
      source[c] = Source::kInPlace;
    else if (hostIn[0] == hostIn[1])
      source[c] = c == 0 ? Source::kCopy : Source::kSameAsFirst;
    else
      source[c] = Source::kHost;
    mInputWritable[c] = source[c] != Source::kHost;
  }

  double* in[kMaxChannels];
  double* out[kMaxChannels];
  int done = 0;
  do
  {
    const int n = std::min(std::max(nFrames - done, 0), mPartFrames);
    for (int c = 0; c < kMaxChannels; ++c)
    {
      switch (source[c])
      {
      case Source::kScratch:
        in[c] = mScratchIn[c].data();
        break;
      case Source::kHost:
      case Source::kInPlace:
        if constexpr (!kConvert)
          in[c] = hostIn[c] + done;
        break;
      case Source::kCopy:
        for (int i = 0; i < n; ++i)
          mConvertIn[c][static_cast<size_t>(i)] = static_cast<double>(hostIn[c][done + i]);
        in[c] = mConvertIn[c].data();
        break;
      case Source::kSameAsFirst:
        in[c] = in[0];
        break;
      }
      if constexpr (kConvert)
        out[c] = hostOut[c] ? mConvertOut[c].data() : mScratchOut[c].data();
      else
        out[c] = hostOut[c] ? hostOut[c] + done : mScratchOut[c].data();
    }
    ProcessBlock(in, out, n);
    if constexpr (kConvert)
    {
      for (int c = 0; c < kMaxChannels; ++c)
        if (hostOut[c])
          for (int i = 0; i < n; ++i)
            hostOut[c][done + i] = static_cast<Sample>(mConvertOut[c][static_cast<size_t>(i)]);
    }
    done += n;
  } while (done < nFrames);
  mInputWritable[0] = mInputWritable[1] = true;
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
