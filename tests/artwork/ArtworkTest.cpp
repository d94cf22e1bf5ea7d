// Properties of the drawn images, not their pixels: the sizes and frame counts the
// editor's layout depends on, what each frame shows, and that the @2x files are the
// same pictures at twice the density.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Image {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
  int width = 0, height = 0;

  // Premultiplied ARGB of one pixel.
  uint32_t At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  }
  static int A(uint32_t p) { return p >> 24; }
  static int R(uint32_t p) { return (p >> 16) & 255; }
  static int G(uint32_t p) { return (p >> 8) & 255; }
  static int B(uint32_t p) { return p & 255; }
};

Image Load(const std::string& name) {
  Image im;
  const std::string path = std::string(TOVRAK_RESOURCES) + "/" + name;
  im.surface.reset(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(im.surface.get()) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << "cannot read " << path;
    return im;
  }
  cairo_surface_flush(im.surface.get());
  im.width = cairo_image_surface_get_width(im.surface.get());
  im.height = cairo_image_surface_get_height(im.surface.get());
  return im;
}

std::string Variant(const char* stem, int scale) {
  return std::string(stem) + (scale == 1 ? "" : "@2x") + ".png";
}

struct Strip {
  const char* stem;
  int frameWidth, frameHeight, frames;  // points
};

// The sizes the layout is built on.
const Strip kStrips[] = {
    {"BG", 394, 558, 1},
    {"KNOB", 128, 128, 61},
    {"BUTTON", 92, 90, 2},
};

TEST(Artwork, FilesHaveTheLayoutsSizesAtBothScales) {
  for (const Strip& s : kStrips) {
    for (int scale : {1, 2}) {
      const Image im = Load(Variant(s.stem, scale));
      EXPECT_EQ(im.width, s.frameWidth * scale) << Variant(s.stem, scale);
      EXPECT_EQ(im.height, s.frameHeight * s.frames * scale) << Variant(s.stem, scale);
    }
  }
}

// Mean absolute difference (0 ... 255 per channel) between a 1x image and its @2x
// variant reduced by 2 x 2 averaging: small when both are the same picture.
double DifferenceToHalf(const Image& one, const Image& two) {
  double sum = 0.0;
  for (int y = 0; y < one.height; ++y) {
    for (int x = 0; x < one.width; ++x) {
      const uint32_t p = one.At(x, y);
      const uint32_t q[4] = {two.At(2 * x, 2 * y), two.At(2 * x + 1, 2 * y), two.At(2 * x, 2 * y + 1),
                             two.At(2 * x + 1, 2 * y + 1)};
      int (*channel[4])(uint32_t) = {Image::A, Image::R, Image::G, Image::B};
      for (auto* c : channel) {
        const double avg = (c(q[0]) + c(q[1]) + c(q[2]) + c(q[3])) / 4.0;
        sum += std::fabs(c(p) - avg);
      }
    }
  }
  return sum / (4.0 * one.width * one.height);
}

TEST(Artwork, DoubleDensityFilesShowTheSamePictures) {
  for (const Strip& s : kStrips) {
    const Image one = Load(Variant(s.stem, 1));
    const Image two = Load(Variant(s.stem, 2));
    ASSERT_EQ(two.width, 2 * one.width);
    ASSERT_EQ(two.height, 2 * one.height);
    EXPECT_LT(DifferenceToHalf(one, two), 4.0) << s.stem;
  }
}

TEST(Artwork, BackgroundIsOpaqueWithAPlainResizeCorner) {
  for (int scale : {1, 2}) {
    const Image bg = Load(Variant("BG", scale));
    ASSERT_EQ(bg.width, 394 * scale);
    int transparent = 0;
    for (int y = 0; y < bg.height; ++y)
      for (int x = 0; x < bg.width; ++x) transparent += Image::A(bg.At(x, y)) != 255;
    EXPECT_EQ(transparent, 0);
    // The 20 x 20 points under the corner handle: no marks, only the panel's own
    // grain (the plate's one-point edge aside).
    int lo = 255, hi = 0;
    for (int y = (558 - 20) * scale; y < (558 - 1) * scale; ++y) {
      for (int x = (394 - 20) * scale; x < (394 - 1) * scale; ++x) {
        const int luma = Image::G(bg.At(x, y));
        lo = std::min(lo, luma);
        hi = std::max(hi, luma);
      }
    }
    EXPECT_LE(hi - lo, 16) << "scale " << scale;
  }
}

