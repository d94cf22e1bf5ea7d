#pragma once
// Threads, for everything in framework/vst3:
// - main thread: factory, construction, initialize/terminate, the parameter list,
//   bus arrangements, setupProcessing, the editor and its timers;
// - audio thread: process (the block's parameter changes, then the audio), and
//   setProcessing, which hosts may call from either thread;
// - any thread the host likes: getState/setState.
// Parameter values are atomic doubles (iplug::IParam); the host-bypass flag is an
// atomic bool. Nothing here takes a lock or allocates on the audio thread.
#include <atomic>

#include "core/IPlugAPIBase.h"
#include "core/IPlugProcessor.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace iplug
{

// Tag of the framework's own host-bypass parameter; plug-in parameters use their index.
constexpr Steinberg::Vst::ParamID kBypassParamTag = 65536;

class IPlugVST3ProcessorBase : public IPlugProcessor
{
public:
  IPlugVST3ProcessorBase(const Config& config, IPlugAPIBase& plug);

  // main thread. Refuses sample sizes other than 32/64 bits, and a rate or block
  // size that no processing can use, before anything is stored; else stores them
  // and ends with OnReset.
  Steinberg::tresult SetupProcessing(const Steinberg::Vst::ProcessSetup& setup);
  // audio or main thread; switching off resets the processing state.
  Steinberg::tresult SetProcessing(Steinberg::TBool state);
  static bool CanProcessSampleSize(Steinberg::int32 symbolicSampleSize);

  // audio thread: of each changed parameter only the queue's last point counts. A
  // value beyond 0..1 (infinities included) is limited to it; a NaN is dropped.
  void ProcessParameterChanges(Steinberg::Vst::ProcessData& data) noexcept;
  // audio thread: bypass copy or the plug-in's processing, then the silence flags.
  void ProcessAudio(Steinberg::Vst::ProcessData& data, bool inputActive, bool outputActive) noexcept;

  bool GetBypassed() const noexcept { return mBypassed.load(std::memory_order_relaxed); }
  // thread of the host's state call: a restored flag, as if the host had sent it
  void SetBypassed(bool bypassed) noexcept { mBypassed.store(bypassed, std::memory_order_relaxed); }

private:
  IPlugAPIBase& mPlug;
  std::atomic<bool> mBypassed{false};
};

} // namespace iplug
