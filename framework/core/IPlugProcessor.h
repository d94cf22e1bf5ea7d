#pragma once
// The audio side of a plug-in: sample rate, maximum block size, the channel
// configurations it accepts, and the hand-over of every block to ProcessBlock
// with exactly two input and two output channels of 64-bit samples.
#include <vector>

#include "Config.h"

namespace iplug
{

class IPlugProcessor
{
public:
  static constexpr int kMaxChannels = 2;
  // Until the host's processing set-up says otherwise.
  static constexpr double kDefaultSampleRate = 48000.0;
  static constexpr int kDefaultBlockSize = 1024;

  struct IOConfig
  {
    int nIn;
    int nOut;
  };

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();

  // audio thread. The default passes each input channel to the output of the same index.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // main thread, between blocks: processing set-up and end of processing.
  virtual void OnReset() {}

  // audio thread. Channel pointers may be null (not connected): those channels get
  // scratch buffers. Blocks longer than the maximum block size are handed on in parts.
  void ProcessBuffers(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames) noexcept;
  // audio thread. 32-bit host buffers go through 64-bit copies, converted back after the call.
  void ProcessBuffers(float** inputs, int nInputs, float** outputs, int nOutputs, int nFrames) noexcept;

  double GetSampleRate() const noexcept { return mSampleRate; }
  int GetBlockSize() const noexcept { return mBlockSize; }
  int GetLatency() const noexcept { return mLatency; }
  // main thread
  void SetSampleRate(double sampleRate) noexcept { mSampleRate = sampleRate; }
  // main thread: resizes (and zeroes) the scratch buffers; may throw std::bad_alloc
  void SetBlockSize(int blockSize);

  const std::vector<IOConfig>& GetIOConfigs() const { return mIOConfigs; }
  bool LegalIO(int nIn, int nOut) const;
  int MaxNChannels(bool input) const;

private:
  template <class Sample>
  void ProcessInParts(Sample** inputs, int nInputs, Sample** outputs, int nOutputs, int nFrames) noexcept;

  double mSampleRate = kDefaultSampleRate;
  int mBlockSize = 0;
  int mLatency = 0;
  std::vector<IOConfig> mIOConfigs;
  // Channels the host does not connect, and 64-bit copies of 32-bit host channels.
  std::vector<double> mScratchIn[kMaxChannels];
  std::vector<double> mScratchOut[kMaxChannels];
  std::vector<double> mConvertIn[kMaxChannels];
  std::vector<double> mConvertOut[kMaxChannels];
};

} // namespace iplug
