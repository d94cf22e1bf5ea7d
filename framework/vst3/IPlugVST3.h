#pragma once
// The VST3 plug-in base: one object that is the framework's plug-in, its audio
// processor and the host's component and edit controller, with one reference count.
// See IPlugVST3_ProcessorBase.h for which thread calls what.
#include <vector>

#include "IPlugVST3_ControllerBase.h"
#include "IPlugVST3_ProcessorBase.h"
#include "core/IPlugAPIBase.h"
#include "vstsinglecomponenteffect.h"

namespace iplug
{

class IPlugVST3View;

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugVST3ProcessorBase,
                  public IPlugVST3ControllerBase,
                  public Steinberg::Vst::SingleComponentEffect
{
public:
  using tresult = Steinberg::tresult;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // IPluginBase (main thread). A second initialize through the controller of an
  // object that is already initialised succeeds without building anything again.
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs,
                                        Steinberg::int32 numOuts) override;
  tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

  // IEditController
  tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
  tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
  // The SDK's lists answer an index out of range with an exception, which must not
  // reach the host.
  tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
  tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  // The edit controller keeps no state of its own: the component's holds everything.
  tresult getEditorState(Steinberg::IBStream* state);
  tresult setEditorState(Steinberg::IBStream* state);

  // IPlugAPIBase: edits made in the editor, for the host (main thread)
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;

  // main thread: the editor's size changed; the open view asks the host's frame.
  void EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override;
  // main thread: the host's context menu for the parameter, at the pointer in the view.
  bool PopupHostContextMenuForParam(int paramIdx, int x, int y) override;
  // main thread: a view of this instance goes. Views are told when the instance goes.
  void ForgetView(IPlugVST3View* view);

  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return SingleComponentEffect::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return SingleComponentEffect::release(); }

private:
  // IComponent::setState and IEditController::setState share one signature, so one
  // object cannot tell them apart; the host is handed this small forwarder as the
  // edit controller instead, whose state calls reach get/setEditorState.
  class ControllerInterface : public Steinberg::Vst::IEditController
  {
  public:
    explicit ControllerInterface(IPlugVST3& owner) : mOwner(owner) {}
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;
    tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized,
                                             Steinberg::Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                             Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
    tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  private:
    IPlugVST3& mOwner;
  };

  // audio thread: whether the host has switched on the main bus of a direction
  bool MainBusActive(Steinberg::Vst::BusDirection dir);

  ControllerInterface mControllerInterface{*this};
  std::vector<IPlugVST3View*> mViews;
  bool mInitialized = false;
};

} // namespace iplug
