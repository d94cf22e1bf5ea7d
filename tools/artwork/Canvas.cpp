#include "Canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace tovrak::artwork {

namespace {

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

}  // namespace

Fonts::~Fonts() {
  for (cairo_font_face_t*& face : mFaces) {
    if (face) cairo_font_face_destroy(face);
    face = nullptr;
  }
  // cairo's font caches still hold the faces; emptying them runs DoneFace before the
  // library goes away.
  cairo_debug_reset_static_data();
  if (mLibrary) FT_Done_FreeType(static_cast<FT_Library>(mLibrary));
}

bool Fonts::Load(const std::string& dir, std::string& error) {
  static const char* const kFiles[4] = {"Roboto-Light.ttf", "Roboto-Regular.ttf", "Roboto-Medium.ttf",
                                        "Roboto-Bold.ttf"};
  FT_Library library = nullptr;
  if (!mLibrary) {
    if (FT_Init_FreeType(&library) != 0) {
      error = "FreeType could not start";
      return false;
    }
    mLibrary = library;
  }
  library = static_cast<FT_Library>(mLibrary);
  for (int i = 0; i < 4; ++i) {
    const std::string path = dir + "/" + kFiles[i];
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      error = "cannot read font " + path;
      return false;
    }
    cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(cface, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cface);
      FT_Done_Face(face);
      error = "cannot use font " + path;
      return false;
    }
    mFaces[i] = cface;
  }
  return true;
}

void SetColour(cairo_t* cr, const Rgb& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

double DrawText(cairo_t* cr, const Fonts& fonts, EWeight weight, double size, const char* text, double x,
                double y, EAlign align, const Rgb& colour, double alpha, double tracking) {
  cairo_save(cr);
  cairo_set_font_face(cr, fonts.Face(weight));
  cairo_set_font_size(cr, size);
  // Unhinted outlines and unhinted metrics: the @2x image then lays out exactly like
  // the 1x one, only sharper.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  // Letter by letter, so that tracking can be added between them (the texts are ASCII).
  const size_t n = std::strlen(text);
  double width = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const char one[2] = {text[i], 0};
    cairo_text_extents_t ext;
    cairo_text_extents(cr, one, &ext);
    width += ext.x_advance + (i + 1 < n ? tracking : 0.0);
  }
  double pen = x;
  if (align == EAlign::kCentre) pen = x - width / 2.0;
  if (align == EAlign::kRight) pen = x - width;
  // As outlines, filled once: glyphs then sit at their exact fractional positions
  // (shown glyphs would snap to whole pixels and space unevenly at 1x).
  cairo_new_path(cr);
  for (size_t i = 0; i < n; ++i) {
    const char one[2] = {text[i], 0};
    cairo_text_extents_t ext;
    cairo_text_extents(cr, one, &ext);
    cairo_move_to(cr, pen, y);
    cairo_text_path(cr, one);
    pen += ext.x_advance + tracking;
  }
  SetColour(cr, colour, alpha);
  cairo_fill(cr);
  cairo_restore(cr);
  return width;
}

}  // namespace tovrak::artwork
