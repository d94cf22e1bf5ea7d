#pragma once
// The audio side of a plug-in: sample rate, maximum block size, the channel
// configurations it accepts, and the hand-over of every block to ProcessBlock
// with exactly two input and two output channels of 64-bit samples.
//
// ProcessBlock may write only the input channels that IsInputWritable names: the
// framework's scratch for unconnected channels, its copies, and buffers the host gave
// for an output too (in place). The others are the host's own input buffers, which
// other plug-ins, meters or a dry path of the host may read again.
#include <cmath>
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
  // Frames of the framework's buffers (64 bytes per frame for the eight of them):
  // blocks longer than this are handed on in parts, whatever maximum the host announces.
  static constexpr int kMaxPartFrames = 8192;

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
  // main thread: whether the processing can run at `sampleRate` (Hz); a processing
  // set-up with any other rate is refused. The default takes any positive finite rate.
  virtual bool SupportsSampleRate(double sampleRate) const noexcept
  {
    return std::isfinite(sampleRate) && sampleRate > 0.0;
  }

  // audio thread. Channel pointers may be null (not connected): those channels get
  // scratch buffers. Blocks longer than the maximum block size (or kMaxPartFrames)
  // are handed on in parts. The host's input samples are left as they are.
  void ProcessBuffers(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames) noexcept;
  // audio thread. 32-bit host buffers go through 64-bit copies, converted back after the call.
  void ProcessBuffers(float** inputs, int nInputs, float** outputs, int nOutputs, int nFrames) noexcept;

  // audio thread, during ProcessBlock: whether input channel `channel` may be written.
  // Outside ProcessBuffers every channel counts as writable.
  bool IsInputWritable(int channel) const noexcept
  {
    return channel >= 0 && channel < kMaxChannels && mInputWritable[channel];
  }

  double GetSampleRate() const noexcept { return mSampleRate; }
  // The host's announced maximum block size, and the longest part ProcessBlock gets.
  int GetBlockSize() const noexcept { return mBlockSize; }
  int GetPartFrames() const noexcept { return mPartFrames; }
  int GetLatency() const noexcept { return mLatency; }
  // main thread
  void SetSampleRate(double sampleRate) noexcept { mSampleRate = sampleRate; }
  // main thread: a new maximum resizes (and zeroes) the scratch buffers, to at most
  // kMaxPartFrames; may throw std::bad_alloc
  void SetBlockSize(int blockSize);

  const std::vector<IOConfig>& GetIOConfigs() const { return mIOConfigs; }
  bool LegalIO(int nIn, int nOut) const;
  int MaxNChannels(bool input) const;

private:
  template <class Sample>
  void ProcessInParts(Sample** inputs, int nInputs, Sample** outputs, int nOutputs, int nFrames) noexcept;

  double mSampleRate = kDefaultSampleRate;
  int mBlockSize = 0;
  int mPartFrames = 0;
  int mLatency = 0;
  std::vector<IOConfig> mIOConfigs;
  bool mInputWritable[kMaxChannels] = {true, true};
  // Channels the host does not connect (what the processing writes into their inputs
  // stays for the next block), and the copies of the host's channels: 32-bit ones both
  // ways, and a 64-bit input buffer the host gives for both channels.
  std::vector<double> mScratchIn[kMaxChannels];
  std::vector<double> mScratchOut[kMaxChannels];
  std::vector<double> mConvertIn[kMaxChannels];
  std::vector<double> mConvertOut[kMaxChannels];
};

} // namespace iplug
