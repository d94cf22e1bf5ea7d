/*
 * Runs LoadImageSurface and LoadFontFace on files in a temporary folder and on the test font. Good
 * input must give a surface with the expected pixels or a face that draws text; unusable input
 * must give null. Images are encoded in memory by stb_image_write, which delivers its output
 * through AppendBytes, while PngHeaderOnly builds files that merely claim a size. A surface or
 * face that comes back belongs to the test, which destroys it.
 */
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "graphics/IGraphicsResources.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using iplug::igraphics::LoadFontFace;
using iplug::igraphics::LoadImageSurface;
using tovrak_test::TempFolder;

namespace
{

// The encoder may deliver one file in several pieces, as the JPEG writer does, so each piece is
// added at the end of the vector that context points to.
void AppendBytes(void* context, void* data, int size)
{
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// Rows are packed without padding, so pixels must hold w * h * channels bytes: 3 x 2 RGBA takes
// 24, with 12 to a row. A failed encode shows as an empty result.
std::vector<unsigned char> EncodePng(int w, int h, int channels, const std::vector<unsigned char>& pixels)
{
  std::vector<unsigned char> out;
  stbi_write_png_to_func(AppendBytes, &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

// A file that cannot be opened gives an empty vector, which the size assertion in the font test
// turns into a failure.
std::vector<unsigned char> ReadFile(const char* path)
{
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint32_t Pixel(cairo_surface_t* surface, int x, int y)
{
  // The stride is in bytes, so y is applied before the cast to 32-bit pixels and x after it. Read
  // as a native word, a pixel is 0xAARRGGBB on either byte order.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// A PNG that holds only its signature and a header chunk claiming the given size (stb does
// not check chunk CRCs, so none is computed).
std::vector<unsigned char> PngHeaderOnly(std::uint32_t w, std::uint32_t h)
{
  // The four bytes before IHDR are the chunk length, big-endian: 13 = 4 for the width, 4 for the
  // height and 5 for the format bytes.
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores sizes with the high byte first, so 40000 (0x9C40) becomes 00 00 9C 40.
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<unsigned char>(v >> shift));
  // Bit depth 8, colour type 6 (RGBA) and three zero method bytes complete the 13; the last four
  // zeros stand where the CRC goes.
  for (unsigned char b : {8, 6, 0, 0, 0, 0, 0, 0, 0})
    png.push_back(b);
  return png;
}

TEST(LoadImageSurface, GivesPremultipliedNativeArgbRowByRow)
{
  // 3 x 2 RGBA: opaque, half, clear and in between, different per row so that the stride counts.
  const std::vector<unsigned char> rgba = {
    255, 0,   0,   255, 0,  255, 0,  128, 10, 20, 30, 0,
    200, 100, 50,  51,  0,  0,   255, 255, 255, 255, 255, 1,
  };
  TempFolder temp;
  const std::string path = temp.Write("a.png", EncodePng(3, 2, 4, rgba));
  cairo_surface_t* surface = LoadImageSurface(path.c_str());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 3);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 2);
  // Colour is multiplied by alpha: half-covered green gives 255*128/255 = 128, hence 0x80008000,
  // and the clear pixel loses its 10, 20, 30 altogether. The opaque blue pixel would read as red
  // if the channels were swapped.
  const std::uint32_t expected[2][3] = {
    {0xFFFF0000u, 0x80008000u, 0x00000000u},
    // 200*51/255 = 40, 100*51/255 = 20, 50*51/255 = 10; 255*1/255 = 1
    {0x3328140Au, 0xFF0000FFu, 0x01010101u},
  };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(Pixel(surface, x, y), expected[y][x]) << x << "," << y;
  cairo_surface_destroy(surface);
}

TEST(LoadImageSurface, DecodesGreyPngAndJpegAsOpaque)
{
  TempFolder temp;
  const std::string grey = temp.Write("grey.png", EncodePng(2, 1, 1, {0, 200}));
  cairo_surface_t* surface = LoadImageSurface(grey.c_str());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(Pixel(surface, 0, 0), 0xFF000000u);
  // The one grey value, 200 = 0xC8, is repeated in red, green and blue, and the missing alpha
  // becomes 0xFF.
  EXPECT_EQ(Pixel(surface, 1, 0), 0xFFC8C8C8u);
  cairo_surface_destroy(surface);

  std::vector<unsigned char> jpeg;
  const std::vector<unsigned char> rgb(16 * 16 * 3, 0);
  std::vector<unsigned char> red = rgb;
  for (size_t i = 0; i < red.size(); i += 3)
    red[i] = 255;
  stbi_write_jpg_to_func(AppendBytes, &jpeg, 16, 16, 3, red.data(), 95);
  const std::string jpg = temp.Write("red.jpg", jpeg);
  surface = LoadImageSurface(jpg.c_str());
  ASSERT_NE(surface, nullptr);
  // JPEG is lossy, so the pixel is held to limits, red above 240 and green below 16, where the PNG
  // tests ask for exact values. Alpha has no such leeway.
  const std::uint32_t p = Pixel(surface, 8, 8);
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_GT((p >> 16) & 0xFF, 0xF0u);
  EXPECT_LT((p >> 8) & 0xFF, 0x10u);
  cairo_surface_destroy(surface);
}

TEST(LoadImageSurface, RefusesWhatIsNoUsableImage)
{
  TempFolder temp;
  std::vector<unsigned char> rgba(64 * 64 * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<unsigned char>(i * 7);
  const std::vector<unsigned char> png = EncodePng(64, 64, 4, rgba);
  // Makes sure that the damage below has a range to work on: its upper bound, size() - 20, is
  // unsigned and would wrap for a tiny file.
  ASSERT_GT(png.size(), 200u);
  std::vector<unsigned char> damaged = png;
  // Byte 60 lies behind the signature (8), the header chunk (25) and the data chunk's length and
  // type (8), so the header stays valid and the loader has to notice the fault while decoding.
  for (size_t i = 60; i < damaged.size() - 20; ++i)
    damaged[i] ^= 0x5A;

  const std::vector<std::pair<const char*, std::vector<unsigned char>>> files = {
    {"empty.png", {}},
    {"text.png", {'h', 'e', 'l', 'l', 'o', '\n'}},
    {"signature-only.png", std::vector<unsigned char>(png.begin(), png.begin() + 8)},
    {"truncated.png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)},
    {"damaged.png", damaged},
    // Sizes beyond what a cairo surface takes, or beyond sensible artwork: refused before decoding.
    {"wide.png", PngHeaderOnly(40000, 1)},
    {"huge.png", PngHeaderOnly(30000, 30000)},
    {"overflow.png", PngHeaderOnly(0xFFFFFFFFu, 0xFFFFFFFFu)},
    {"zero.png", PngHeaderOnly(0, 10)},
  };
  for (const auto& [name, bytes] : files)
  {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadImageSurface(temp.Write(name, bytes).c_str()), nullptr);
  }
  temp.MakeFolder("folder.png");
  EXPECT_EQ(LoadImageSurface((temp / "folder.png").c_str()), nullptr);
  // Nobody writes to this pipe, so a loader that simply opened it for reading would block and hang
  // the test.
  ASSERT_EQ(::mkfifo((temp / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(LoadImageSurface((temp / "pipe.png").c_str()), nullptr);
  EXPECT_EQ(LoadImageSurface((temp / "missing.png").c_str()), nullptr);
  EXPECT_EQ(LoadImageSurface(""), nullptr);
  EXPECT_EQ(LoadImageSurface(nullptr), nullptr);
}

TEST(LoadFontFace, LoadsAFontFileIntoAUsableCairoFace)
{
  cairo_font_face_t* face = LoadFontFace(TOVRAK_TEST_FONT);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(cairo_font_face_status(face), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_font_face_get_type(face), CAIRO_FONT_TYPE_FT);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 32);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 14.0);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "50.0 %", &extents);
  // Real glyphs must have been measured: six characters at size 14 have to span more than 10
  // units.
  EXPECT_GT(extents.width, 10.0);
  cairo_move_to(cr, 2, 20);
  cairo_show_text(cr, "50.0 %");
  // A cairo context keeps its first error, so this one check covers the font, measuring and
  // drawing calls above.
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(face);
}

TEST(LoadFontFace, RefusesWhatIsNoFont)
{
  TempFolder temp;
  const std::vector<unsigned char> font = ReadFile(TOVRAK_TEST_FONT);
  ASSERT_GT(font.size(), 1000u);
  // The truncated file starts like a real font, and the last one is a valid PNG under a font's
  // name, so neither a good beginning nor the extension may be enough.
  const std::vector<std::pair<const char*, std::vector<unsigned char>>> files = {
    {"empty.ttf", {}},
    {"text.ttf", {'n', 'o', ' ', 'f', 'o', 'n', 't', '\n'}},
    {"truncated.ttf", std::vector<unsigned char>(font.begin(), font.begin() + 64)},
    {"image.ttf", EncodePng(1, 1, 4, {1, 2, 3, 4})},
  };
  for (const auto& [name, bytes] : files)
  {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadFontFace(temp.Write(name, bytes).c_str()), nullptr);
  }
  EXPECT_EQ(LoadFontFace((temp / "missing.ttf").c_str()), nullptr);
  EXPECT_EQ(LoadFontFace(temp.Path().c_str()), nullptr);
  EXPECT_EQ(LoadFontFace(""), nullptr);
  EXPECT_EQ(LoadFontFace(nullptr), nullptr);
}

} // namespace
