#pragma once
// The block processing read literally, one statement per step and no caching: the
// reference that the fast gateProcessor::processBlock must match bit for bit (every
// output sample, every input write-back, every state value). The hooks paramChange
// and reset are the gateProcessor's own; only the block processing is restated.
#include <cmath>

#include "dsp/Gate.h"

class literalGate : public gateProcessor
{
public:
  void processBlock(double** inputs, double** outputs, int nFrames, double sampleRate) noexcept
  {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (!inputs || !outputs)
      return;
    double* const inL = inputs[0];
    double* const inR = inputs[1];
    double* const outL = outputs[0];
    double* const outR = outputs[1];

    // Block set-up: each filter reads the cutoff for itself.
    for (svfFilter* f : {&mFilterL, &mFilterR})
    {
      const double g = std::tan((mCutoffHz.load(relaxed) / sampleRate) * 3.141592653589793);
      f->coefA1 = 1.0 / ((g + 2.0) * g + 1.0);
      f->coefA2 = f->coefA1 * g;
      f->coefA3 = f->coefA2 * g;
      f->mixM0 = 1.0;
      f->mixM1 = -2.0;
      f->mixM2 = -1.0;
    }
    if (nFrames <= 0 || !inL || !inR || !outL || !outR)
      return;

    // Non-finite state left by the previous block is cleared.
    for (svfFilter* f : {&mFilterL, &mFilterR})
      if (!std::isfinite(f->ic1eq) || !std::isfinite(f->ic2eq))
        f->ic1eq = f->ic2eq = 0.0;
    if (!std::isfinite(mDcPrevOutL) || !std::isfinite(mDcPrevInL))
      mDcPrevOutL = mDcPrevInL = 0.0;
    if (!std::isfinite(mDcPrevOutR) || !std::isfinite(mDcPrevInR))
      mDcPrevOutR = mDcPrevInR = 0.0;
    compressor& c = mCompressor;
    if (!std::isfinite(c.envelope))
      c.envelope = 0.0;

    const int32_t bypass = mBypassSwitch.load(relaxed);

    for (int i = 0; i < nFrames; ++i)
    {
      // 1. offset
      const double o = mAlternatingOffset;
      mAlternatingOffset = -o;
      inL[i] = inL[i] - o;
      const double xL = inL[i];
      inR[i] = inR[i] - o;
      const double xR = inR[i];
      // 2. detector input
      const double d = std::fabs((xR + xL) * 0.5);
      // 3. envelope step
      if (d > c.envelope)
      {
        c.envelope = (c.envelope - d) * c.attackCoef + d;
        c.holdCounter = 0;
      }
      else if (c.holdCounter < c.holdSamples)
      {
        c.holdCounter += 1;
      }
      else
      {
        c.envelope = (c.envelope - d) * c.releaseCoef + d;
      }
      // 4. level
      const double L = std::log(std::fabs(c.envelope)) * 8.685889638065037;
      // 5. gain
      const double q = (1.0 - 1.0 / c.ratio) * (c.threshold - L);
      c.gainDb = q < 0.0 ? q : 0.0;
      // 6. settings update
      c.attackCoef = std::pow(0.01, 1.0 / (c.sampleRate * 0.001));
      c.releaseCoef = std::pow(0.01, 1.0 / ((mReleaseMs.load(relaxed) * c.sampleRate) * 0.001));
      c.holdSamples = truncateToInt32(c.sampleRate * 0.01);
      c.ratio = 20.0;
      c.slope = 0.95;
      c.threshold = -mThresholdDepth.load(relaxed);
      c.kneeFactor = 0.0;
      c.kneeWidth = (-c.threshold) * c.kneeFactor;
      c.kneeLower = c.threshold - c.kneeWidth * 0.5;
      c.kneeUpper = c.kneeWidth * 0.5 + c.threshold;
      // 7. linear gain
      const double G = std::exp(c.gainDb * 0.1151292546497);
      const double mix = mMixAmount.load(relaxed);
      // 8., 9. filter steps
      double p[2];
      const double x[2] = {xL, xR};
      svfFilter* const filters[2] = {&mFilterL, &mFilterR};
      for (int ch = 0; ch < 2; ++ch)
      {
        svfFilter& f = *filters[ch];
        const double outV3 = x[ch] - f.ic2eq;
        const double outV1 = f.coefA1 * f.ic1eq + f.coefA2 * outV3;
        const double outV2 = f.coefA3 * outV3 + (f.coefA2 * f.ic1eq + f.ic2eq);
        f.ic1eq = 2.0 * outV1 - f.ic1eq;
        f.ic2eq = 2.0 * outV2 - f.ic2eq;
        const double hp = f.mixM2 * outV2 + (f.mixM0 * x[ch] + f.mixM1 * outV1);
        p[ch] = x[ch] * (1.0 - mix) + (x[ch] - hp * G) * mix;
      }
      // 10. output choice
      const double sL = bypass != 0 ? p[0] - mAlternatingOffset : xL;
      const double sR = bypass != 0 ? p[1] - mAlternatingOffset : xR;
      // 11. DC blockers
      const double yL = (mDcPrevOutL * 0.999 + sL) - mDcPrevInL;
      mDcPrevInL = sL;
      mDcPrevOutL = yL;
      const double yR = (mDcPrevOutR * 0.999 + sR) - mDcPrevInR;
      mDcPrevInR = sR;
      mDcPrevOutR = yR;
      outL[i] = yL;
      outR[i] = yR;
    }
  }
};
