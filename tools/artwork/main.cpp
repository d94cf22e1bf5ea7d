// tovrak_artwork: draws the plug-in's images at build time.
//
//   tovrak_artwork draw FONT_DIR OUT_DIR
//       BG, KNOB and BUTTON as .png and @2x.png into OUT_DIR, from the Roboto
//       files in FONT_DIR.
//   tovrak_artwork preview RES_DIR OUT_DIR
//       The editor as it will look, composed from the images in RES_DIR at the
//       controls' places: panel-preview.png, panel-preview@2x.png (switch engaged)
//       and panel-preview-dry.png (switch dry), into OUT_DIR.
//
// Exit status 0 on success, 1 on any failure (with one line on stderr).

#include "Artwork.h"

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>

namespace artwork = tovrak::artwork;

namespace {

bool Fail(const std::string& what) {
  std::fprintf(stderr, "tovrak_artwork: %s\n", what.c_str());
  return false;
}

// Draws frames stacked vertically into one image at the given pixel density.
bool WriteStrip(const std::string& path, int width, int height, int frames, int scale,
                const std::function<void(cairo_t*, int)>& draw) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * frames * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  for (int f = 0; f < frames; ++f) {
    cairo_save(cr);
    cairo_translate(cr, 0, static_cast<double>(f) * height);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    draw(cr, f);
    cairo_restore(cr);
  }
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  const cairo_status_t written =
      drawn == CAIRO_STATUS_SUCCESS ? cairo_surface_write_to_png(surface, path.c_str()) : drawn;
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) return Fail(path + ": " + cairo_status_to_string(written));
  return true;
}

std::string Variant(const std::string& dir, const char* stem, int scale) {
  return dir + "/" + stem + (scale == 1 ? std::string() : "@" + std::to_string(scale) + "x") + ".png";
}

bool Draw(const std::string& fontDir, const std::string& outDir) {
  artwork::Fonts fonts;
  std::string error;
  if (!fonts.Load(fontDir, error)) return Fail(error);
  for (int scale = 1; scale <= 2; ++scale) {
    if (!WriteStrip(Variant(outDir, "BG", scale), artwork::kPanelWidth, artwork::kPanelHeight, 1, scale,
                    [&](cairo_t* cr, int) { artwork::DrawBackground(cr, fonts); }))
      return false;
    if (!WriteStrip(Variant(outDir, "KNOB", scale), artwork::kKnobSize, artwork::kKnobSize, artwork::kKnobFrames,
                    scale, [](cairo_t* cr, int f) {
                      artwork::DrawKnob(cr, static_cast<double>(f) / (artwork::kKnobFrames - 1));
                    }))
      return false;
    if (!WriteStrip(Variant(outDir, "BUTTON", scale), artwork::kSwitchWidth, artwork::kSwitchHeight,
                    artwork::kSwitchFrames, scale, [](cairo_t* cr, int f) { artwork::DrawSwitch(cr, f == 1); }))
      return false;
  }
  return true;
}

// The frame the editor shows for a normalised value (frames counted from 0).
int FrameFor(double v, int frames) {
  const int f = static_cast<int>((frames - 1) * v + 0.5);
  return f < 0 ? 0 : (f > frames - 1 ? frames - 1 : f);
}

struct Images {
  cairo_surface_t* bg = nullptr;
  cairo_surface_t* knob = nullptr;
  cairo_surface_t* button = nullptr;
  ~Images() {
    for (cairo_surface_t* s : {bg, knob, button})
      if (s) cairo_surface_destroy(s);
  }
};

cairo_surface_t* Load(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    Fail(path + ": " + cairo_status_to_string(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// Paints one frame of a vertical strip at a control's place (all in pixels of the scale).
void PaintFrame(cairo_t* cr, cairo_surface_t* strip, double x, double y, int w, int h, int frame) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_set_source_surface(cr, strip, x, y - static_cast<double>(frame) * h);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool Compose(const std::string& resDir, const std::string& path, int scale, const double knobValues[4],
             bool engaged) {
  Images im;
  im.bg = Load(Variant(resDir, "BG", scale));
  im.knob = Load(Variant(resDir, "KNOB", scale));
  im.button = Load(Variant(resDir, "BUTTON", scale));
  if (!im.bg || !im.knob || !im.button) return false;
  cairo_surface_t* out =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, artwork::kPanelWidth * scale, artwork::kPanelHeight * scale);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, im.bg, 0, 0);
  cairo_paint(cr);
  const artwork::Place knobs[4] = {artwork::kGatePlace, artwork::kHoldPlace, artwork::kFilterPlace,
                                   artwork::kMixPlace};
  for (int i = 0; i < 4; ++i)
    PaintFrame(cr, im.knob, knobs[i].x * scale, knobs[i].y * scale, artwork::kKnobSize * scale,
               artwork::kKnobSize * scale, FrameFor(knobValues[i], artwork::kKnobFrames));
  PaintFrame(cr, im.button, artwork::kSwitchPlace.x * scale, artwork::kSwitchPlace.y * scale,
             artwork::kSwitchWidth * scale, artwork::kSwitchHeight * scale, engaged ? 1 : 0);
  cairo_destroy(cr);
  const cairo_status_t written = cairo_surface_write_to_png(out, path.c_str());
  cairo_surface_destroy(out);
  if (written != CAIRO_STATUS_SUCCESS) return Fail(path + ": " + cairo_status_to_string(written));
  return true;
}

bool Preview(const std::string& resDir, const std::string& outDir) {
  // Gate 35 %, Hold 100 ms (its default), Filter 0, Mix 100 %; then other values, dry.
  const double engagedValues[4] = {0.35, 90.0 / 990.0, 0.0, 1.0};
  const double dryValues[4] = {0.8, 0.5, 0.62, 0.25};
  return Compose(resDir, outDir + "/panel-preview.png", 1, engagedValues, true) &&
         Compose(resDir, outDir + "/panel-preview@2x.png", 2, engagedValues, true) &&
         Compose(resDir, outDir + "/panel-preview-dry.png", 1, dryValues, false);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "draw") return Draw(argv[2], argv[3]) ? 0 : 1;
  if (argc == 4 && mode == "preview") {
    const bool ok = Preview(argv[2], argv[3]);
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: tovrak_artwork draw FONT_DIR OUT_DIR | preview RES_DIR OUT_DIR\n");
  return 2;
}
