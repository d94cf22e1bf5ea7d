#pragma once
// A minimal effect for the SDK tests: counts its constructions and destructions so a
// test can see when the one reference count deleted the whole object.
#include "vstsinglecomponenteffect.h"

namespace sdktest
{

class TestEffect : public Steinberg::Vst::SingleComponentEffect
{
public:
  TestEffect() { ++sConstructed; }
  ~TestEffect() override { ++sDestroyed; }

  using SingleComponentEffect::getBusList;
  using SingleComponentEffect::processSetup;
  Steinberg::Vst::ParameterContainer& parameterList() { return parameters; }

  static Steinberg::FUnknown* create(void* /*context*/)
  {
    return static_cast<Steinberg::Vst::IAudioProcessor*>(new TestEffect);
  }

  static void resetCounts() { sConstructed = sDestroyed = 0; }
  static int live() { return sConstructed - sDestroyed; }

  static inline int sConstructed = 0;
  static inline int sDestroyed = 0;
};

} // namespace sdktest
