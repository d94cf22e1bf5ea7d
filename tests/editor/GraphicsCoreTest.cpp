// The graphics core on its own, under a delegate that records what reaches it: resize
// rules, the attach rules, and the value queue under pressure from another thread.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "core/IPlugQueue.h"
#include "graphics/IControls.h"
#include "graphics/IGEditorDelegate.h"
#include "graphics/IGraphicsResources.h"
#include "platform/linux/IGraphicsLinux.h"

namespace editortest {
namespace {

using namespace iplug;
using namespace iplug::igraphics;

class RecordingDelegate : public IGEditorDelegate {
 public:
  RecordingDelegate() : IGEditorDelegate(2) {
    mMakeGraphicsFunc = [this] { return new IGraphicsLinux(*this, 400, 300, 30, 1.f); };
  }
  void EditorResizeFromUI(int w, int h, bool needsPlatformResize) override {
    resizes.push_back({w, h, needsPlatformResize});
  }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override {
    sent.push_back({paramIdx, normalizedValue});
  }
  int GetMinWidth() const override { return 200; }
  int GetMaxWidth() const override { return 800; }
  int GetMinHeight() const override { return 150; }
  int GetMaxHeight() const override { return 600; }

  struct Resize {
    int w, h;
    bool platform;
  };
  std::vector<Resize> resizes;
  std::vector<std::pair<int, double>> sent;
};

class Plain : public IControl {
 public:
  Plain(const IRECT& r, int paramIdx) : IControl(r, paramIdx) {}
  void Draw(IGraphics&) override {}
};

}  // namespace

TEST(GraphicsCore, ResizeKeepsToTheLimitsAndDoesNothingWhenNothingChanges) {
  RecordingDelegate dlg;
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  IGraphics* g = dlg.GetUI();
  struct Case {
    int w, h;
    float scale;
    int expectW, expectH;
    float expectScale;
    bool asked;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {400, 300, 1.f, 400, 300, 1.f, false},   // nothing changes
      {400, 300, 1.5f, 400, 300, 1.5f, true},  // view 600 x 450
      {1000, 100, 1.5f, 800, 150, 1.5f, true}, // size limits
      {800, 150, 9.f, 800, 150, 2.f, true},    // scale limit
      {800, 150, 2.5f, 800, 150, 2.f, false},  // limited to what it is: nothing
      {800, 150, nan, 800, 150, 2.f, false},   // not a number: nothing
      {400, 300, 0.1f, 400, 300, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    dlg.resizes.clear();
    g->Resize(c.w, c.h, c.scale, true);
    EXPECT_EQ(g->Width(), c.expectW);
    EXPECT_EQ(g->Height(), c.expectH);
    EXPECT_EQ(g->GetDrawScale(), c.expectScale);
    ASSERT_EQ(dlg.resizes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dlg.resizes[0].w, static_cast<int>(c.expectW * c.expectScale));
      EXPECT_EQ(dlg.resizes[0].h, static_cast<int>(c.expectH * c.expectScale));
    }
    EXPECT_EQ(cairo_image_surface_get_width(g->GetDrawSurface()), g->WindowWidthPx());
  }
  // Without the platform request the host is not asked.
  dlg.resizes.clear();
  g->Resize(500, 300, 1.f, false);
  EXPECT_EQ(g->Width(), 500);
  EXPECT_TRUE(dlg.resizes.empty());
  // The screen scale multiplies the pixels only.
  g->SetScreenScale(2.f);
  EXPECT_EQ(g->WindowWidthPx(), 1000);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
}

TEST(GraphicsCore, AttachingKeepsOrderBackgroundFirstAndOneCornerHandle) {
  RecordingDelegate dlg;
  dlg.OpenWindow(nullptr);
  IGraphics* g = dlg.GetUI();
  IControl* a = g->AttachControl(new Plain(IRECT(0, 0, 10, 10), 0));
  IControl* b = g->AttachControl(new Plain(IRECT(10, 0, 20, 10), 1), 7, "group");
  g->AttachBackground("no-such-file.png");
  g->AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_WHITE, COLOR_BLACK, COLOR_BLACK, 20.f);
  ICornerResizerControl* corner = g->GetCornerResizer();
  g->AttachCornerResizer(EUIResizerMode::Size, true, COLOR_BLACK, COLOR_BLACK, COLOR_BLACK, 40.f);
  ASSERT_EQ(g->NControls(), 3);
  EXPECT_NE(dynamic_cast<IBitmapControl*>(g->GetControl(0)), nullptr);
  EXPECT_EQ(g->GetControl(1), a);
  EXPECT_EQ(g->GetControl(2), b);
  EXPECT_EQ(b->GetTag(), 7);
  EXPECT_STREQ(b->GetGroup(), "group");
  EXPECT_EQ(g->GetCornerResizer(), corner) << "the second request is discarded";
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_WHITE);
  EXPECT_EQ(g->GetResizerMode(), EUIResizerMode::Scale);
  EXPECT_FALSE(g->GetLayoutOnResize());

  // Peers: a second control on the same parameter follows a user edit.
  IControl* peer = g->AttachControl(new Plain(IRECT(30, 0, 40, 10), 0));
  a->SetValueFromUserInput(0.75);
  EXPECT_EQ(peer->GetValue(), 0.75);
  ASSERT_EQ(dlg.sent.size(), 1u);
  EXPECT_EQ(dlg.sent[0].first, 0);
  EXPECT_EQ(dlg.sent[0].second, 0.75);
  // No bubble attached: showing one does nothing.
  g->ShowBubbleControl(a, 5, 0, "x", EDirection::Vertical, IRECT(0, 0, 50, 20));
}

