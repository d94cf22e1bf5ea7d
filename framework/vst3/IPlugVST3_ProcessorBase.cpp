/*
 * Takes one host block through the plug-in, using only the first bus of each direction.
 * ProcessParameterChanges stores the host's values and the bypass flag; ProcessAudio reads that
 * flag and either copies input to output or runs the processor, then reports silent output
 * channels. Parameter changes must be handled first if they are to count for the same block.
 * SetupProcessing comes before both, as it sets the block size and rate they run with.
 */
#include "IPlugVST3_ProcessorBase.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{
namespace
{

// The host's channel pointers of one bus, or none when the bus is absent or off.
template <class Sample>
int BusChannels(const AudioBusBuffers* buses, int32 numBuses, bool active, Sample** (&channels))
{
  channels = nullptr;
  if (!active || !buses || numBuses < 1)
    return 0;
  const AudioBusBuffers& bus = buses[0];
  if constexpr (sizeof(Sample) == sizeof(double))
    channels = reinterpret_cast<Sample**>(bus.channelBuffers64);
  else
    channels = reinterpret_cast<Sample**>(bus.channelBuffers32);
  // A bus without channel pointers counts as absent. Pointer and count are cleared together, so
  // callers can rely on the count alone.
  if (!channels || bus.numChannels < 1)
  {
    channels = nullptr;
    return 0;
  }
  // Channels of a wider bus beyond the limit are left out.
  return bus.numChannels < IPlugProcessor::kMaxChannels ? bus.numChannels : IPlugProcessor::kMaxChannels;
}

template <class Sample>
bool IsSilent(const Sample* samples, int32 nFrames)
{
  // Negative zero counts as silent, NaN does not, and an empty block is silent.
  for (int32 i = 0; i < nFrames; ++i)
    if (samples[i] != 0)
      return false;
  return true;
}

// A channel's flag claims silence only for what is really all zeros.
template <class Sample>
uint64 SilenceFlags(Sample** channels, int nChannels, int32 nFrames)
{
  // Bit c stands for channel c: if only the second of two channels is all zeros, the result is
  // binary 10. A null channel leaves its bit clear.
  uint64 flags = 0;
  for (int c = 0; c < nChannels; ++c)
    if (channels[c] && IsSilent(channels[c], nFrames))
      flags |= uint64(1) << c;
  return flags;
}

// Each output takes the input channel of the same number, and outputs without one are cleared, so
// the buffer never keeps old data.
template <class Sample>
void Bypass(ProcessData& data, bool inputActive, bool outputActive)
{
  Sample** in = nullptr;
  Sample** out = nullptr;
  const int nIn = BusChannels(data.inputs, data.numInputs, inputActive, in);
  const int nOut = BusChannels(data.outputs, data.numOutputs, outputActive, out);
  const int32 n = data.numSamples;
  for (int c = 0; c < nOut; ++c)
  {
    if (!out[c])
      continue;
    const Sample* source = c < nIn ? in[c] : nullptr;
    // A host may process in place: with the same pointer the samples are already there, and
    // memmove allows partly overlapping buffers.
    if (source && source != out[c])
      std::memmove(out[c], source, sizeof(Sample) * static_cast<size_t>(n));
    else if (!source)
      std::memset(out[c], 0, sizeof(Sample) * static_cast<size_t>(n));
  }
  if (nOut > 0)
  {
    // With one input and two outputs, mask is binary 11 and missing is 10, so the second output is
    // always flagged and the first follows the host's input flag. The shifts need channel counts
    // below 64.
    const uint64 mask = (uint64(1) << nOut) - 1;
    // Inputs the host has flagged silent are zeros; missing ones became zeros.
    const uint64 inFlags = nIn > 0 ? data.inputs[0].silenceFlags : 0;
    const uint64 missing = mask & ~((uint64(1) << nIn) - 1);
    data.outputs[0].silenceFlags = (inFlags | missing) & mask;
  }
}

template <class Sample>
void Process(IPlugProcessor& processor, ProcessData& data, bool inputActive, bool outputActive)
{
  Sample** in = nullptr;
  Sample** out = nullptr;
  const int nIn = BusChannels(data.inputs, data.numInputs, inputActive, in);
  const int nOut = BusChannels(data.outputs, data.numOutputs, outputActive, out);
  // A block without samples still reaches ProcessBuffers, with a count of 0; a negative count is
  // treated the same way.
  const int32 n = data.numSamples > 0 ? data.numSamples : 0;
  processor.ProcessBuffers(in, nIn, out, nOut, n);
  if (nOut > 0)
    data.outputs[0].silenceFlags = SilenceFlags(out, nOut, n);
}

} // namespace

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(const Config& config, IPlugAPIBase& plug)
  : IPlugProcessor(config)
  , mPlug(plug)
{
}

