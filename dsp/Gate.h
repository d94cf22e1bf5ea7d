#pragma once
// The gate's block processing and its two hooks, free of any host or framework:
// the plug-in class holds one gateProcessor and forwards OnParamChange, OnReset
// and ProcessBlock to it.
//
// Threads: processBlock runs on the audio thread; reset runs between blocks
// (processing set-up, end of processing), never during one; paramChange runs on
// any thread, also while a block runs. The five derived settings are therefore
// atomics, each written and read whole (relaxed: no ordering between settings).
#include <atomic>
#include <cstdint>

#include "dsp/Compressor.h"
#include "dsp/SvfFilter.h"

class gateProcessor
{
public:
  gateProcessor() noexcept = default;

  // any thread. Turns parameter `paramIdx`'s plain value into its derived setting.
  // An index outside 0..4 does nothing; a NaN value keeps the previous setting.
  void paramChange(int paramIdx, double v) noexcept;
  // between blocks. Restarts the detector for `sampleRate` (Hz). Filter and
  // DC-blocker states run on across resets, except non-finite ones, which are cleared.
  void reset(double sampleRate) noexcept;
  // Whether the filters stay stable at `sampleRate` (Hz) for every "Filter" value:
  // the top of the cutoff range, 1001 Hz, may reach half the rate but not pass it.
  static bool supportsSampleRate(double sampleRate) noexcept;
  // audio thread. Two input and two output channel pointers of at least nFrames
  // samples each; in-place buffers allowed. The inputs get the alternating offset
  // subtracted in place, those named in `inputsWritten` (bit 0 left, bit 1 right);
  // the others are only read. Both inputs of one buffer must both be written.
  // `sampleRate` (Hz) is the processor's, used by the filters.
  void processBlock(double** inputs, double** outputs, int nFrames, double sampleRate,
                    unsigned inputsWritten = 3) noexcept;

  // Derived settings (defaults of the parameters until the first paramChange pass).
  std::atomic<double> mThresholdDepth{100.0}; // threshold at -mThresholdDepth dB
  std::atomic<double> mReleaseMs{100.0};      // detector release, ms
  std::atomic<double> mCutoffHz{1.0};         // both filters' cutoff, Hz
  std::atomic<double> mMixAmount{1.0};        // weight of the processed signal, 0..1
  std::atomic<int32_t> mBypassSwitch{1};      // 1 engaged, 0 dry

  compressor mCompressor;
  svfFilter mFilterL;
  svfFilter mFilterR;
  // Subtracted from the inputs and added back to the output, sign flipping at every
  // sample, so that silence never becomes subnormal in the states.
  double mAlternatingOffset = 1e-15;
  // Output DC blockers: previous output y[n-1] and previous input x[n-1] per channel.
  double mDcPrevOutL = 0.0;
  double mDcPrevOutR = 0.0;
  double mDcPrevInL = 0.0;
  double mDcPrevInR = 0.0;

  static_assert(std::atomic<double>::is_always_lock_free, "settings must be lock-free");
  static_assert(std::atomic<int32_t>::is_always_lock_free, "settings must be lock-free");

private:
  // Why a run of frames stopped before the end of the block.
  enum class runStop
  {
    blockEnd,
    needsGain,   // this frame's gain differs from the run's: not processed
    newSettings, // a coefficient or the threshold's bound must be derived anew
    unityAgain,  // enough frames in a row at exactly 0 dB
    heldAgain,   // enough frames in a row with the gain of a held envelope
  };
  enum class runMode
  {
    unity,
    held,
    gain
  };
  struct runResult
  {
    int next;            // first frame not processed
    runStop why;
    bool releasePending; // the release coefficient of `releaseMs` is still to be derived
    double releaseMs;
  };

  // kWritten: which inputs take the shifted samples back (bit 0 left, bit 1 right), fixed
  // at compile time so that a read-only input costs nothing in the frame loops.
  template <bool kEngaged, unsigned kWritten>
  void runBlock(double* inL, double* inR, double* outL, double* outR, int nFrames) noexcept;
  // The settings in effect are fixed for a run of frames: the update of each frame
  // writes the same values again, and a "Gate" or "Hold" that would not ends the run.
  template <bool kEngaged, bool kUnity, unsigned kWritten>
  runResult runConstantGainFrames(double* inL, double* inR, double* outL, double* outR, int begin, int end) noexcept;
  template <bool kEngaged, unsigned kWritten>
  runResult runGainFrames(double* inL, double* inR, double* outL, double* outR, int begin, int end, int chunk,
                          bool mayLeave) noexcept;
  void finishRun(int committed, uint64_t lastDepth) noexcept;
  void setupFilters(double sampleRate) noexcept;
  void refreshDetectorCoefficients() noexcept;
  double releaseCoefficientFor(double releaseMs) noexcept;
  void refreshGainBound(double thresholdDb, double ratio) noexcept;
  void clearNonFiniteState() noexcept;

  // Results the block processing derives again and again from the same inputs, kept
  // with the exact input bits they came from (audio thread only). Each is exactly
  // what the expression would give anew, so the output stays the same to the bit.
  uint64_t mTanKeyCutoff = 0, mTanKeyRate = 0; // filter coefficients for a cutoff and rate
  bool mTanValid = false;
  double mTanA1 = 0.0, mTanA2 = 0.0, mTanA3 = 0.0;
  uint64_t mDetectorKeyRate = 0;               // 1 ms attack and 10 ms hold for a rate
  bool mDetectorValid = false;
  double mAttack1Ms = 0.0;
  int32_t mHold10Ms = 0;
  uint64_t mReleaseKeyMs = 0;                  // release for a time at that rate
  bool mReleaseValid = false;
  double mReleaseCached = 0.0;
  // For a threshold and ratio: envelopes of magnitude up to mUnityBound provably give
  // a level at or below the threshold, so a gain of exactly 0 dB and exactly 1.
  uint64_t mBoundKeyThreshold = 0, mBoundKeyRatio = 0;
  bool mBoundValid = false;
  double mBoundFactor = 0.0; // 1 - 1/ratio
  double mUnityBound = -1.0;
  // The kind of run the last block ended with, where the next one starts.
  runMode mRunMode = runMode::unity;
  // The last gain computed with the maths library, for an envelope that holds still.
  uint64_t mMemoEnvelope = 0;
  bool mMemoValid = false;
  double mMemoGainDb = 0.0, mMemoGain = 1.0;
};
