#pragma once
// One instance of a single-component effect, driven the way a host drives it: created from
// the factory, its IAudioProcessor and IEditController queried from the same object, brought
// up through initialize, bus arrangement, processing set-up, activation and processing, and
// taken down in reverse order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioBlock.h"
#include "MemoryStream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace vst3host {

struct ProcessSetupSpec {
  double sampleRate = 48000.0;
  Steinberg::int32 maxBlock = 512;
  Steinberg::int32 sampleSize = Steinberg::Vst::kSample64;
  Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
  Steinberg::Vst::SpeakerArrangement arrangement = Steinberg::Vst::SpeakerArr::kStereo;
};

class PlugInstance {
 public:
  // Creates the first class of the factory whose category is "Audio Module Class", asking
  // for IComponent. Returns null and fills error on failure. Nothing is initialised yet.
  static std::unique_ptr<PlugInstance> create(Steinberg::IPluginFactory* factory,
                                              std::string& error);

  // setProcessing(false), setActive(false), terminate as far as they are in force, then
  // releases the controller, the processor and the component.
  ~PlugInstance();

  PlugInstance(const PlugInstance&) = delete;
  PlugInstance& operator=(const PlugInstance&) = delete;

  Steinberg::Vst::IComponent* component() const { return mComponent.get(); }
  Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor.get(); }
  Steinberg::Vst::IEditController* controller() const { return mController.get(); }

  // Single steps; each keeps track of what the destructor must undo.
  Steinberg::tresult initialize(Steinberg::FUnknown* context);
  Steinberg::tresult terminate();
  Steinberg::tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler);
  Steinberg::tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement in,
                                        Steinberg::Vst::SpeakerArrangement out);
  Steinberg::tresult setBusArrangements(std::vector<Steinberg::Vst::SpeakerArrangement> in,
                                        std::vector<Steinberg::Vst::SpeakerArrangement> out);
  Steinberg::tresult setupProcessing(const ProcessSetupSpec& spec);
  Steinberg::tresult setActive(bool state);
  Steinberg::tresult setProcessing(bool state);

  // Activates every audio bus that the component flags as active by default, as hosts do
  // once the arrangement is settled (the SDK's buses start inactive).
  Steinberg::tresult activateDefaultBuses();

  // initialize, setComponentHandler (when given), setBusArrangements, activation of the
  // default buses, setupProcessing, setActive(true), setProcessing(true). Stops at the first step
  // that does not answer kResultOk (setProcessing may answer kResultTrue too) and returns that
  // answer.
  Steinberg::tresult start(Steinberg::FUnknown* context, Steinberg::Vst::IComponentHandler* handler,
                           const ProcessSetupSpec& spec = ProcessSetupSpec());

  Steinberg::tresult process(AudioBlock& block);

  // State through the component.
  Steinberg::tresult getState(MemoryStream& stream);
  std::vector<std::uint8_t> getState();  // empty when getState did not answer kResultOk
  Steinberg::tresult setState(MemoryStream& stream);
  Steinberg::tresult setState(const std::vector<std::uint8_t>& bytes);

  // Bus arrangement currently reported for the audio input or output bus 0.
  Steinberg::Vst::SpeakerArrangement arrangement(Steinberg::Vst::BusDirection dir);

  bool initialized() const { return mInitialized; }
  bool active() const { return mActive; }
  bool processing() const { return mProcessing; }

 private:
  PlugInstance() = default;

  Steinberg::IPtr<Steinberg::Vst::IComponent> mComponent;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> mProcessor;
  Steinberg::IPtr<Steinberg::Vst::IEditController> mController;
  bool mInitialized = false;
  bool mActive = false;
  bool mProcessing = false;
};

// The class identifier of the first audio-module class of a factory; false when none.
bool findAudioModuleClass(Steinberg::IPluginFactory* factory, Steinberg::TUID cid);

// An interface queried from an object, or null.
template <class I>
Steinberg::IPtr<I> queryInterface(Steinberg::FUnknown* object) {
  if (object == nullptr) return nullptr;
  void* out = nullptr;
  if (object->queryInterface(I::iid, &out) != Steinberg::kResultOk || out == nullptr)
    return nullptr;
  return Steinberg::owned(static_cast<I*>(out));
}

}  // namespace vst3host
