/*
 * Sets up a parameter, maps its plain value to the host's 0..1 through its shape, and turns values
 * into text and back. Setup fills the range, step and flags before it stores the default, because
 * storing constrains the value with those fields. Normalised input goes through the shape first
 * and is limited afterwards.
 */
#include "IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug
{
namespace
{

void CopyText(char (&field)[IParam::kTextLength], const char* text)
{
  // strncpy adds no terminator when it cuts a text, so the cleared last byte ends it after 31
  // characters.
  std::memset(field, 0, sizeof(field));
  if (text)
    std::strncpy(field, text, sizeof(field) - 1);
}

// Decimals that the step asks for: none for whole steps.
int PrecisionOfStep(double step)
{
  int precision = 0;
  double scaled = std::fabs(step);
  // A step of 0.25 becomes 2.5, then 25, which gives 2 decimals. The cap of 10 ends the loop for
  // steps such as 1/3.
  while (precision < 10 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled))
  {
    scaled *= 10.0;
    ++precision;
  }
  return precision;
}

} // namespace

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.mMin + normalized * (param.mMax - param.mMin);
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  return (value - param.mMin) / (param.mMax - param.mMin);
}

IParam::IParam() : mShape(new ShapeLinear) {}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape,
                        EParamUnit unit, DisplayFunc displayFunc)
{
  // InitInt sets its own type before calling here, and that type must survive.
  if (mType == kTypeNone)
    mType = kTypeDouble;

  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mGroup, group);

  mMin = minVal;
  // A positive step keeps the range from being empty, so ValueToNormalized does not divide by
  // zero: 5..5 with step 1 becomes 5..6.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = defaultVal;
  mFlags = flags;
  mShape.reset(shape.Clone());
  mUnit = unit;
  mDisplayFunction = std::move(displayFunc);
  mDisplayPrecision = PrecisionOfStep(step);

  Set(defaultVal);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     int flags, const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeInt;

  InitDouble(name, static_cast<double>(defaultVal), static_cast<double>(minVal),
             static_cast<double>(maxVal), 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
             kUnitCustom, nullptr);
}

double IParam::ToNormalized(double value) const noexcept
{
  return std::clamp(mShape->ValueToNormalized(value, *this), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const noexcept
{
  return mShape->NormalizedToValue(normalized, *this);
}

double IParam::Constrain(double value) const noexcept
{
  // Rounding comes before the limit, so a value rounded past an end is pulled back. Multiples
  // count from zero, not from mMin.
  if (GetStepped() && mStep > 0.0)
    value = std::round(value / mStep) * mStep; // std::round takes halves away from zero
  // Written with comparisons so that a NaN passes unchanged; callers that take
  // outside data decide what a NaN means.
  if (value < mMin)
    value = mMin;
  else if (value > mMax)
    value = mMax;
  return value;
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display, bool /*withDisplayText*/) const
{
  if (normalized)
    value = FromNormalized(value);

  if (mDisplayFunction)
  {
    mDisplayFunction(value, display);
    return;
  }

  if (mDisplayPrecision == 0)
  {
    // Nearest whole number, halves away from zero; never "-0".
    double whole = std::round(value);
    // -0.4 rounds to -0.0, which equals 0.0 but would print its sign.
    if (whole == 0.0)
      whole = 0.0;
    display.SetFormatted(64, "%.0f", whole);
  }
  else
  {
    display.SetFormatted(64, "%.*f", mDisplayPrecision, value);
  }
}

void IParam::GetDisplayWithLabel(WDL_String& display, bool withDisplayText) const
{
  GetDisplay(display, withDisplayText);
  if (mLabel[0] != '\0')
  {
    display.Append(" ");
    display.Append(mLabel);
  }
}

bool IParam::StringToValue(const char* text, double& value) const
{
  if (!text)
    return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  // Without a leading finite number, value stays untouched; "12.5 ms" gives 12.5.
  if (end == text || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

} // namespace iplug
