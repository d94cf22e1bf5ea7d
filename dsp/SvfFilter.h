#pragma once
// One channel's second-order state-variable filter (trapezoidal integration),
// used as a high-pass with damping 2 (Q 0.5).

struct svfFilter
{
  double coefA1 = 0.0; // 1 / ((g + 2) g + 1), g = tan(pi fc / fs)
  double coefA2 = 0.0; // coefA1 g
  double coefA3 = 0.0; // coefA2 g
  double mixM0 = 0.0;  // high-pass weights of input, band and low outputs
  double mixM1 = 0.0;
  double mixM2 = 0.0;
  double ic1eq = 0.0;  // integrator states
  double ic2eq = 0.0;
};
