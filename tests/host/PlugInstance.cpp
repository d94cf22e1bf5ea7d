/*
 * Drives one plug-in object through its life as a host does. create finds the class and collects
 * the three interfaces, start goes from initialize to processing, and process and the state calls
 * are passed straight on. Three flags record how far the object has come; terminate and the
 * destructor read them to undo just those steps, in reverse order. All other methods use the
 * interface pointers unchecked, which holds because create returns an instance only when all three
 * are present.
 */
#include "PlugInstance.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vst3host {

// Copies the id of the first class in the audio effect category to cid. Entries whose info cannot
// be read are skipped, and cid stays untouched when the answer is false.
bool findAudioModuleClass(IPluginFactory* factory, TUID cid) {
  if (factory == nullptr) return false;
  const int32 count = factory->countClasses();
  for (int32 i = 0; i < count; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk) continue;
    if (std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) != 0) continue;
    std::memcpy(cid, info.cid, sizeof(TUID));
    return true;
  }
  return false;
}

std::unique_ptr<PlugInstance> PlugInstance::create(IPluginFactory* factory, std::string& error) {
  TUID cid{};
  if (!findAudioModuleClass(factory, cid)) {
    error = "the factory offers no audio module class";
    return nullptr;
  }
  void* object = nullptr;
  const tresult result = factory->createInstance(cid, IComponent::iid, &object);
  if (result != kResultOk || object == nullptr) {
    error = "createInstance failed";
    return nullptr;
  }
  std::unique_ptr<PlugInstance> plug(new PlugInstance);
  // Takes over the reference that createInstance returned, so every failure return below releases
  // the object. No flag is set yet, so the destructor then skips terminate.
  plug->mComponent = owned(static_cast<IComponent*>(object));
  plug->mProcessor = queryInterface<IAudioProcessor>(plug->mComponent.get());
  plug->mController = queryInterface<IEditController>(plug->mComponent.get());
  if (!plug->mProcessor || !plug->mController) {
    error = "the component offers no IAudioProcessor or IEditController";
    return nullptr;
  }
  return plug;
}

PlugInstance::~PlugInstance() {
  // Processing stops before deactivation, and deactivation comes before terminate: the reverse of
  // start. Each step runs only if its flag says that it is still due.
  if (mProcessing && mProcessor) mProcessor->setProcessing(false);
  if (mActive && mComponent) mComponent->setActive(false);
  if (mInitialized && mComponent) mComponent->terminate();
  // The same object behind all three: the last release deletes it.
  mController = nullptr;
  mProcessor = nullptr;
  mComponent = nullptr;
}

tresult PlugInstance::initialize(FUnknown* context) {
  const tresult result = mComponent->initialize(context);
  // Set only on success, so the destructor does not call terminate on a component that refused to
  // initialize.
  if (result == kResultOk) mInitialized = true;
  return result;
}

tresult PlugInstance::terminate() {
  if (mProcessing) setProcessing(false);
  if (mActive) setActive(false);
  const tresult result = mComponent->terminate();
  // Cleared whatever the component answered, so the destructor does not terminate it a second
  // time.
  mInitialized = false;
  return result;
}

tresult PlugInstance::setComponentHandler(IComponentHandler* handler) {
  return mController->setComponentHandler(handler);
}

// The short form for one input bus and one output bus.
tresult PlugInstance::setBusArrangements(SpeakerArrangement in, SpeakerArrangement out) {
  return mProcessor->setBusArrangements(&in, 1, &out, 1);
}

tresult PlugInstance::setBusArrangements(std::vector<SpeakerArrangement> in,
                                         std::vector<SpeakerArrangement> out) {
  // An empty side is passed as a null pointer with a count of 0, which describes a plug-in without
  // inputs or without outputs.
  return mProcessor->setBusArrangements(
      in.empty() ? nullptr : in.data(), static_cast<int32>(in.size()),
      out.empty() ? nullptr : out.data(), static_cast<int32>(out.size()));
}

tresult PlugInstance::setupProcessing(const ProcessSetupSpec& spec) {
  ProcessSetup setup{};
  setup.processMode = spec.processMode;
  setup.symbolicSampleSize = spec.sampleSize;
  setup.maxSamplesPerBlock = spec.maxBlock;
  setup.sampleRate = spec.sampleRate;
  return mProcessor->setupProcessing(setup);
}

tresult PlugInstance::setActive(bool state) {
  const tresult result = mComponent->setActive(state);
  // A refused change keeps the former flag, so the destructor still deactivates a component that
  // failed to switch off.
  if (result == kResultOk || result == kResultTrue) mActive = state;
  return result;
}

tresult PlugInstance::setProcessing(bool state) {
  const tresult result = mProcessor->setProcessing(state);
  // The SDK allows kNotImplemented here; the host goes on either way.
  mProcessing = state;
  return result;
}

// Runs the steps in the order the SDK expects: arrangements, buses and setup have to be settled
// while the component is still inactive. The first failure ends it and returns that result; what
// was done until then stays done and is undone later through the flags.
tresult PlugInstance::start(FUnknown* context, IComponentHandler* handler,
                            const ProcessSetupSpec& spec) {
  tresult result = initialize(context);
  if (result != kResultOk) return result;
  // A null handler skips this step, for tests that run without one.
  if (handler != nullptr && (result = setComponentHandler(handler)) != kResultOk) return result;
  if ((result = setBusArrangements(spec.arrangement, spec.arrangement)) != kResultOk) return result;
  if ((result = activateDefaultBuses()) != kResultOk) return result;
  if ((result = setupProcessing(spec)) != kResultOk) return result;
  if ((result = setActive(true)) != kResultOk) return result;
  result = setProcessing(true);
  return result == kResultTrue ? kResultOk : result;
}

tresult PlugInstance::activateDefaultBuses() {
  for (BusDirection dir : {kInput, kOutput}) {
    const int32 count = mComponent->getBusCount(kAudio, dir);
    for (int32 i = 0; i < count; ++i) {
      BusInfo info{};
      if (mComponent->getBusInfo(kAudio, dir, i, info) != kResultOk) continue;
      // Buses that are not active by default are left as they are; a test that wants a side chain
      // has to activate it itself.
      if ((info.flags & BusInfo::kDefaultActive) == 0) continue;
      // A bus without readable info is passed over, but a refused activation ends the whole start.
      const tresult result = mComponent->activateBus(kAudio, dir, i, true);
      if (result != kResultOk) return result;
    }
  }
  return kResultOk;
}

tresult PlugInstance::process(AudioBlock& block) { return mProcessor->process(block.data()); }

tresult PlugInstance::getState(MemoryStream& stream) { return mComponent->getState(&stream); }

std::vector<std::uint8_t> PlugInstance::getState() {
  MemoryStream stream;
  // A failure gives an empty vector, the same as a component that wrote nothing; use the stream
  // overload to tell them apart.
  if (getState(stream) != kResultOk) return {};
  return stream.bytes();
}

tresult PlugInstance::setState(MemoryStream& stream) { return mComponent->setState(&stream); }

tresult PlugInstance::setState(const std::vector<std::uint8_t>& bytes) {
  // The new stream stands at position 0 with its own copy of the bytes, and it lives only until
  // this call returns.
  MemoryStream stream(bytes);
  return setState(stream);
}

SpeakerArrangement PlugInstance::arrangement(BusDirection dir) {
  SpeakerArrangement arr = 0;
  // All bits set marks the failure, because 0 is itself a valid arrangement, the empty one.
  if (mProcessor->getBusArrangement(dir, 0, arr) != kResultOk) return ~SpeakerArrangement(0);
  return arr;
}

}  // namespace vst3host
