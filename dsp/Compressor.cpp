#include "dsp/Compressor.h"

#include <cmath>
#include <limits>

double timeCoefficient(double ms, double sampleRate) noexcept
{
  // Products in this order; 0 ms makes the exponent infinite and the coefficient 0.
  return std::pow(0.01, 1.0 / ((sampleRate * ms) * 0.001));
}

int32_t truncateToInt32(double v) noexcept
{
  if (v != v)
    return 0;
  if (v <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

void envFollower::init(double attackMs, double releaseMs, double holdMs, double rate) noexcept
{
  sampleRate = rate;
  attackCoef = timeCoefficient(attackMs, rate);
  releaseCoef = timeCoefficient(releaseMs, rate);
  holdSamples = truncateToInt32(holdMs / 1000.0 * rate);
  envelope = 0.0;
  holdCounter = 0;
}

double envFollower::process(double x) noexcept
{
  const double a = std::fabs(x);
  // A NaN on either side is no rise.
  if (a > envelope)
  {
    envelope = (envelope - a) * attackCoef + a;
    holdCounter = 0;
  }
  else if (holdCounter < holdSamples)
  {
    ++holdCounter;
  }
  else
  {
    // The counter stays where it is: only the next rise clears it.
    envelope = (envelope - a) * releaseCoef + a;
  }
  return envelope;
}

compressor::compressor() noexcept
{
  updateKnee(); // threshold 0: kneeWidth becomes -0.0, no knee
}

void compressor::updateKnee() noexcept
{
  kneeWidth = (-threshold) * kneeFactor;
  kneeLower = threshold - kneeWidth * 0.5;
  kneeUpper = kneeWidth * 0.5 + threshold;
}

double compressor::computeGainDb(double levelDb) noexcept
{
  if (kneeWidth > 0.0 && levelDb > kneeLower && levelDb < kneeUpper)
  {
    // Knee slope of this step only; `slope` keeps its value.
    const double k = ((levelDb - kneeLower) / kneeWidth * 0.5) * slope;
    gainDb = (kneeLower - levelDb) * k;
  }
  else
  {
    const double p = (threshold - levelDb) * slope;
    gainDb = p < 0.0 ? p : 0.0; // NaN gives 0 dB
  }
  return gainDb;
}

double compressor::process(double x) noexcept
{
  envFollower::process(x);
  const double levelDb = std::log(std::fabs(envelope)) * kLnToDb;
  computeGainDb(levelDb);
  return x * std::exp(gainDb * kDbToLn);
}
