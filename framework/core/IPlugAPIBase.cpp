/*
 * Stores an editor edit before the host and plug-in hooks run, so both can read it.
 */
#include "IPlugAPIBase.h"

namespace iplug
{

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
}

} // namespace iplug
