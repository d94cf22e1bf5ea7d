/*
 * Answers the host's questions about one parameter. The constructor copies the fixed facts, such
 * as names, flags and default, once; texts and conversions ask the framework's parameter on every
 * call, so that object must outlive this one.
 */
#include "IPlugVST3_Parameter.h"

#include <cmath>
#include <string>

#include "pluginterfaces/base/ustring.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{
namespace
{

void ToUTF16(const char* text, String128 out)
{
  UString(out, 128).fromAscii(text);
}

std::string ToUTF8(const TChar* text)
{
  std::string result;
  // Stops after 128 units even without a terminator, and null gives an empty string. Each unit
  // beyond ASCII becomes one '?', so a surrogate pair gives two.
  for (int i = 0; text && i < 128 && text[i]; ++i)
    result.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
  return result;
}

} // namespace

// The step count is the range divided by the step, rounded: a range of 10 with a step of 0.5 gives
// 20 steps, which is 21 positions.
IPlugVST3Parameter::IPlugVST3Parameter(IParam* param, ParamID tag, UnitID unitID)
  : mIPlugParam(param)
{
  ToUTF16(param->GetName(), info.title);
  ToUTF16(param->GetName(), info.shortTitle);
  ToUTF16(param->GetLabel(), info.units);
  info.id = tag;
  info.unitId = unitID;
  // Only stepped parameters have steps for the host; the rest are continuous.
  if (param->GetStepped() && param->GetStep() > 0.0)
    info.stepCount = static_cast<int32>(std::lround(param->GetRange() / param->GetStep()));
  else
    info.stepCount = 0;
  info.defaultNormalizedValue = param->GetDefault(true);
  info.flags = param->GetCanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
  valueNormalized = info.defaultNormalizedValue;
  precision = param->GetDisplayPrecision();
}

void IPlugVST3Parameter::toString(ParamValue valueNormalized, String128 string) const
{
  // Takes the same route as toPlain, so the text shows the value that the host gets as plain.
  WDL_String display;
  mIPlugParam->GetDisplay(mIPlugParam->Constrain(mIPlugParam->FromNormalized(valueNormalized)), false, display);
  ToUTF16(display.Get(), string);
}

bool IPlugVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  double plain = 0.0;
  // Text that cannot be read leaves valueNormalized as it was.
  if (!mIPlugParam->StringToValue(ToUTF8(string).c_str(), plain))
    return false;
  valueNormalized = mIPlugParam->ToNormalized(mIPlugParam->Constrain(plain));
  return true;
}

ParamValue IPlugVST3Parameter::toPlain(ParamValue valueNormalized) const
{
  return mIPlugParam->Constrain(mIPlugParam->FromNormalized(valueNormalized));
}

ParamValue IPlugVST3Parameter::toNormalized(ParamValue plainValue) const
{
  return mIPlugParam->ToNormalized(plainValue);
}

} // namespace iplug
