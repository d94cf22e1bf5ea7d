// The corner handle, and the editor's size and scale in the state.

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "EditorTest.h"

namespace editortest {
namespace {

// A pointer position given on screen, in logical points at the editor's scale now.
void dragCornerTo(IGraphics* g, float screenX, float screenY) {
  const float s = g->GetDrawScale();
  IMouseMod mod;
  mod.L = true;
  g->OnMouseDrag(screenX / s, screenY / s, 0.f, 0.f, mod);
}

void pressCorner(IGraphics* g) {
  const IRECT r = g->GetCornerResizer()->GetRECT();
  IMouseMod mod;
  mod.L = true;
  g->OnMouseDown(r.MW(), r.MH(), mod);
}

void releaseCorner(IGraphics* g) {
  const IRECT r = g->GetCornerResizer()->GetRECT();
  g->OnMouseUp(r.MW(), r.MH(), {});
}

struct OnScreen {
  int width;
  int height;
  float scale;
};
OnScreen onScreen(IGraphics* g) {
  return {static_cast<int>(g->Width() * g->GetDrawScale()), static_cast<int>(g->Height() * g->GetDrawScale()),
          g->GetDrawScale()};
}

// Scales an open editor with the corner handle: the pointer moves from the handle's
// centre by the same ratio in both directions.
void scaleWithHandle(IGraphics* g, float ratio) {
  pressCorner(g);
  const IRECT r = g->GetCornerResizer()->GetRECT();
  const float s = g->GetDrawScale();
  dragCornerTo(g, r.MW() * s * ratio, r.MH() * s * ratio);
  releaseCorner(g);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST_F(EditorTest, TheCornerHandleScalesBetweenHalfAndDoubleAndResetsOnDoubleClick) {
  IGraphics* g = open();
  ICornerResizerControl* corner = g->GetCornerResizer();
  EXPECT_EQ(corner->GetRECT(), IRECT(374, 538, 394, 558));
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_TRANSLUCENT);

  // Hover: black, with the resize pointer.
  EXPECT_TRUE(g->OnMouseOver(390, 554, {}));
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_BLACK);
  EXPECT_EQ(g->GetCursor(), ECursor::SizeNWSE);
  g->OnMouseOver(100, 300, {});
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_TRANSLUCENT);
  EXPECT_EQ(g->GetCursor(), ECursor::Arrow);

  pressCorner(g);
  const IRECT down = corner->GetRECT();
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_BLACK);
  struct Step {
    float screenX, screenY;
    int width, height;
    float scale;
  };
  const Step steps[] = {
      {down.MW() * 1.5f, down.MH() * 1.5f, 591, 837, 1.5f},   // both ratios 1.5
      {down.MW() * 2.0f, down.MH() * 1.25f, 492, 697, 1.25f},  // the smaller ratio wins
      {10, 10, 197, 279, 0.5f},                                // no smaller than half
      {5000, 5000, 788, 1116, 2.0f},                           // no larger than double
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.scale);
    dragCornerTo(g, s.screenX, s.screenY);
    const OnScreen v = onScreen(g);
    EXPECT_EQ(v.width, s.width);
    EXPECT_EQ(v.height, s.height);
    EXPECT_FLOAT_EQ(v.scale, s.scale);
    EXPECT_EQ(g->Width(), 394) << "the logical size stays";
    EXPECT_EQ(g->WindowWidthPx(), s.width);
    EXPECT_EQ(cairo_image_surface_get_height(g->GetDrawSurface()), s.height);
    // 20 points on screen whatever the scale.
    EXPECT_NEAR(corner->GetRECT().W() * g->GetDrawScale(), 20.f, 1e-3);
  }
  releaseCorner(g);
  EXPECT_EQ(corner->GetCurrentColor(), COLOR_TRANSLUCENT);  // neither dragged nor hovered
  // The knobs keep their logical places.
  EXPECT_EQ(knob(kParamMix)->GetRECT(), IRECT(229, 350, 357, 478));

  doubleClick(corner);
  const OnScreen reset = onScreen(g);
  EXPECT_EQ(reset.width, 394);
  EXPECT_EQ(reset.height, 558);
  EXPECT_EQ(reset.scale, 1.f);
}

TEST_F(EditorTest, TheStateSavesTheOpenEditorsSizeAndScaleAndKeepsThemWhenItCloses) {
  EditorRows rows = savedEditorRows();
  EXPECT_EQ(rows.width, 0);
  EXPECT_EQ(rows.height, 0);
  EXPECT_EQ(rows.scale, 0.f);

  scaleWithHandle(open(), 1.5f);
  rows = savedEditorRows();
  EXPECT_EQ(rows.width, 394);
  EXPECT_EQ(rows.height, 558);
  EXPECT_FLOAT_EQ(rows.scale, 1.5f);

  close();
  rows = savedEditorRows();
  EXPECT_EQ(rows.width, 394);
  EXPECT_EQ(rows.height, 558);
  EXPECT_FLOAT_EQ(rows.scale, 1.5f);

  // Reopened at the remembered scale: 591 x 837 on screen.
  IGraphics* g = open();
  EXPECT_EQ(onScreen(g).width, 591);
  EXPECT_EQ(onScreen(g).height, 837);
  EXPECT_EQ(g->NControls(), 6);
}

