/*
 * Supplies default behaviour for an effect whose processor and controller are one object, leaving
 * a subclass to add buses and override what it supports. Buses live in four lists, chosen by media
 * type and direction; the host's queries and activations reach them through one bounds-checked
 * lookup, while the add-functions append to the audio lists. Audio processing, state and routing
 * calls answer kNotImplemented until overridden. Buses can be added from initialize on, and
 * terminate empties the lists before the base class shuts down.
 */
#include "vstsinglecomponenteffect.h"

namespace Steinberg
{
namespace Vst
{

SingleComponentEffect::SingleComponentEffect()
  : audioInputs(kAudio, kInput)
  , audioOutputs(kAudio, kOutput)
  , eventInputs(kEvent, kInput)
  , eventOutputs(kEvent, kOutput)
{
}

SingleComponentEffect::~SingleComponentEffect()
{
  // terminate gives the component handler back; a host that releases the instance
  // without it must get its reference back too. The host context is held by a smart
  // pointer and goes with the object.
  EditController::setComponentHandler(nullptr);
}

// Both public add-functions end here and differ only in the list they pass. The new bus goes to
// the end, so its host index is the list's size before the call: the first input is 0, the second
// 1.
AudioBus* SingleComponentEffect::addAudioBus(BusList& list, const TChar* name, SpeakerArrangement arr, BusType type,
                                             int32 flags)
{
  // Called from the host's initialize: an allocation failure must not leave as an
  // exception.
  try
  {
    auto* bus = new AudioBus(name ? name : STR16(""), type, flags, arr);
    // The list takes over the creation reference; a failed push_back releases it.
    list.push_back(IPtr<Bus>(bus, false));
    // The pointer is borrowed: the list holds the reference, so the caller must not release it,
    // nor use it after removeAudioBusses or terminate unless it took a reference of its own.
    return bus;
  }
  catch (...)
  {
    return nullptr;
  }
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
  return addAudioBus(audioInputs, name, arr, type, flags);
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
  return addAudioBus(audioOutputs, name, arr, type, flags);
}

tresult SingleComponentEffect::removeAudioBusses()
{
  audioInputs.clear();
  audioOutputs.clear();
  return kResultOk;
}

// The returned pointer refers to a member, so changes made through it change the effect's own
// buses. Both directions are tested explicitly, so an unknown value gives null instead of falling
// into the output list.
BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
  if (type == kAudio)
    return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
  if (type == kEvent)
    return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
  return nullptr;
}

Bus* SingleComponentEffect::busAt(MediaType type, BusDirection dir, int32 index)
{
  BusList* list = getBusList(type, dir);
  // The sign test comes before the cast to an unsigned type. With two buses, indices 0 and 1 pass,
  // while -1 and 2 give null.
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
    return nullptr;
  return (*list)[static_cast<std::size_t>(index)].get();
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
  return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
  removeAudioBusses();
  eventInputs.clear();
  eventOutputs.clear();
  parameters.removeAll();
  return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID /*classId*/)
{
  // The controller is this object: there is no separate class to name.
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode /*mode*/)
{
  return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
  const BusList* list = getBusList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
  Bus* bus = busAt(type, dir, index);
  if (!bus)
    return kInvalidArgument;
  // The media type and direction are the ones asked for, written here; the bus itself then fills
  // in its own details.
  info.mediaType = type;
  info.direction = dir;
  return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  Bus* bus = busAt(type, dir, index);
  if (!bus)
    return kInvalidArgument;
  bus->setActive(state);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool /*state*/)
{
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState(IBStream* /*state*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState(IBStream* /*state*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts)
{
  // Negative counts are refused here, before the casts to size_t below. A null array is accepted
  // only with a count of 0, as from an effect without inputs.
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  // Both counts are checked before any bus is changed, so a refusal leaves all arrangements as
  // they were. With one input and one output bus, a request for 1 and 2 returns kResultFalse and
  // the input keeps its arrangement.
  if (static_cast<std::size_t>(numIns) != audioInputs.size() ||
      static_cast<std::size_t>(numOuts) != audioOutputs.size())
    return kResultFalse;
  // Only add-functions fill the audio lists, so every entry is an AudioBus.
  for (int32 i = 0; i < numIns; ++i)
    static_cast<AudioBus*>(audioInputs[static_cast<std::size_t>(i)].get())->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    static_cast<AudioBus*>(audioOutputs[static_cast<std::size_t>(i)].get())->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  Bus* bus = busAt(kAudio, dir, index);
  if (!bus)
    return kInvalidArgument;
  arr = static_cast<AudioBus*>(bus)->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  // Only 32-bit samples are accepted by default; a subclass that processes doubles has to override
  // this.
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples()
{
  return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
  // The setup is copied whole and unchecked, so subclasses can read it later from processSetup; a
  // subclass that overrides this must store it itself or call this version.
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool /*state*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData& /*data*/)
{
  return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples()
{
  return kNoTail;
}

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements()
{
  return 0;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID interfaceId, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!interfaceId)
    return kInvalidArgument;
  // Each interface is a separate base with its own address, so the cast must come before the
  // conversion to void*. IPluginBase is reached through IComponent because the controller side
  // inherits it too and a direct cast would be ambiguous.
  if (FUnknownPrivate::iidEqual(interfaceId, IComponent::iid))
    *obj = static_cast<IComponent*>(this);
  else if (FUnknownPrivate::iidEqual(interfaceId, IAudioProcessor::iid))
    *obj = static_cast<IAudioProcessor*>(this);
  else if (FUnknownPrivate::iidEqual(interfaceId, IProcessContextRequirements::iid))
    *obj = static_cast<IProcessContextRequirements*>(this);
  else if (FUnknownPrivate::iidEqual(interfaceId, IPluginBase::iid))
    *obj = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
  else
    return EditControllerEx1::queryInterface(interfaceId, obj);
  // Counts the reference handed out by the branches above. The base class call returns earlier and
  // does its own counting, so it must not pass through here.
  addRef();
  return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
