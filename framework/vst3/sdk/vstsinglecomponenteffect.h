#pragma once
// The VST3 component, audio processor and edit controller in one object, under the
// SDK's name. Every interface of the object counts references on its one FObject
// count, and the last release deletes it through the virtual destructor, so a subclass
// is always destroyed whole.
//
// Threads: buses, initialize, terminate and the IComponent calls come on the host's
// main thread; the IAudioProcessor calls other than process on the main thread while
// processing is off; process on the audio thread. The defaults here touch no shared
// state from process.
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg
{
namespace Vst
{

class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements
{
public:
  SingleComponentEffect();
  // Gives back the host objects still held, also when the host never called terminate.
  ~SingleComponentEffect() override;

  // Main thread, usually from initialize. Return the new bus, or null when there was
  // no room for it (nothing is added then).
  AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  tresult removeAudioBusses();

  // IPluginBase: IComponent's and IEditController's initialize and terminate are the
  // same calls here. terminate drops every bus and parameter.
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID classId) override;
  tresult PLUGIN_API setIoMode(IoMode mode) override;
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;
  // Also IEditController's state calls, which share the signatures.
  tresult PLUGIN_API setState(IBStream* state) override;
  tresult PLUGIN_API getState(IBStream* state) override;

  // IAudioProcessor. The default setBusArrangements takes any arrangement as long as
  // there is one per existing bus in each direction.
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override;
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override;

  // IProcessContextRequirements: main thread, asked between initialize and
  // setActive. The flags of the process-context fields the processing reads: none.
  uint32 PLUGIN_API getProcessContextRequirements() override;

  OBJ_METHODS(SingleComponentEffect, EditControllerEx1)
  tresult PLUGIN_API queryInterface(const TUID interfaceId, void** obj) override;
  REFCOUNT_METHODS(EditControllerEx1)

protected:
  // Null for a media type or direction that has no list.
  BusList* getBusList(MediaType type, BusDirection dir);

  // Zero until the host's setupProcessing.
  ProcessSetup processSetup{};

  BusList audioInputs;
  BusList audioOutputs;
  BusList eventInputs;
  BusList eventOutputs;

private:
  // Null when there is no such list or the index is out of its range.
  Bus* busAt(MediaType type, BusDirection dir, int32 index);
  AudioBus* addAudioBus(BusList& list, const TChar* name, SpeakerArrangement arr, BusType type, int32 flags);
};

} // namespace Vst
} // namespace Steinberg
