#pragma once
// The buffers and the ProcessData of one process call, in 32 or 64 bits, for one input and
// one output bus, with the irregular shapes a host may send: in-place channels, a missing
// bus, null channel pointers, zero frames, input silence flags.

#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace vst3host {

class AudioBlock {
 public:
  // inPlace makes each output channel share the input channel's buffer (needs equal counts).
  AudioBlock(Steinberg::int32 sampleSize, Steinberg::int32 inChannels, Steinberg::int32 outChannels,
             Steinberg::int32 capacity, bool inPlace = false);

  Steinberg::int32 sampleSize() const { return mSampleSize; }
  Steinberg::int32 capacity() const { return mCapacity; }
  Steinberg::int32 inChannels() const { return mInChannels; }
  Steinberg::int32 outChannels() const { return mOutChannels; }
  bool inPlace() const { return mInPlace; }

  // Frames of the next call; may exceed the capacity only for tests that the plug-in
  // refuses such a call (the buffers then are too short and must not be touched beyond it).
  void setNumSamples(Steinberg::int32 n) { mNumSamples = n; }
  Steinberg::int32 numSamples() const { return mNumSamples; }

  // Samples are given and returned as doubles; a 32-bit block stores them as floats.
  void setInput(Steinberg::int32 channel, const std::vector<double>& samples);
  void fillInput(Steinberg::int32 channel, double value);
  void fillOutputs(double value);
  std::vector<double> input(Steinberg::int32 channel) const;
  std::vector<double> output(Steinberg::int32 channel) const;

  // Irregular shapes.
  void setInputSilenceFlags(std::uint64_t flags) { mInputSilence = flags; }
  void setOutputSilenceFlags(std::uint64_t flags) { mOutputSilenceIn = flags; }
  void omitInputBus(bool omit) { mOmitInput = omit; }
  void omitOutputBus(bool omit) { mOmitOutput = omit; }
  void nullChannelPointers(bool inputs, bool outputs) {
    mNullInputs = inputs;
    mNullOutputs = outputs;
  }
  void setInputChanges(Steinberg::Vst::IParameterChanges* changes) { mInChanges = changes; }
  void setOutputChanges(Steinberg::Vst::IParameterChanges* changes) { mOutChanges = changes; }
  void setProcessContext(Steinberg::Vst::ProcessContext* context) { mContext = context; }
  void setProcessMode(Steinberg::int32 mode) { mProcessMode = mode; }

  // Rebuilds the ProcessData from the current switches; valid until the next call.
  Steinberg::Vst::ProcessData& data();

  // What the plug-in wrote back into the output bus.
  std::uint64_t outputSilenceFlags() const { return mOutputBus.silenceFlags; }

 private:
  Steinberg::int32 mSampleSize;
  Steinberg::int32 mInChannels;
  Steinberg::int32 mOutChannels;
  Steinberg::int32 mCapacity;
  bool mInPlace;
  Steinberg::int32 mNumSamples;

  std::vector<std::vector<double>> mIn64, mOut64;
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<double*> mInPtr64, mOutPtr64;
  std::vector<float*> mInPtr32, mOutPtr32;

  std::uint64_t mInputSilence = 0;
  std::uint64_t mOutputSilenceIn = 0;
  bool mOmitInput = false;
  bool mOmitOutput = false;
  bool mNullInputs = false;
  bool mNullOutputs = false;
  Steinberg::Vst::IParameterChanges* mInChanges = nullptr;
  Steinberg::Vst::IParameterChanges* mOutChanges = nullptr;
  Steinberg::Vst::ProcessContext* mContext = nullptr;
  Steinberg::int32 mProcessMode = Steinberg::Vst::kRealtime;

  Steinberg::Vst::AudioBusBuffers mInputBus;
  Steinberg::Vst::AudioBusBuffers mOutputBus;
  Steinberg::Vst::ProcessData mData;
};

}  // namespace vst3host
