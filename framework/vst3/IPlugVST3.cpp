/*
 * Presents the plug-in core to a VST3 host as a single object that is processor and controller at
 * once. Host calls pass into the shared processor and controller bases, and parameter changes are
 * copied between the host-side Parameter objects and the core's own IParam objects in both
 * directions. Open editors are listed in mViews, so that resize and context menu requests from the
 * core can reach them. A nested forwarder answers for IEditController, because the component and
 * the controller both have getState and setState but mean different data by them.
 */
#include "IPlugVST3.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <new>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "IPlugVST3View.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{
namespace
{

// Everything past the 52-byte chunk and its flag is ignored; reading stops well
// before sizes could overflow.
constexpr int kMaxStateBytes = 1 << 20;
constexpr int32 kStateReadBlock = 128;

// Any count other than 1 or 2 gives kEmpty, which setBusArrangements relies on to refuse wider
// layouts.
SpeakerArrangement ArrangementFor(int nChannels)
{
  return nChannels == 1 ? SpeakerArr::kMono : nChannels == 2 ? SpeakerArr::kStereo : SpeakerArr::kEmpty;
}

std::string HostName(FUnknown* context)
{
  FUnknownPtr<IHostApplication> app(context);
  String128 name = {};
  if (!app || app->getName(name) != kResultOk)
    return std::string();
  // Forces an end within the 128 units, since the loop below stops only at a zero.
  name[127] = 0;
  std::string result;
  for (int i = 0; name[i]; ++i)
    result.push_back(name[i] < 128 ? static_cast<char>(name[i]) : '?');
  return result;
}

// Nothing may throw across the host boundary: an allocation failure becomes a result code.
template <class Body>
tresult Guarded(Body body) noexcept
{
  try
  {
    return body();
  }
  catch (const std::bad_alloc&)
  {
    return kOutOfMemory;
  }
  catch (...)
  {
    return kInternalError;
  }
}

} // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& /*info*/, const Config& config)
  : IPlugAPIBase(config.nParams, config)
  , IPlugVST3ProcessorBase(config, *this)
{
}

