#pragma once
// The host's view of one plug-in parameter: texts, ranges and conversions all come
// from the framework's IParam, so the generic host view and the editor agree.
#include "core/IParam.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace iplug
{

class IPlugVST3Parameter : public Steinberg::Vst::Parameter
{
public:
  IPlugVST3Parameter(IParam* param, Steinberg::Vst::ParamID tag, Steinberg::Vst::UnitID unitID);

  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  OBJ_METHODS(IPlugVST3Parameter, Parameter)

private:
  IParam* mIPlugParam;
};

} // namespace iplug
