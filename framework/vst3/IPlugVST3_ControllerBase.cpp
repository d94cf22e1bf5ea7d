/*
 * Builds the host's parameter list from the plug-in's parameters and later copies the current
 * values back into it. Initialize gives each plug-in parameter its index as tag and UpdateParams
 * looks it up by that tag, so both must keep to the same numbering.
 */
#include "IPlugVST3_ControllerBase.h"

#include "IPlugVST3_Parameter.h"
#include "IPlugVST3_ProcessorBase.h"
#include "pluginterfaces/base/ustring.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

void IPlugVST3ControllerBase::Initialize(IPlugAPIBase& plug, ParameterContainer& parameters, bool isInstrument)
{
  if (!isInstrument)
  {
    // The container takes over the reference that new creates, so nothing is released here.
    auto* bypass = new StringListParameter(STR16("Bypass"), kBypassParamTag, nullptr,
                                           ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass |
                                             ParameterInfo::kIsList,
                                           kRootUnitId);
    // The order sets the values: off is normalized 0.0, on is 1.0.
    bypass->appendString(STR16("off"));
    bypass->appendString(STR16("on"));
    parameters.addParameter(bypass);
  }

  for (int i = 0; i < plug.NParams(); ++i)
    parameters.addParameter(new IPlugVST3Parameter(plug.GetParam(i), static_cast<ParamID>(i), kRootUnitId));
}

void IPlugVST3ControllerBase::UpdateParams(IPlugAPIBase& plug, ParameterContainer& parameters, double bypassValue)
{
  for (int i = 0; i < plug.NParams(); ++i)
    if (Parameter* hostParam = parameters.getParameter(static_cast<ParamID>(i)))
      hostParam->setNormalized(plug.GetParam(i)->GetNormalized());
  // An instrument has no such parameter, so bypassValue is then ignored.
  if (Parameter* bypass = parameters.getParameter(kBypassParamTag))
    bypass->setNormalized(bypassValue);
}

} // namespace iplug