// Direction (clockwise from 12 o'clock, degrees) of the knob's light pointer in one frame.
bool PointerAngle(const Image& knob, int scale, int frame, double& degrees) {
  const double size = 128.0 * scale, c = size / 2.0;
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (int y = 0; y < int(size); ++y) {
    for (int x = 0; x < int(size); ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      const double r = std::sqrt(dx * dx + dy * dy) / scale;
      const uint32_t p = knob.At(x, frame * int(size) + y);
      if (r < 14.0 || r > 30.0 || Image::R(p) < 225 || Image::G(p) < 225 || Image::B(p) < 225) continue;
      sx += dx / r;
      sy += dy / r;
      ++n;
    }
  }
  if (n < 10) return false;
  degrees = std::atan2(sx, -sy) * 180.0 / kPi;
  return true;
}

TEST(Artwork, KnobFramesSweepFromSevenToFiveOClock) {
  for (int scale : {1, 2}) {
    const Image knob = Load(Variant("KNOB", scale));
    ASSERT_EQ(knob.height, 61 * 128 * scale);
    const int size = 128 * scale;
    double previous = -360.0;
    for (int f = 0; f < 61; ++f) {
      double a = 0.0;
      ASSERT_TRUE(PointerAngle(knob, scale, f, a)) << "no pointer in frame " << f + 1;
      // 270 degrees of travel, centred on 12 o'clock: value 0 at -135, value 1 at +135.
      EXPECT_NEAR(a, -135.0 + 270.0 * f / 60.0, 3.0) << "frame " << f + 1 << " scale " << scale;
      EXPECT_GT(a, previous) << "frame " << f + 1;
      previous = a;
      // Outside the knob the frame is clear, so the panel's scale shows through.
      for (int corner : {0, 1, 2, 3}) {
        const int x = corner & 1 ? size - 1 - scale : scale;
        const int y = f * size + (corner & 2 ? size - 1 - scale : scale);
        EXPECT_EQ(Image::A(knob.At(x, y)), 0) << "frame " << f + 1 << " corner " << corner;
      }
    }
  }
}

// Pixels of a switch frame that glow amber (the lamp and its halo).
int AmberPixels(const Image& button, int scale, int frame) {
  int n = 0;
  for (int y = frame * 90 * scale; y < (frame + 1) * 90 * scale; ++y) {
    for (int x = 0; x < button.width; ++x) {
      const uint32_t p = button.At(x, y);
      n += Image::A(p) > 128 && Image::R(p) > 180 && Image::R(p) - Image::B(p) > 80;
    }
  }
  return n;
}

TEST(Artwork, SwitchIsDarkWhenDryAndLitWhenEngaged) {
  for (int scale : {1, 2}) {
    const Image button = Load(Variant("BUTTON", scale));
    ASSERT_EQ(button.height, 180 * scale);
    EXPECT_EQ(AmberPixels(button, scale, 0), 0) << "frame 1 (dry) shows a lit lamp";
    EXPECT_GT(AmberPixels(button, scale, 1), 30 * scale * scale) << "frame 2 (engaged) shows no lit lamp";
  }
}

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Artwork, BundleCarriesDebiansRobotoRegular) {
  const std::vector<char> bundled = Bytes(std::string(TOVRAK_RESOURCES) + "/Roboto-Regular.ttf");
  ASSERT_FALSE(bundled.empty());
  EXPECT_EQ(bundled, Bytes(TOVRAK_ROBOTO_REGULAR));
}

}  // namespace