TEST_F(EditorTest, ARestoredSizeAndScaleAreBroughtIntoRangeOpenAtOnceClosedAtTheNextOpening) {
  // Open: at once, limited.
  IGraphics* g = open();
  ASSERT_EQ(restoreEditorRows(1000, 600, 3.0f), kResultOk);
  EXPECT_EQ(g->Width(), 788);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(g->GetDrawScale(), 2.f);
  EditorRows rows = savedEditorRows();
  EXPECT_EQ(rows.width, 788);
  EXPECT_EQ(rows.height, 600);
  EXPECT_EQ(rows.scale, 2.f);

  // Closed: remembered as they are, limited when the editor opens.
  close();
  ASSERT_EQ(restoreEditorRows(1000, 600, 3.0f), kResultOk);
  rows = savedEditorRows();
  EXPECT_EQ(rows.width, 1000);
  EXPECT_EQ(rows.height, 600);
  EXPECT_EQ(rows.scale, 3.f);
  g = open();
  EXPECT_EQ(g->Width(), 788);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(g->GetDrawScale(), 2.f);
  EXPECT_EQ(g->NControls(), 6);

  close();
  ASSERT_EQ(restoreEditorRows(100, 2000, 0.1f), kResultOk);
  g = open();
  EXPECT_EQ(g->Width(), 197);
  EXPECT_EQ(g->Height(), 1116);
  EXPECT_EQ(g->GetDrawScale(), 0.5f);
}

// The graphics belongs to the main thread: a restore on a worker resizes at the next tick.
TEST_F(EditorTest, ARestoreOnAWorkerThreadResizesTheOpenEditorAtTheNextTick) {
  IGraphics* g = open();
  std::thread worker([&] { EXPECT_EQ(restoreEditorRows(1000, 600, 3.0f), kResultOk); });
  worker.join();
  EXPECT_EQ(g->Width(), 394);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  tick();
  EXPECT_EQ(g->Width(), 788);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(g->GetDrawScale(), 2.f);
  EXPECT_EQ(cairo_image_surface_get_width(g->GetDrawSurface()), 1576);
}

// A save on a worker never looks at the graphics, which the main thread opens and
// destroys meanwhile: it writes the editor's size and scale as the main thread left them.
TEST_F(EditorTest, ASaveOnAWorkerThreadSeesTheEditorAsTheMainThreadLeftIt) {
  scaleWithHandle(open(), 1.5f);
  tick();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    while (!stop.load()) {
      const EditorRows rows = savedEditorRows();
      if (rows.width != 394 || rows.height != 558 || rows.scale != 1.5f)
        ++wrong;
    }
  });
  for (int i = 0; i < 50; ++i) {
    close();
    open();
    tick();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Rows of which any one is zero are not applied, and neither is a scale that is not a
// number: the editor opens, or stays, as it is.
TEST_F(EditorTest, ZeroOrNaNRowsLeaveTheEditorAlone) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    float scale;
    float remembered;  // what a save writes while the editor is closed
  };
  const Case cases[] = {{"zeros", 0, 0, 0.f, 0.f},
                        {"zero width", 0, 600, 1.5f, 1.5f},
                        {"zero scale", 500, 600, 0.f, 0.f},
                        {"NaN scale", 500, 600, kNaN, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Open at 1.5: nothing resizes.
    close();
    ASSERT_EQ(restoreEditorRows(394, 558, 1.f), kResultOk);
    scaleWithHandle(open(), 1.5f);
    ASSERT_EQ(restoreEditorRows(c.width, c.height, c.scale), kResultOk);
    EXPECT_EQ(ui()->Width(), 394);
    EXPECT_EQ(ui()->Height(), 558);
    EXPECT_FLOAT_EQ(ui()->GetDrawScale(), 1.5f);

    // Closed: remembered, and the next opening is at 394 x 558 and 1.0.
    close();
    ASSERT_EQ(restoreEditorRows(c.width, c.height, c.scale), kResultOk);
    const EditorRows rows = savedEditorRows();
    EXPECT_EQ(rows.width, c.width);
    EXPECT_EQ(rows.height, c.height);
    EXPECT_EQ(rows.scale, c.remembered);
    IGraphics* g = open();
    EXPECT_EQ(g->Width(), 394);
    EXPECT_EQ(g->Height(), 558);
    EXPECT_EQ(g->GetDrawScale(), 1.f);
  }
}

// An infinite scale is kept as read while the editor is closed and ends at the nearer
// limit of the range wherever it is applied.
TEST_F(EditorTest, AnInfiniteScaleIsRememberedAndBroughtIntoRange) {
  const struct {
    const char* name;
    float scale;
    float applied;
  } cases[] = {{"infinite", kInf, 2.f}, {"negative infinite", -kInf, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    ASSERT_EQ(restoreEditorRows(500, 600, c.scale), kResultOk);
    EXPECT_EQ(savedEditorRows().scale, c.scale);
    IGraphics* g = open();
    EXPECT_EQ(g->Width(), 500);
    EXPECT_EQ(g->Height(), 600);
    EXPECT_EQ(g->GetDrawScale(), c.applied);

    // Open: applied at once.
    ASSERT_EQ(restoreEditorRows(400, 300, c.scale), kResultOk);
    EXPECT_EQ(ui()->Width(), 400);
    EXPECT_EQ(ui()->Height(), 300);
    EXPECT_EQ(ui()->GetDrawScale(), c.applied);
  }
}

}  // namespace editortest
