#pragma once
// A framework parameter: a plain value in its own unit, held as an atomic 64-bit
// double so that the audio thread (host automation), the main thread (editor) and
// a state restore on any thread never see a torn value. Hosts see it normalised.
#include <atomic>
#include <functional>
#include <memory>

#include "wdlstring.h"

namespace iplug
{

enum EParamSource
{
  kReset,
  kHost,
  kPresetRecall,
  kUI,
  kDelegate,
  kRecompile,
  kUnknown
};

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  // Only the custom unit is used; its code is what hosts that ask are told.
  enum EParamUnit
  {
    kUnitCustom = 21
  };

  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2
  };

  using DisplayFunc = std::function<void(double, WDL_String&)>;

  // Maps between the plain value and the host's 0..1.
  struct Shape
  {
    virtual ~Shape() = default;
    virtual Shape* Clone() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : Shape
  {
    Shape* Clone() const override { return new ShapeLinear(*this); }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  static constexpr int kTextLength = 32;

  IParam();

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = 0, const char* group = "");

  // any thread
  double Value() const noexcept { return mValue.load(std::memory_order_relaxed); }
  // Stores the value rounded to the step (stepped parameters) and limited to the range.
  void Set(double value) noexcept { mValue.store(Constrain(value), std::memory_order_relaxed); }
  void SetNormalized(double normalized) noexcept { Set(FromNormalized(normalized)); }
  double GetNormalized() const noexcept { return ToNormalized(Value()); }

  double ToNormalized(double value) const noexcept;
  double FromNormalized(double normalized) const noexcept;
  // Step rounding (halves away from zero) for stepped parameters, then the range limit.
  double Constrain(double value) const noexcept;

  void GetDisplay(WDL_String& display, bool withDisplayText = true) const
  {
    GetDisplay(Value(), false, display, withDisplayText);
  }
  void GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText = true) const;
  void GetDisplayWithLabel(WDL_String& display, bool withDisplayText = true) const;
  // Reads a plain value from a display text (the text's unit label may follow).
  bool StringToValue(const char* text, double& value) const;

  EParamType Type() const { return mType; }
  const char* GetName() const { return mName; }
  const char* GetLabel() const { return mLabel; }
  const char* GetGroup() const { return mGroup; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  EParamUnit Unit() const { return mUnit; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }

private:
  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  char mName[kTextLength] = {};
  char mLabel[kTextLength] = {};
  char mGroup[kTextLength] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
};

} // namespace iplug