// The loop runs over a copy of the list, because a view that calls ForgetView while it closes
// erases itself from mViews and would invalidate the iterators.
IPlugVST3::~IPlugVST3()
{
  // An editor still open closes while the whole base is intact.
  for (IPlugVST3View* view : std::vector<IPlugVST3View*>(mViews))
    view->OwnerGone();
  mViews.clear();
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  return Guarded([&]() -> tresult {
    // A repeated call must not add the buses and parameters a second time; terminate clears the
    // flag again.
    if (mInitialized)
      return kResultFalse;
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
      return result;

    // The buses start at the widest layout the configuration allows, and a direction without
    // channels gets no bus at all. setBusArrangements can change the layout later.
    const int nIn = MaxNChannels(true);
    const int nOut = MaxNChannels(false);
    if (nIn > 0)
      addAudioInput(STR16("Audio Input"), ArrangementFor(nIn));
    if (nOut > 0)
      addAudioOutput(STR16("Audio Output"), ArrangementFor(nOut));

    IPlugVST3ControllerBase::Initialize(*this, parameters, IsInstrument());
    SetHostName(HostName(context).c_str());
    mInitialized = true;
    OnParamReset(kReset);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  mInitialized = false;
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API IPlugVST3::setActive(TBool /*state*/)
{
  return kResultOk;
}

// Every check comes before the first change, so a refused request leaves both buses as they were.
tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
    return kResultFalse;
  const int nIn = SpeakerArr::getChannelCount(inputs[0]);
  const int nOut = SpeakerArr::getChannelCount(outputs[0]);
  // LegalIO judges only the channel counts; the comparisons also pin the speaker layout. A 5.1
  // input has 6 channels, for which ArrangementFor gives kEmpty, so it is refused even if LegalIO
  // accepts 6.
  if (!LegalIO(nIn, nOut) || inputs[0] != ArrangementFor(nIn) || outputs[0] != ArrangementFor(nOut))
    return kResultFalse;

  BusList* inBuses = getBusList(kAudio, kInput);
  BusList* outBuses = getBusList(kAudio, kOutput);
  if (!inBuses || !outBuses || inBuses->empty() || outBuses->empty())
    return kResultFalse;
  // The cast holds because lists asked for with kAudio contain audio buses.
  static_cast<AudioBus*>(inBuses->at(0).get())->setArrangement(inputs[0]);
  static_cast<AudioBus*>(outBuses->at(0).get())->setArrangement(outputs[0]);
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return CanProcessSampleSize(symbolicSampleSize) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(GetLatency());
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  return kNoTail;
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  const tresult result = SetupProcessing(setup);
  // Only a setup that the processor accepted is kept, so a refused one does not replace the last
  // good one.
  if (result == kResultOk)
    processSetup = setup;
  return result;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
  return SetProcessing(state);
}

// A missing bus counts as inactive, so a plug-in without inputs passes false for that side.
bool IPlugVST3::MainBusActive(BusDirection dir)
{
  BusList* buses = getBusList(kAudio, dir);
  return buses && !buses->empty() && buses->at(0)->isActive();
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data)
{
  // Parameter changes go first so that they already apply to the audio of this block. Bus activity
  // is asked afresh for each block, as the host may switch buses between them.
  ProcessParameterChanges(data);
  ProcessAudio(data, MainBusActive(kInput), MainBusActive(kOutput));
  return kResultOk;
}

// Writes the core's chunk and directly after it the bypass flag as an int32. setState depends on
// this order: with a 52-byte chunk the flag takes bytes 52 to 55.
tresult PLUGIN_API IPlugVST3::getState(IBStream* state)
{
  return Guarded([&]() -> tresult {
    if (!state)
      return kInvalidArgument;
    IByteChunk chunk;
    if (!SerializeState(chunk))
      return kResultFalse;
    state->write(chunk.GetData(), chunk.Size(), nullptr);
    int32 bypassed = GetBypassed() ? 1 : 0;
    state->write(&bypassed, sizeof(bypassed), nullptr);
    return kResultOk;
  });
}

// The stream's length is not known beforehand, so everything is read into the chunk first, the
// flag's bytes included. UnserializeState then tells where the core's data ended, and the flag is
// read again from there. For 56 bytes the first read delivers all of them, the second delivers
// none and ends the loop, and the flag is fetched from position 52.
tresult PLUGIN_API IPlugVST3::setState(IBStream* state)
{
  return Guarded([&]() -> tresult {
    if (!state)
      return kInvalidArgument;

    IByteChunk chunk;
    uint8 buffer[kStateReadBlock];
    // The size is tested before each read, so short reads can carry the chunk past the limit by at
    // most 127 bytes.
    while (chunk.Size() < kMaxStateBytes)
    {
      int32 numRead = 0;
      const tresult result = state->read(buffer, kStateReadBlock, &numRead);
      // A stream that claims more than it was asked for delivered at most the block.
      if (numRead > kStateReadBlock)
        numRead = kStateReadBlock;
      // For one host, a read that reports failure but still delivered bytes counts as good.
      if (result != kResultOk && !(HostIsWaveLab() && numRead > 0))
        break;
      // A successful read of nothing is the end of the stream; without this test the loop would
      // never finish.
      if (numRead <= 0)
        break;
      chunk.PutBytes(buffer, numRead);
    }

    const int pos = UnserializeState(chunk, 0);

    // Starting from 0 means not bypassed if the read succeeds without delivering anything.
    int32 bypassed = 0;
    state->seek(pos, IBStream::kIBSeekSet, nullptr);
    if (state->read(&bypassed, sizeof(bypassed), nullptr) != kResultOk)
      return kResultFalse;

    // The host-side parameters take over the restored values before OnRestoreState runs.
    UpdateParams(*this, parameters, static_cast<double>(bypassed));
    OnRestoreState();
    return kResultOk;
  });
}

// Reached through the controller's getState. It writes nothing, because getState above already
// stores the parameters and the bypass flag.
tresult IPlugVST3::getEditorState(IBStream* /*state*/)
{
  return kResultOk;
}

tresult IPlugVST3::setEditorState(IBStream* /*state*/)
{
  return kResultOk;
}

// Processor and controller are the same object, so setState has already updated the parameters
// that a separate controller would have to read from here.
tresult PLUGIN_API IPlugVST3::setComponentState(IBStream* /*state*/)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID tag, ParamValue value)
{
  // NaN and infinities stop here, before either copy of the parameter can take them.
  if (!std::isfinite(value))
    return kInvalidArgument;
  const tresult result = SingleComponentEffect::setParamNormalized(tag, value);
  if (result != kResultOk)
    return result;
  // The base has updated the host-side parameter; now the core's copy follows. Tags from
  // kBypassParamTag upwards do not belong to the core and end with the base call.
  if (IParam* param = GetParam(static_cast<int>(tag)); param && tag < kBypassParamTag)
  {
    param->SetNormalized(value);
    // The value is read back from the parameter, so the editor is told what the parameter actually
    // holds.
    SendParameterValueFromDelegate(static_cast<int>(tag), param->GetNormalized(), true);
  }
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  // Valid indices run from 0 to the count less one: with 5 parameters, 4 passes and 5 is refused
  // before the base sees it.
  if (paramIndex < 0 || paramIndex >= getParameterCount())
    return kInvalidArgument;
  return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  if (unitIndex < 0 || unitIndex >= getUnitCount())
    return kInvalidArgument;
  return SingleComponentEffect::getUnitInfo(unitIndex, info);
}

// Only the standard editor type is offered. mViews keeps a plain pointer that does not hold the
// view alive, so the entry has to be removed through ForgetView before the view is deleted.
IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  if (!HasUI() || !name || std::strcmp(name, ViewType::kEditor) != 0)
    return nullptr;
  try
  {
    auto* view = new IPlugVST3View(*this);
    mViews.push_back(view);
    return view;
  }
  catch (...)
  {
    return nullptr;
  }
}

