// Drawing helpers shared by the artwork pieces: fonts loaded from their files,
// spaced text, and the panel's palette. Everything is drawn in logical points;
// the caller scales the cairo context for @2x, so both densities come from the
// same vector code.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace tovrak::artwork {

struct Rgb {
  double r, g, b;
};

// Colours of the panel, in one place so that knob, switch and background agree.
namespace palette {
inline constexpr Rgb kPanelTop{0.215, 0.227, 0.247};
inline constexpr Rgb kPanelBottom{0.141, 0.149, 0.165};
inline constexpr Rgb kText{0.910, 0.918, 0.929};
inline constexpr Rgb kTextDim{0.655, 0.675, 0.706};
inline constexpr Rgb kMark{0.780, 0.792, 0.812};
inline constexpr Rgb kAccent{1.000, 0.663, 0.243};  // amber of the value arc and the lamp
}  // namespace palette

enum class EWeight { kLight, kRegular, kMedium, kBold };

// The Roboto faces the artwork uses, read from a folder of TTF files.
class Fonts {
public:
  Fonts() = default;
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Loads Roboto-{Light,Regular,Medium,Bold}.ttf from dir; false (with the name in
  // error) when a file is missing or unreadable.
  bool Load(const std::string& dir, std::string& error);
  cairo_font_face_t* Face(EWeight weight) const { return mFaces[static_cast<int>(weight)]; }

private:
  void* mLibrary = nullptr;  // FT_Library, kept opaque so that users need no FreeType header
  cairo_font_face_t* mFaces[4] = {};
};

// A fixed pseudo-random sequence, so that every build draws the same grain.
class Lcg {
public:
  explicit Lcg(uint64_t seed) : mState(seed) {}
  double Next() {  // [0, 1)
    mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(mState >> 11) / 9007199254740992.0;
  }

private:
  uint64_t mState;
};

enum class EAlign { kLeft, kCentre, kRight };

// Draws text with its baseline at y; tracking is extra space between letters in points.
// Returns the drawn width in points.
double DrawText(cairo_t* cr, const Fonts& fonts, EWeight weight, double size, const char* text, double x,
                double y, EAlign align, const Rgb& colour, double alpha = 1.0, double tracking = 0.0);

void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Angles of the knobs' travel, in radians clockwise from 12 o'clock: value 0 at
// about half past seven, value 1 at about half past four.
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTravelStart = -135.0 * kPi / 180.0;
inline constexpr double kTravel = 270.0 * kPi / 180.0;
inline double ValueAngle(double v) { return kTravelStart + kTravel * v; }
// The same angle as cairo measures it (from 3 o'clock, clockwise in y-down space).
inline double CairoAngle(double clockAngle) { return clockAngle - kPi / 2.0; }

}  // namespace tovrak::artwork
