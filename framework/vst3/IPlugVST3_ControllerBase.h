#pragma once
// The edit-controller half: the host-visible parameter list and keeping it in line
// with the framework's parameters after a restore.
#include "core/IPlugAPIBase.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace iplug
{

class IPlugVST3ControllerBase
{
public:
  // main thread: the host-bypass parameter first (effects only), then one host
  // parameter per plug-in parameter, tagged with its index.
  void Initialize(IPlugAPIBase& plug, Steinberg::Vst::ParameterContainer& parameters, bool isInstrument);
  // thread of the host's state call: host parameters take the plug-in's values,
  // the host-bypass parameter the restored flag.
  void UpdateParams(IPlugAPIBase& plug, Steinberg::Vst::ParameterContainer& parameters, double bypassValue);
};

} // namespace iplug
