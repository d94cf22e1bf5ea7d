#pragma once
// Level detector and gain computer of the gate. Levels and gains are in dB
// relative to a linear amplitude of 1.0, times in ms, coefficients per sample.
// The block processing steps the public fields itself; the operations here are
// the classes' own, self-contained use.
#include <cstdint>

// Per-sample coefficient with which an envelope covers 99 % of a step in `ms`
// milliseconds at `sampleRate` Hz; 0 ms gives 0.
double timeCoefficient(double ms, double sampleRate) noexcept;

// Truncation toward zero to 32 bits that stays defined for any double:
// out-of-range values saturate, NaN gives 0.
int32_t truncateToInt32(double v) noexcept;

// Natural log of the envelope to dB. The stored factor is one ulp above the
// double nearest to 20 / ln 10; the gain is fixed to that factor.
constexpr double kLnToDb = 8.685889638065037;
// dB to natural-log units, ln 10 / 20 to 13 significant digits (not the
// correctly rounded 0.11512925464970229).
constexpr double kDbToLn = 0.1151292546497;

// Peak detector with attack, hold and release. Held by value only (no virtual
// destructor on purpose: it is never deleted through a base pointer).
class envFollower
{
public:
  envFollower() noexcept = default;

  // Derives the coefficients and the hold length for `sampleRate` and restarts
  // the detector (envelope and hold counter 0).
  virtual void init(double attackMs, double releaseMs, double holdMs, double sampleRate) noexcept;
  // One envelope step on a detector input sample; returns the new envelope.
  virtual double process(double x) noexcept;

  // Construction values: 5 ms attack and 50 ms release at 44100 Hz, no hold.
  double attackCoef = 0.9793314582608171;
  double releaseCoef = 0.9979136668688285;
  double envelope = 0.0;   // linear amplitude
  double sampleRate = 44100.0;
  int32_t holdCounter = 0; // steps without a rise since the last rise, up to holdSamples
  int32_t holdSamples = 0;
};

// Gain computer: threshold, ratio and an optional soft knee on the detector's level.
class compressor : public envFollower
{
public:
  compressor() noexcept;

  // Envelope step, then the gain; returns x times the linear gain.
  double process(double x) noexcept override;

  // Recomputes kneeWidth, kneeLower and kneeUpper from threshold and kneeFactor;
  // every writer of threshold, kneeFactor or ratio calls it.
  void updateKnee() noexcept;
  // Gain in dB for a level in dB, with the soft knee where it applies; sets gainDb.
  double computeGainDb(double levelDb) noexcept;

  double gainDb = 0.0;
  double kneeFactor = 0.0; // knee width in dB per dB of threshold depth
  double ratio = 4.0;
  double threshold = 0.0;  // dB
  double kneeWidth = 0.0;  // dB; zero of either sign or negative: hard knee
  double kneeLower = 0.0;  // dB
  double kneeUpper = 0.0;  // dB
  double slope = 0.75;     // 1 - 1/ratio: dB of gain change per dB above threshold
};