TEST(GraphicsCore, TheQueueNeverBlocksAndAFullQueueEndsInEveryCurrentValue) {
  IPlugQueue<int, 4> queue;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(i));
  EXPECT_FALSE(queue.Push(4));
  int v = -1;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(queue.Pop(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(queue.Pop(v));

  RecordingDelegate dlg;
  dlg.OpenWindow(nullptr);
  IControl* c0 = dlg.GetUI()->AttachControl(new Plain(IRECT(0, 0, 10, 10), 0));
  IControl* c1 = dlg.GetUI()->AttachControl(new Plain(IRECT(0, 0, 10, 10), 1));
  IParam* p0 = dlg.GetParam(0);
  IParam* p1 = dlg.GetParam(1);
  ASSERT_TRUE(p0 && p1);
  // Two producers, far more values than the queue holds; the last of each counts.
  std::thread audio([&] {
    for (int i = 0; i <= 5000; ++i) {
      p0->SetNormalized(i / 5000.0);
      dlg.SendParameterValueFromAPI(0, i / 5000.0, true);
    }
  });
  std::thread worker([&] {
    for (int i = 0; i <= 3000; ++i) {
      p1->SetNormalized(i / 6000.0);
      dlg.SendParameterValueFromDelegate(1, i / 6000.0, true);
    }
  });
  audio.join();
  worker.join();
  EXPECT_EQ(c0->GetValue(), 0.0) << "nothing reaches a control before the main thread drains";
  dlg.DrainValueQueue();
  EXPECT_EQ(c0->GetValue(), 1.0);
  EXPECT_EQ(c1->GetValue(), 0.5);
}

}  // namespace editortest

namespace editortest {
namespace {

// The knob strip filtered the way a draw at that scale filters it: the frame cut out,
// its edges padded, cairo's good filter. Pixels of a frame-sized ARGB32 surface.
std::vector<std::uint32_t> filteredFrame(cairo_surface_t* strip, int frame, int fw, int fh, float ratio) {
  const int w = static_cast<int>(fw * ratio), h = static_cast<int>(fh * ratio);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, ratio, ratio);
  cairo_rectangle(cr, 0, 0, fw, fh);
  cairo_clip(cr);
  cairo_surface_t* sub = cairo_surface_create_for_rectangle(strip, 0, fh * frame, fw, fh);
  cairo_set_source_surface(cr, sub, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(sub);
  cairo_surface_flush(out);
  std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
  const unsigned char* d = cairo_image_surface_get_data(out);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] =
          reinterpret_cast<const std::uint32_t*>(d + y * cairo_image_surface_get_stride(out))[x];
  cairo_surface_destroy(out);
  return px;
}

}  // namespace

// A frame resampled once holds what filtering it on every draw gives (to a rounding step
// at ratios that are not whole), and nothing that filtering shows lies outside the part
// it keeps, up and down in scale.
TEST(GraphicsCore, AResampledFrameIsTheFilteredFrame) {
  cairo_surface_t* strip = LoadImageSurface(TOVRAK_BUNDLE_RESOURCES "/KNOB.png");
  if (!strip) GTEST_SKIP() << "the build made no knob artwork";
  cairo_surface_reference(strip);
  const APIBitmap image(strip, 1);
  constexpr int kFrames = 61, kSide = 128;
  const APIBitmap::PixelBox& box = image.ContentBox(kFrames, false);
  EXPECT_GT(box.w, 0);
  EXPECT_LT(box.w * box.h, kSide * kSide) << "the frames' margins are transparent";
  for (float ratio : {2.f, 1.5f, 0.75f, 0.5f}) {
    for (int frame : {0, 30, 60}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << " frame " << frame);
      int x = -1, y = -1;
      cairo_surface_t* slot = image.ResampledFrame(frame, kFrames, false, ratio, x, y);
      ASSERT_NE(slot, nullptr);
      const int sw = cairo_image_surface_get_width(slot), sh = cairo_image_surface_get_height(slot);
      const int w = static_cast<int>(kSide * ratio), h = w;
      ASSERT_TRUE(x >= 0 && y >= 0 && x + sw <= w && y + sh <= h);
      const std::vector<std::uint32_t> want = filteredFrame(strip, frame, kSide, kSide, ratio);
      const unsigned char* d = cairo_image_surface_get_data(slot);
      int worst = 0;        // largest difference in a channel
      int showsOutside = 0;  // pixels filtering shows that the resampled part lacks
      for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
          const bool inside = px >= x && px < x + sw && py >= y && py < y + sh;
          const std::uint32_t got =
              inside ? reinterpret_cast<const std::uint32_t*>(d + (py - y) * cairo_image_surface_get_stride(slot))[px - x]
                     : 0u;
          const std::uint32_t ref = want[static_cast<size_t>(py) * w + px];
          for (int k = 0; k < 32; k += 8)
            worst = std::max(worst, std::abs(int((got >> k) & 255u) - int((ref >> k) & 255u)));
          if (!inside)
            showsOutside += ref != 0u;
        }
      EXPECT_EQ(showsOutside, 0);
      // Whole ratios resample exactly; others may round a translation differently, by one.
      EXPECT_LE(worst, ratio == std::floor(ratio) || 1.f / ratio == std::floor(1.f / ratio) ? 0 : 1);
    }
  }
  cairo_surface_destroy(strip);
}

}  // namespace editortest
