#include "Artwork.h"

#include <cmath>

namespace tovrak::artwork {

namespace {

struct KnobScale {
  Place place;
  const char* name;
  const char* low;   // text at value 0
  const char* high;  // text at value 1
  const char* unit;
  // Tick positions as normalised values; the long ones are listed in major.
  double ticks[12];
  int tickCount;
  double major[3];
  int majorCount;
};

// "Hold" runs linearly from 10 to 1000 ms: its ticks sit at 10 ms and each 100 ms.
constexpr double HoldTick(double ms) { return (ms - 10.0) / 990.0; }

const KnobScale kScales[4] = {
    {kGatePlace, "Gate", "0", "100", "%", {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1}, 11, {0, .5, 1}, 3},
    {kHoldPlace, "Hold", "10", "1000", "ms",
     {HoldTick(10), HoldTick(100), HoldTick(200), HoldTick(300), HoldTick(400), HoldTick(500), HoldTick(600),
      HoldTick(700), HoldTick(800), HoldTick(900), HoldTick(1000)},
     11, {HoldTick(10), HoldTick(500), HoldTick(1000)}, 3},
    {kFilterPlace, "Filter", "0", "100", "%", {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1}, 11, {0, .5, 1}, 3},
    {kMixPlace, "Mix", "0", "100", "%", {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1}, 11, {0, .5, 1}, 3},
};

void Brushing(cairo_t* cr) {
  Lcg rng(0x70766b37ULL);
  cairo_set_line_width(cr, 0.5);
  for (int i = 0; i < 1400; ++i) {
    const double y = rng.Next() * kPanelHeight;
    const double x0 = rng.Next() * kPanelWidth - 60.0;
    const double len = 40.0 + rng.Next() * 260.0;
    const bool light = rng.Next() < 0.5;
    const double a = 0.012 + rng.Next() * 0.03;
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x0 + len, y);
    cairo_set_source_rgba(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0, a);
    cairo_stroke(cr);
  }
}

void Panel(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
  cairo_pattern_add_color_stop_rgb(p, 0.0, palette::kPanelTop.r, palette::kPanelTop.g, palette::kPanelTop.b);
  cairo_pattern_add_color_stop_rgb(p, 1.0, palette::kPanelBottom.r, palette::kPanelBottom.g,
                                   palette::kPanelBottom.b);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  Brushing(cr);

  // Bevel of the face plate: light on the top and left edges, shade on the others.
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, 0.5, kPanelHeight);
  cairo_line_to(cr, 0.5, 0.5);
  cairo_line_to(cr, kPanelWidth, 0.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
  cairo_stroke(cr);
  cairo_move_to(cr, kPanelWidth - 0.5, 0);
  cairo_line_to(cr, kPanelWidth - 0.5, kPanelHeight - 0.5);
  cairo_line_to(cr, 0, kPanelHeight - 0.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_stroke(cr);
}

// An engraved line: a dark groove with a light edge below it.
void Groove(cairo_t* cr, double x0, double x1, double y) {
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, x0, y + 0.5);
  cairo_line_to(cr, x1, y + 0.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_stroke(cr);
  cairo_move_to(cr, x0, y + 1.5);
  cairo_line_to(cr, x1, y + 1.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
  cairo_stroke(cr);
}

void Screw(cairo_t* cr, double x, double y) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x - 5, y - 5, x + 5, y + 5);
  cairo_pattern_add_color_stop_rgb(p, 0.0, 0.55, 0.57, 0.60);
  cairo_pattern_add_color_stop_rgb(p, 1.0, 0.20, 0.21, 0.23);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 5.0, 0, 2 * kPi);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
  // Cross slot, turned a little so the four screws do not look pasted.
  const double a = 0.35 + 0.1 * x / kPanelWidth;
  cairo_set_line_width(cr, 1.1);
  for (int k = 0; k < 2; ++k) {
    const double b = a + k * kPi / 2.0;
    cairo_move_to(cr, x - 3.4 * std::cos(b), y - 3.4 * std::sin(b));
    cairo_line_to(cr, x + 3.4 * std::cos(b), y + 3.4 * std::sin(b));
  }
  cairo_set_source_rgba(cr, 0.05, 0.05, 0.06, 0.85);
  cairo_stroke(cr);
}