bool IPlugVST3ProcessorBase::CanProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64;
}

tresult IPlugVST3ProcessorBase::SetupProcessing(const ProcessSetup& setup)
{
  if (!CanProcessSampleSize(setup.symbolicSampleSize))
    return kResultFalse;
  // A rate or block size no processing can run with would leave the filters and
  // the detector undefined for good; the old set-up stays.
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock < 1)
    return kInvalidArgument;

  try
  {
    // This step can run out of memory, so it comes first: on failure the sample rate is unchanged
    // and no reset has run.
    SetBlockSize(setup.maxSamplesPerBlock);
  }
  catch (const std::bad_alloc&)
  {
    return kOutOfMemory;
  }
  SetSampleRate(setup.sampleRate);
  // Runs last so that the reset sees both the new block size and the new rate.
  OnReset();
  return kResultOk;
}

// The reset happens on stopping; starting does nothing more.
tresult IPlugVST3ProcessorBase::SetProcessing(TBool state)
{
  if (!state)
    OnReset();
  return kResultOk;
}

void IPlugVST3ProcessorBase::ProcessParameterChanges(ProcessData& data) noexcept
{
  IParameterChanges* changes = data.inputParameterChanges;
  if (!changes)
    return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue)
      continue;
    const int32 nPoints = queue->getPointCount();
    if (nPoints <= 0)
      continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    // Only the last point of a queue is used: with points at offsets 0, 64 and 100, the value at
    // 100 is set before any audio of the block runs. A failed read or a value that is not finite
    // keeps the old setting.
    if (queue->getPoint(nPoints - 1, offset, value) != kResultOk || !std::isfinite(value))
      continue;
    const ParamID tag = queue->getParameterId();
    if (tag == kBypassParamTag)
    {
      // Exactly 0.5 still means off. Relaxed order is enough because the flag announces no other
      // data.
      mBypassed.store(value > 0.5, std::memory_order_relaxed);
    }
    else if (IParam* param = mPlug.GetParam(static_cast<int>(tag)); param && tag < kBypassParamTag)
    {
      // Stored before OnParamChange, so a handler that reads the parameter finds the new value.
      param->SetNormalized(value);
      mPlug.OnParamChange(static_cast<int>(tag), kHost, offset);
      // For an open editor's controls; queued, as the controls live on the main thread.
      mPlug.SendParameterValueFromAPI(static_cast<int>(tag), param->GetNormalized(), true);
    }
  }
}

void IPlugVST3ProcessorBase::ProcessAudio(ProcessData& data, bool inputActive, bool outputActive) noexcept
{
  const bool doubles = data.symbolicSampleSize == kSample64;
  if (GetBypassed())
  {
    // Bypass turns the count into a size_t, where a negative one would become a huge length. An
    // empty block leaves the output's silence flags alone.
    if (data.numSamples > 0)
    {
      if (doubles)
        Bypass<double>(data, inputActive, outputActive);
      else
        Bypass<float>(data, inputActive, outputActive);
    }
    return;
  }
  if (doubles)
    Process<double>(*this, data, inputActive, outputActive);
  else
    Process<float>(*this, data, inputActive, outputActive);
}

} // namespace iplug
