/*
 * Paints one frame of the switch image in logical points, measured from the frame's top left
 * corner. In draw mode engaged is true for frame 1, and the preview picks its frame by the same
 * numbering. Layers go down back to front, lamp, slot, then slider, so later fills cover earlier
 * ones. The flag changes only the lamp's look and the slider's x position.
 */
#include "Artwork.h"

namespace tovrak::artwork {

// A slide switch under a lamp: dry = slider left and the lamp dark; engaged = slider
// right and the lamp lit. Position and light both tell the state.
void DrawSwitch(cairo_t* cr, bool engaged) {
  const double w = kSwitchWidth;
  const double lampX = w / 2.0, lampY = 21.0;
  const double slotX = 9.0, slotY = 43.0, slotW = w - 18.0, slotH = 26.0;
  const double thumbW = 36.0, thumbH = 32.0;
  // Leaves one point between slider and slot end on either side: dry starts at 9 + 1 = 10, engaged
  // ends at w - 10 while the slot ends at w - 9.
  const double thumbX = engaged ? slotX + slotW - thumbW - 1.0 : slotX + 1.0;
  // Centres the slider on the slot: 43 + 13 - 16 = 40, so it overhangs the slot by 3 points above
  // and below.
  const double thumbY = slotY + slotH / 2.0 - thumbH / 2.0;
  cairo_save(cr);
  // cairo_save does not cover the path, and an arc is joined by a line to any current point, so a
  // leftover path would spoil the first circle.
  cairo_new_path(cr);

  // Lamp: chrome bezel, lens dark red-brown when off, amber with a halo when lit.
  if (engaged) {
    cairo_pattern_t* halo = cairo_pattern_create_radial(lampX, lampY, 3.0, lampX, lampY, 17.0);
    cairo_pattern_add_color_stop_rgba(halo, 0.0, palette::kAccent.r, palette::kAccent.g, palette::kAccent.b, 0.55);
    cairo_pattern_add_color_stop_rgba(halo, 1.0, palette::kAccent.r, palette::kAccent.g, palette::kAccent.b, 0.0);
    cairo_set_source(cr, halo);
    // The radius matches the gradient's outer circle, where alpha reaches 0, so the halo fades out
    // without a visible rim.
    cairo_arc(cr, lampX, lampY, 17.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
  }
  {
    cairo_pattern_t* bezel = cairo_pattern_create_linear(0, lampY - 8, 0, lampY + 8);
    cairo_pattern_add_color_stop_rgb(bezel, 0.0, 0.62, 0.64, 0.67);
    cairo_pattern_add_color_stop_rgb(bezel, 1.0, 0.16, 0.17, 0.18);
    cairo_set_source(cr, bezel);
    cairo_arc(cr, lampX, lampY, 8.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);
  }
  {
    cairo_pattern_t* lens = cairo_pattern_create_radial(lampX - 1.5, lampY - 2.0, 0.5, lampX, lampY, 6.0);
    if (engaged) {
      cairo_pattern_add_color_stop_rgb(lens, 0.0, 1.0, 0.97, 0.85);
      cairo_pattern_add_color_stop_rgb(lens, 0.45, 1.0, 0.78, 0.36);
      cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.86, 0.45, 0.08);
    } else {
      cairo_pattern_add_color_stop_rgb(lens, 0.0, 0.30, 0.22, 0.15);
      cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.11, 0.08, 0.06);
    }
    cairo_set_source(cr, lens);
    cairo_arc(cr, lampX, lampY, 6.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    // Glint on the lens.
    cairo_set_source_rgba(cr, 1, 1, 1, engaged ? 0.8 : 0.25);
    cairo_arc(cr, lampX - 2.0, lampY - 2.3, 1.4, 0, 2 * kPi);
    cairo_fill(cr);
  }

  // Slot: recessed into the panel, shadow at its top edge, light at its bottom.
  RoundedRect(cr, slotX, slotY, slotW, slotH, slotH / 2.0);
  cairo_set_source_rgb(cr, 0.045, 0.048, 0.052);
  // Keeps the outline for the edge stroke below; a plain fill would clear it.
  cairo_fill_preserve(cr);
  {
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, slotY, 0, slotY + slotH);
    cairo_pattern_add_color_stop_rgba(edge, 0.0, 0, 0, 0, 0.9);
    cairo_pattern_add_color_stop_rgba(edge, 1.0, 1, 1, 1, 0.22);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
  }

  // Slider: shadow, metal body, three grip ridges.
  RoundedRect(cr, thumbX + 0.5, thumbY + 2.5, thumbW, thumbH, 6.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  {
    cairo_pattern_t* body = cairo_pattern_create_linear(0, thumbY, 0, thumbY + thumbH);
    cairo_pattern_add_color_stop_rgb(body, 0.0, 0.56, 0.58, 0.61);
    cairo_pattern_add_color_stop_rgb(body, 0.55, 0.33, 0.345, 0.37);
    cairo_pattern_add_color_stop_rgb(body, 1.0, 0.20, 0.21, 0.23);
    RoundedRect(cr, thumbX, thumbY, thumbW, thumbH, 6.0);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Inset by one point with the corner radius cut from 6 to 5, so the highlight runs parallel to
    // the dark outline.
    RoundedRect(cr, thumbX + 1.0, thumbY + 1.0, thumbW - 2.0, thumbH - 2.0, 5.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 1.2);
  for (int i = -1; i <= 1; ++i) {
    // Ridges sit 5 points apart about the slider's middle; dry gives x = 23, 28 and 33. Each is a
    // dark and a light line, 1.2 wide and 1.2 apart, so they touch without overlapping.
    const double x = thumbX + thumbW / 2.0 + 5.0 * i;
    cairo_move_to(cr, x - 0.6, thumbY + 8.0);
    cairo_line_to(cr, x - 0.6, thumbY + thumbH - 8.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
    cairo_move_to(cr, x + 0.6, thumbY + 8.0);
    cairo_line_to(cr, x + 0.6, thumbY + thumbH - 8.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace tovrak::artwork