void Scale(cairo_t* cr, const Fonts& fonts, const KnobScale& s) {
  const double cx = s.place.x + kKnobSize / 2.0, cy = s.place.y + kKnobSize / 2.0;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < s.tickCount; ++i) {
    bool isMajor = false;
    for (int m = 0; m < s.majorCount; ++m) isMajor = isMajor || std::fabs(s.major[m] - s.ticks[i]) < 1e-9;
    const double a = ValueAngle(s.ticks[i]);
    const double r1 = isMajor ? kMarkOuter + 1.0 : kMarkOuter - 1.5;
    cairo_move_to(cr, cx + kMarkInner * std::sin(a), cy - kMarkInner * std::cos(a));
    cairo_line_to(cr, cx + r1 * std::sin(a), cy - r1 * std::cos(a));
    SetColour(cr, palette::kMark, isMajor ? 0.95 : 0.6);
    cairo_set_line_width(cr, isMajor ? 1.6 : 1.1);
    cairo_stroke(cr);
  }
  // End values just outside the ends of the travel, the unit in the gap between them.
  const double rText = kMarkOuter + 5.0;
  const double a0 = ValueAngle(0.0), a1 = ValueAngle(1.0);
  DrawText(cr, fonts, EWeight::kRegular, 10.0, s.low, cx + rText * std::sin(a0) + 1.0,
           cy - rText * std::cos(a0) + 7.0, EAlign::kCentre, palette::kTextDim);
  DrawText(cr, fonts, EWeight::kRegular, 10.0, s.high, cx + rText * std::sin(a1) - 1.0,
           cy - rText * std::cos(a1) + 7.0, EAlign::kCentre, palette::kTextDim);
  DrawText(cr, fonts, EWeight::kRegular, 9.5, s.unit, cx, cy + kMarkOuter + 3.0, EAlign::kCentre,
           palette::kTextDim);
  // The name under the knob, clear of the value bubble, which opens above it.
  DrawText(cr, fonts, EWeight::kMedium, 15.0, s.name, cx, s.place.y + kKnobSize + 18.0, EAlign::kCentre,
           palette::kText, 1.0, 0.4);
}

void SwitchLegend(cairo_t* cr, const Fonts& fonts) {
  const double cx = kSwitchPlace.x + kSwitchWidth / 2.0;
  const double slotMid = kSwitchPlace.y + 56.0 + 3.5;  // baseline level with the slot's middle
  DrawText(cr, fonts, EWeight::kRegular, 11.0, "Dry", kSwitchPlace.x + 4.0, slotMid, EAlign::kRight,
           palette::kTextDim);
  DrawText(cr, fonts, EWeight::kRegular, 11.0, "Engaged", kSwitchPlace.x + kSwitchWidth - 4.0, slotMid,
           EAlign::kLeft, palette::kTextDim);
  DrawText(cr, fonts, EWeight::kMedium, 13.0, "Bypass", cx, kSwitchPlace.y + kSwitchHeight + 14.0,
           EAlign::kCentre, palette::kText, 1.0, 0.4);
}

}  // namespace

void DrawBackground(cairo_t* cr, const Fonts& fonts) {
  cairo_save(cr);
  cairo_new_path(cr);
  Panel(cr);

  // Header: the name, what it is, an engraved line under both.
  DrawText(cr, fonts, EWeight::kMedium, 26.0, "Tovrak", kPanelWidth / 2.0, 37.0, EAlign::kCentre,
           palette::kText, 1.0, 1.5);
  Groove(cr, 24.0, 150.0, 27.0);
  Groove(cr, kPanelWidth - 150.0, kPanelWidth - 24.0, 27.0);
  DrawText(cr, fonts, EWeight::kRegular, 8.5, "NOISE GATE", kPanelWidth / 2.0, 52.0, EAlign::kCentre,
           palette::kTextDim, 1.0, 2.2);

  // The controls sit on a shallow recessed plate: shade on its upper edge, light on its lower.
  RoundedRect(cr, 16.5, 66.5, kPanelWidth - 33.0, 438.0, 10.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.13);
  cairo_fill_preserve(cr);
  {
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 66.5, 0, 504.5);
    cairo_pattern_add_color_stop_rgba(edge, 0.0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(edge, 0.5, 0, 0, 0, 0.25);
    cairo_pattern_add_color_stop_rgba(edge, 1.0, 1, 1, 1, 0.10);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
  }

  for (const KnobScale& s : kScales) Scale(cr, fonts, s);
  SwitchLegend(cr, fonts);

  // Footer, left only: the bottom-right corner stays plain for the resize handle.
  DrawText(cr, fonts, EWeight::kRegular, 8.5, "MORVALENQUISTOR", 24.0, 538.0, EAlign::kLeft, palette::kTextDim,
           0.9, 1.6);

  Screw(cr, 11.0, 11.0);
  Screw(cr, kPanelWidth - 11.0, 11.0);
  cairo_restore(cr);
}

}  // namespace tovrak::artwork