// Calling this for a view that is not in the list changes nothing.
void IPlugVST3::ForgetView(IPlugVST3View* view)
{
  mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
}

void IPlugVST3::EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/, bool /*needsPlatformResize*/)
{
  // The view works out its pixel size from the graphics itself.
  for (IPlugVST3View* view : mViews)
    view->ResizeFromEditor();
}

bool IPlugVST3::PopupHostContextMenuForParam(int paramIdx, int x, int y)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return false;
  // The first view that manages to show a menu ends the search; with no editor open the answer is
  // false.
  for (IPlugVST3View* view : mViews)
    if (view->PopupContextMenu(static_cast<ParamID>(paramIdx), static_cast<float>(x), static_cast<float>(y)))
      return true;
  return false;
}

// Opens an edit gesture; the host expects performEdit calls for this parameter to lie between this
// and the matching endEdit.
void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  // Updated before the host is told, so a host that asks for the value during performEdit gets the
  // new one. Going to the Parameter object directly also avoids setParamNormalized, which would
  // send the value back to the editor it came from.
  if (Parameter* hostParam = getParameterObject(static_cast<ParamID>(paramIdx)))
    hostParam->setNormalized(normalizedValue);
  performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  endEdit(static_cast<ParamID>(paramIdx));
}

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // The controller interface has to be the forwarder, or the host's controller state calls would
  // land in the component's getState and setState. The reference is counted on the owner, where
  // the forwarder's release also goes.
  if (FUnknownPrivate::iidEqual(iid, IEditController::iid))
  {
    addRef();
    *obj = static_cast<IEditController*>(&mControllerInterface);
    return kResultOk;
  }
  return SingleComponentEffect::queryInterface(iid, obj);
}

// The forwarder shares the owner's identity and reference count.

tresult PLUGIN_API IPlugVST3::ControllerInterface::queryInterface(const TUID iid, void** obj)
{
  return mOwner.queryInterface(iid, obj);
}

uint32 PLUGIN_API IPlugVST3::ControllerInterface::addRef()
{
  return mOwner.addRef();
}

uint32 PLUGIN_API IPlugVST3::ControllerInterface::release()
{
  return mOwner.release();
}

// A repeat succeeds here, whereas the component's own initialize answers it with kResultFalse.
tresult PLUGIN_API IPlugVST3::ControllerInterface::initialize(FUnknown* context)
{
  // Hosts that treat the controller as a second object initialise it again.
  if (mOwner.mInitialized)
    return kResultOk;
  return mOwner.initialize(context);
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::terminate()
{
  return mOwner.terminate();
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::setComponentState(IBStream* state)
{
  return mOwner.setComponentState(state);
}

// Goes to the editor state and not to the owner's setState, so that controller data never
// overwrites the component's.
tresult PLUGIN_API IPlugVST3::ControllerInterface::setState(IBStream* state)
{
  return mOwner.setEditorState(state);
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::getState(IBStream* state)
{
  return mOwner.getEditorState(state);
}

int32 PLUGIN_API IPlugVST3::ControllerInterface::getParameterCount()
{
  return mOwner.getParameterCount();
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  return mOwner.getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                                                         String128 string)
{
  return mOwner.getParamStringByValue(tag, valueNormalized, string);
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::getParamValueByString(ParamID tag, TChar* string,
                                                                         ParamValue& valueNormalized)
{
  return mOwner.getParamValueByString(tag, string, valueNormalized);
}

ParamValue PLUGIN_API IPlugVST3::ControllerInterface::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
  return mOwner.normalizedParamToPlain(tag, valueNormalized);
}

ParamValue PLUGIN_API IPlugVST3::ControllerInterface::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
  return mOwner.plainParamToNormalized(tag, plainValue);
}

ParamValue PLUGIN_API IPlugVST3::ControllerInterface::getParamNormalized(ParamID tag)
{
  return mOwner.getParamNormalized(tag);
}

// Passing through the owner's override keeps the finite check and the update of core and editor
// for calls made on this interface.
tresult PLUGIN_API IPlugVST3::ControllerInterface::setParamNormalized(ParamID tag, ParamValue value)
{
  return mOwner.setParamNormalized(tag, value);
}

tresult PLUGIN_API IPlugVST3::ControllerInterface::setComponentHandler(IComponentHandler* handler)
{
  return mOwner.setComponentHandler(handler);
}

IPlugView* PLUGIN_API IPlugVST3::ControllerInterface::createView(FIDString name)
{
  return mOwner.createView(name);
}

} // namespace iplug
