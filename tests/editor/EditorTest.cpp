/*
 * Builds throwaway image and font folders, then gives each editor test a fresh plug-in instance
 * whose window opens without a parent. The folders are made once and shared through gRoot. The
 * working directory selects which of them the editor reads, so useArt has to come before open.
 * Gestures go straight to the graphics object as mouse events at a control's centre, and results
 * are read back from the drawn surface's pixels or from the saved state bytes.
 */
#include "EditorTest.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "MemoryStream.h"

namespace editortest {
namespace {

const char* const kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// Stays empty until the folders are made, which is how SetUpTestSuite knows whether to make them.
std::string gRoot;
std::string gStartDir;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// An image of frames stacked vertically, frame k (1-based) filled with red k.
void writeFrames(const std::string& path, int frameW, int frameH, int frames, int scale, int green) {
  const int blue = scale == 1 ? kFixtureBlue1x : kFixtureBlue2x;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameW * scale, frameH * frames * scale);
  cairo_t* cr = cairo_create(s);
  for (int k = 1; k <= frames; ++k) {
    cairo_set_source_rgb(cr, k / 255.0, green / 255.0, blue / 255.0);
    cairo_rectangle(cr, 0, (k - 1) * frameH * scale, frameW * scale, frameH * scale);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

void writeImages(const std::string& dir) {
  for (int scale : {1, 2}) {
    const std::string suffix = scale == 1 ? ".png" : "@2x.png";
    // Sizes are in points, and green differs per image (250, 0, 128), so a pixel also tells which
    // bitmap it came from.
    writeFrames(dir + "/BG" + suffix, 394, 558, 1, scale, 250);
    writeFrames(dir + "/KNOB" + suffix, 128, 128, 61, scale, 0);
    writeFrames(dir + "/BUTTON" + suffix, 92, 90, 2, scale, 128);
  }
}

// Makes one level only, so the parent must exist. Returning the path lets the call sit inside
// another.
std::string makeDir(const std::string& path) {
  mkdir(path.c_str(), 0755);
  return path;
}

}  // namespace

std::string artFolder(Art art) {
  switch (art) {
    case Art::Fixtures: return gRoot + "/fixtures";
    case Art::NoFont: return gRoot + "/nofont";
    case Art::NoImages: return gRoot + "/noimages";
    case Art::Real:
      // KNOB.png alone decides for the whole folder.
      if (exists(std::string(TOVRAK_BUNDLE_RESOURCES) + "/KNOB.png")) return TOVRAK_BUNDLE_RESOURCES;
      return gRoot + "/fixtures";
  }
  return gRoot;
}

void EditorTest::SetUpTestSuite() {
  if (!gRoot.empty()) return;
  char cwd[4096];
  gStartDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
  std::string pattern = ::testing::TempDir() + "tovrak-editor-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  gRoot = buffer.data();

  // No user folder of this machine may lend the editor its files.
  const std::string home = makeDir(gRoot + "/home");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

  writeImages(makeDir(gRoot + "/fixtures"));
  copyFile(kRobotoPath, gRoot + "/fixtures/Roboto-Regular.ttf");
  writeImages(makeDir(gRoot + "/nofont"));
  makeDir(gRoot + "/noimages");
  copyFile(kRobotoPath, gRoot + "/noimages/Roboto-Regular.ttf");
}

void EditorTest::SetUp() {
  useArt(Art::Fixtures);
  mFactory = owned(GetPluginFactory());
  ASSERT_TRUE(mFactory);
  std::string error;
  mPlug = PlugInstance::create(mFactory, error);
  ASSERT_TRUE(mPlug) << error;
  ASSERT_EQ(mPlug->start(&mHost, &mHandler), kResultOk);
  // In-process, the processor is the plug-in object itself.
  mTovrak = static_cast<Tovrak*>(mPlug->processor());
}

void EditorTest::TearDown() {
  // Closed while the instance still lives, since mTovrak points into what mPlug holds. It is null
  // when SetUp stopped early.
  if (mTovrak) mTovrak->CloseWindow();
  mPlug.reset();
  mFactory = nullptr;
  ASSERT_EQ(chdir(gStartDir.c_str()), 0);
}

void EditorTest::useArt(Art art) {
  mArtFolder = artFolder(art);
  ASSERT_EQ(chdir(mArtFolder.c_str()), 0) << mArtFolder;
}

IGraphics* EditorTest::open() {
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_NE(mTovrak->OpenWindow(nullptr), nullptr);
  IGraphics* g = ui();
  if (g) {
    // The clock captures this fixture, so the window must be closed before the fixture goes, as
    // TearDown does.
    g->SetClock([this] { return mNow; });
    tick();
  }
  return g;
}

void EditorTest::close() { mTovrak->CloseWindow(); }

IBKnobControl* EditorTest::knob(int paramIdx) const {
  // Control 0 is the background, so parameter 0 is control 1. A control of another type gives
  // null.
  return dynamic_cast<IBKnobControl*>(ui()->GetControl(1 + paramIdx));
}

IBSwitchControl* EditorTest::toggle() const {
  return dynamic_cast<IBSwitchControl*>(ui()->GetControl(5));
}

bool EditorTest::tick() {
  IRECT drawn;
  return ui() && ui()->OnTick(drawn);
}

Pixel EditorTest::pixelAt(float x, float y) const {
  cairo_surface_t* s = ui()->GetDrawSurface();
  // Cairo may hold pending drawing; flushing is required before reading its memory directly.
  cairo_surface_flush(s);
  const float ts = ui()->GetTotalScale();
  // At total scale 2 the point (100, 143) reads pixel (200, 286). The point must lie within the
  // surface.
  const int px = static_cast<int>(x * ts);
  const int py = static_cast<int>(y * ts);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::uint32_t v;
  std::memcpy(&v, data + py * stride + 4 * px, 4);
  return Pixel{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

int EditorTest::frameShown(const IControl* c) {
  tick();
  const IRECT& r = c->GetRECT();
  return pixelAt(r.MW(), r.MH()).r;
}

void EditorTest::press(const IControl* c, IMouseMod mod) {
  mod.L = true;
  ui()->OnMouseDown(c->GetRECT().MW(), c->GetRECT().MH(), mod);
}

void EditorTest::release(const IControl* c, IMouseMod mod) {
  ui()->OnMouseUp(c->GetRECT().MW(), c->GetRECT().MH(), mod);
}

void EditorTest::dragBy(const IControl* c, float dy, IMouseMod mod) {
  mod.L = true;
  const float x = c->GetRECT().MW();
  float y = c->GetRECT().MH();
  const float step = dy < 0 ? -1.f : 1.f;
  // A dy of -5 sends five events of -1, and 2.5 sends three of 1. Each call starts again from the
  // control's centre, and the caller does the press and release.
  for (float done = 0.f; std::fabs(done) < std::fabs(dy); done += step) {
    y += step;
    ui()->OnMouseDrag(x, y, 0.f, step, mod);
  }
}

void EditorTest::doubleClick(const IControl* c, IMouseMod mod) {
  press(c, mod);
  release(c, mod);
  mod.L = true;
  ui()->OnMouseDblClick(c->GetRECT().MW(), c->GetRECT().MH(), mod);
  release(c, mod);
}

void EditorTest::wheel(const IControl* c, float d, IMouseMod mod) {
  ui()->OnMouseWheel(c->GetRECT().MW(), c->GetRECT().MH(), mod, d);
}

EditorTest::EditorRows EditorTest::savedEditorRows() {
  const std::vector<std::uint8_t> bytes = mPlug->getState();
  // The -1 values remain when the state is too short to hold the three rows.
  EditorRows rows{-1, -1, -1.f};
  EXPECT_EQ(bytes.size(), 56u);
  if (bytes.size() >= 12) {
    std::memcpy(&rows.width, bytes.data(), 4);
    std::memcpy(&rows.height, bytes.data() + 4, 4);
    std::memcpy(&rows.scale, bytes.data() + 8, 4);
  }
  return rows;
}

tresult EditorTest::restoreEditorRows(std::int32_t width, std::int32_t height, float scale) {
  // Three 4-byte rows, then five doubles from byte 12 to 51; the last four bytes stay zero.
  std::vector<std::uint8_t> bytes(56, 0);
  std::memcpy(bytes.data(), &width, 4);
  std::memcpy(bytes.data() + 4, &height, 4);
  std::memcpy(bytes.data() + 8, &scale, 4);
  const double values[5] = {0.0, 100.0, 0.0, 100.0, 1.0};
  std::memcpy(bytes.data() + 12, values, sizeof(values));
  return mPlug->setState(bytes);
}

}  // namespace editortest
