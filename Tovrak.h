#pragma once
// Tovrak: a noise gate on the high band, steered by the mid level.
#include "dsp/Gate.h"
#include "dsp/ParamIndex.h"
#include "vst3/IPlugVST3.h"

class Tovrak final : public iplug::IPlugVST3
{
public:
  explicit Tovrak(const iplug::InstanceInfo& info);
  ~Tovrak() override;

  // main or audio thread
  void OnParamChange(int paramIdx) override;
  // thread of the host's state call
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  // audio thread
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // main thread, between blocks
  void OnReset() override;
  // main thread: only rates at which the filters stay stable
  bool SupportsSampleRate(double sampleRate) const noexcept override;

  // The processing state: derived settings, detector, filters, DC blockers.
  const gateProcessor& GetGate() const { return mGate; }

private:
  gateProcessor mGate;
};
