#include "Artwork.h"

#include <cmath>

namespace tovrak::artwork {

namespace {

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

void RadialLine(cairo_t* cr, double cx, double cy, double angle, double r0, double r1) {
  const double s = std::sin(angle), c = std::cos(angle);
  cairo_move_to(cr, cx + r0 * s, cy - r0 * c);
  cairo_line_to(cr, cx + r1 * s, cy - r1 * c);
}

}  // namespace

void DrawKnob(cairo_t* cr, double value) {
  const double c = kKnobSize / 2.0;
  const double angle = ValueAngle(value);
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // Track of the travel, then the value arc over it with a faint glow.
  cairo_new_path(cr);
  cairo_arc(cr, c, c, kArcRadius, CairoAngle(kTravelStart), CairoAngle(kTravelStart + kTravel));
  cairo_set_source_rgba(cr, 0.05, 0.055, 0.06, 0.85);
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  if (value > 0.0) {
    cairo_new_path(cr);
    cairo_arc(cr, c, c, kArcRadius, CairoAngle(kTravelStart), CairoAngle(angle));
    SetColour(cr, palette::kAccent, 0.22);
    cairo_set_line_width(cr, 6.5);
    cairo_stroke_preserve(cr);
    SetColour(cr, palette::kAccent);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
  }

  // Soft shadow below the body, light from above.
  {
    cairo_pattern_t* p = cairo_pattern_create_radial(c, c + 3.0, kBodyRadius - 4.0, c, c + 3.0, kBodyRadius + 5.0);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 0, 0, 0, 0.0);
    cairo_set_source(cr, p);
    Circle(cr, c, c + 3.0, kBodyRadius + 5.0);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }

  // Skirt: dark anodised ring with a knurled edge that turns with the knob.
  {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, c - kBodyRadius, 0, c + kBodyRadius);
    cairo_pattern_add_color_stop_rgb(p, 0.0, 0.30, 0.315, 0.34);
    cairo_pattern_add_color_stop_rgb(p, 1.0, 0.085, 0.09, 0.10);
    cairo_set_source(cr, p);
    Circle(cr, c, c, kBodyRadius);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 0.8);
    const int ridges = 40;
    for (int i = 0; i < ridges; ++i) {
      const double a = angle + 2 * kPi * i / ridges;
      cairo_new_path(cr);
      RadialLine(cr, c, c, a, kBodyRadius - 4.5, kBodyRadius - 0.8);
      // The ridges catch the light on the upper half.
      const double lit = 0.5 + 0.5 * std::cos(a);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.04 + 0.10 * lit);
      cairo_stroke(cr);
    }
    Circle(cr, c, c, kBodyRadius - 0.4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }

  // Cap: brushed-metal face with a rim lit from above.
  const double capR = kBodyRadius - 6.5;
  {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, c - capR, 0, c + capR);
    cairo_pattern_add_color_stop_rgb(p, 0.0, 0.40, 0.415, 0.44);
    cairo_pattern_add_color_stop_rgb(p, 1.0, 0.19, 0.20, 0.22);
    cairo_set_source(cr, p);
    Circle(cr, c, c, capR);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    // Spun finish: fine concentric rings (the same in every frame, as on a real cap)
    // and the two soft light wedges that such a face throws.
    Lcg rng(0x6b6e6f62ULL);
    cairo_set_line_width(cr, 0.35);
    for (double r = 1.5; r < capR - 1.0; r += 0.7) {
      const bool light = rng.Next() < 0.5;
      cairo_set_source_rgba(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0, 0.025 + 0.04 * rng.Next());
      Circle(cr, c, c, r);
      cairo_stroke(cr);
    }
    for (double centre : {-kPi / 4.0, 3.0 * kPi / 4.0}) {
      for (int k = 1; k <= 4; ++k) {
        const double half = 0.06 * k;
        cairo_move_to(cr, c, c);
        cairo_arc(cr, c, c, capR, CairoAngle(centre - half), CairoAngle(centre + half));
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.028);
        cairo_fill(cr);
      }
    }

    cairo_pattern_t* h = cairo_pattern_create_radial(c - 9, c - 14, 1.0, c - 4, c - 8, capR + 4);
    cairo_pattern_add_color_stop_rgba(h, 0.0, 1, 1, 1, 0.14);
    cairo_pattern_add_color_stop_rgba(h, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, h);
    Circle(cr, c, c, capR);
    cairo_fill(cr);
    cairo_pattern_destroy(h);

    cairo_pattern_t* rim = cairo_pattern_create_linear(0, c - capR, 0, c + capR);
    cairo_pattern_add_color_stop_rgba(rim, 0.0, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(rim, 1.0, 0, 0, 0, 0.5);
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 1.0);
    Circle(cr, c, c, capR - 0.5);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
  }

  // Pointer: a light line from near the centre across the cap and onto the skirt,
  // with a dark edge so that it reads on any part of the cap.
  cairo_new_path(cr);
  RadialLine(cr, c, c, angle, 11.0, kBodyRadius - 2.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_set_line_width(cr, 5.5);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
  cairo_set_line_width(cr, 3.2);
  cairo_stroke(cr);

  cairo_restore(cr);
}

}  // namespace tovrak::artwork
