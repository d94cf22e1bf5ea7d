/*
 * Owns the sample buffers of a process call and assembles the ProcessData that points at them. The
 * constructor fills either the 32-bit or the 64-bit set of vectors and leaves the other empty. A
 * test sets inputs and switches, passes the result of data() to the plug-in, then reads output().
 * That structure points into this object, so the block must stay alive and in place while it is
 * used.
 */
#include "AudioBlock.h"

#include <algorithm>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vst3host {

AudioBlock::AudioBlock(int32 sampleSize, int32 inChannels, int32 outChannels, int32 capacity,
                       bool inPlace)
    : mSampleSize(sampleSize),
      mInChannels(inChannels),
      mOutChannels(outChannels),
      mCapacity(capacity),
      mInPlace(inPlace),
      mNumSamples(capacity) {
  if (inPlace && inChannels != outChannels)
    throw std::invalid_argument("in-place buffers need as many outputs as inputs");
  // At least one frame is allocated, so a block of capacity 0 still has non-null channel pointers.
  const std::size_t frames = static_cast<std::size_t>(std::max<int32>(capacity, 1));
  if (sampleSize == kSample64) {
    mIn64.assign(inChannels, std::vector<double>(frames, 0.0));
    mOut64.assign(inPlace ? 0 : outChannels, std::vector<double>(frames, 0.0));
    // Pointers are taken only once the vectors have their final size; resizing a channel later
    // would leave them dangling.
    for (auto& c : mIn64) mInPtr64.push_back(c.data());
    // In place, output c reuses input c, which stays in range because the counts were checked to
    // be equal.
    for (int32 c = 0; c < outChannels; ++c)
      mOutPtr64.push_back(inPlace ? mIn64[c].data() : mOut64[c].data());
  } else {
    mIn32.assign(inChannels, std::vector<float>(frames, 0.0f));
    mOut32.assign(inPlace ? 0 : outChannels, std::vector<float>(frames, 0.0f));
    for (auto& c : mIn32) mInPtr32.push_back(c.data());
    for (int32 c = 0; c < outChannels; ++c)
      mOutPtr32.push_back(inPlace ? mIn32[c].data() : mOut32[c].data());
  }
}

void AudioBlock::setInput(int32 channel, const std::vector<double>& samples) {
  // Samples beyond the capacity are dropped, and a shorter vector leaves the tail as it was: 3
  // samples in an 8-frame block keep frames 3 to 7.
  const std::size_t n = std::min<std::size_t>(samples.size(), static_cast<std::size_t>(mCapacity));
  if (mSampleSize == kSample64) {
    std::copy_n(samples.begin(), n, mIn64.at(channel).begin());
  } else {
    for (std::size_t i = 0; i < n; ++i) mIn32.at(channel)[i] = static_cast<float>(samples[i]);
  }
}

// Fills the whole capacity, not just the frames of the next call.
void AudioBlock::fillInput(int32 channel, double value) {
  if (mSampleSize == kSample64)
    std::fill(mIn64.at(channel).begin(), mIn64.at(channel).end(), value);
  else
    std::fill(mIn32.at(channel).begin(), mIn32.at(channel).end(), static_cast<float>(value));
}

void AudioBlock::fillOutputs(double value) {
  if (mInPlace) return;  // the outputs are the inputs
  // Only the set for the chosen sample size has channels, so the other loop does nothing.
  for (auto& c : mOut64) std::fill(c.begin(), c.end(), value);
  for (auto& c : mOut32) std::fill(c.begin(), c.end(), static_cast<float>(value));
}

std::vector<double> AudioBlock::input(int32 channel) const {
  // The frame count may be set outside the buffer on purpose: with capacity 64, a count of 100
  // reads 64 frames and -1 reads none.
  const std::size_t n = static_cast<std::size_t>(std::clamp(mNumSamples, 0, mCapacity));
  if (mSampleSize == kSample64)
    return std::vector<double>(mIn64.at(channel).begin(), mIn64.at(channel).begin() + n);
  return std::vector<double>(mIn32.at(channel).begin(), mIn32.at(channel).begin() + n);
}

std::vector<double> AudioBlock::output(int32 channel) const {
  const std::size_t n = static_cast<std::size_t>(std::clamp(mNumSamples, 0, mCapacity));
  if (mSampleSize == kSample64) {
    // Reading through the pointer table also covers in-place blocks, whose mOut64 is empty.
    const double* p = mOutPtr64.at(channel);
    return std::vector<double>(p, p + n);
  }
  const float* p = mOutPtr32.at(channel);
  return std::vector<double>(p, p + n);
}

ProcessData& AudioBlock::data() {
  // Both buses are rebuilt on each call, which discards flags the plug-in wrote earlier; read
  // outputSilenceFlags() before calling data() again.
  mInputBus = AudioBusBuffers();
  mInputBus.numChannels = mInChannels;
  mInputBus.silenceFlags = mInputSilence;
  mOutputBus = AudioBusBuffers();
  mOutputBus.numChannels = mOutChannels;
  mOutputBus.silenceFlags = mOutputSilenceIn;
  if (mSampleSize == kSample64) {
    // Nulling the pointers keeps the bus and its channel count, whereas omitting a bus below
    // clears both the bus count and the bus pointer.
    mInputBus.channelBuffers64 = mNullInputs ? nullptr : mInPtr64.data();
    mOutputBus.channelBuffers64 = mNullOutputs ? nullptr : mOutPtr64.data();
  } else {
    mInputBus.channelBuffers32 = mNullInputs ? nullptr : mInPtr32.data();
    mOutputBus.channelBuffers32 = mNullOutputs ? nullptr : mOutPtr32.data();
  }

  mData = ProcessData();
  mData.processMode = mProcessMode;
  mData.symbolicSampleSize = mSampleSize;
  mData.numSamples = mNumSamples;
  mData.numInputs = mOmitInput ? 0 : 1;
  mData.numOutputs = mOmitOutput ? 0 : 1;
  mData.inputs = mOmitInput ? nullptr : &mInputBus;
  mData.outputs = mOmitOutput ? nullptr : &mOutputBus;
  // The change lists and the context are borrowed, so the caller must keep them alive through the
  // process call.
  mData.inputParameterChanges = mInChanges;
  mData.outputParameterChanges = mOutChanges;
  mData.processContext = mContext;
  return mData;
}

}  // namespace vst3host
