// What the editor holds after it opens, what it shows for a value, and how little it
// draws when little changed.

#include <cmath>
#include <vector>

#include "EditorTest.h"

#include "editor/EditorGraphicsFactory.h"

namespace editortest {
namespace {

struct Expected {
  int paramIdx;
  IRECT rect;
};
const Expected kKnobs[] = {{kParamGate, IRECT(36, 79, 164, 207)},
                           {kParamHold, IRECT(229, 79, 357, 207)},
                           {kParamFilter, IRECT(36, 350, 164, 478)},
                           {kParamMix, IRECT(229, 350, 357, 478)}};
const IRECT kSwitchRect(151, 233, 243, 323);

void expectLayout(IGraphics* g) {
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->NControls(), 6);
  auto* background = dynamic_cast<IBitmapControl*>(g->GetControl(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetParamIdx(), kNoParameter);
  EXPECT_EQ(background->GetRECT(), IRECT(0, 0, 394, 558));
  for (int i = 0; i < 4; ++i) {
    auto* k = dynamic_cast<IBKnobControl*>(g->GetControl(1 + i));
    ASSERT_NE(k, nullptr) << i;
    EXPECT_EQ(k->GetParamIdx(), kKnobs[i].paramIdx);
    EXPECT_EQ(k->GetRECT(), kKnobs[i].rect);
    EXPECT_EQ(k->GetDirection(), EDirection::Vertical);
    EXPECT_EQ(k->GetGearing(), 4.0);
    EXPECT_TRUE(k->GetActionFunction());
  }
  auto* s = dynamic_cast<IBSwitchControl*>(g->GetControl(5));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetParamIdx(), kParamBypass);
  EXPECT_EQ(s->GetRECT(), kSwitchRect);
  EXPECT_FALSE(s->GetActionFunction());
  EXPECT_EQ(g->NBubbleControls(), 1);
  ASSERT_NE(g->GetCornerResizer(), nullptr);
  EXPECT_EQ(g->GetCornerResizer()->GetResetBounds(), IRECT(0, 0, 394, 558));
  EXPECT_TRUE(g->MouseOverEnabled());
  EXPECT_FALSE(g->MultiTouchEnabled());
}

}  // namespace

TEST_F(EditorTest, OpeningLaysOutOneSetOfControlsEveryTime) {
  IGraphics* first = open();
  expectLayout(first);
  EXPECT_EQ(first->Width(), 394);
  EXPECT_EQ(first->Height(), 558);
  EXPECT_EQ(first->FPS(), 60);
  EXPECT_EQ(first->GetDrawScale(), 1.f);
  EXPECT_EQ(first->GetMinScale(), 0.5f);
  EXPECT_EQ(first->GetMaxScale(), 2.f);
  EXPECT_STREQ(first->GetBundleID(), "com.Morvalenquistor.vst3.Tovrak");
  EXPECT_STREQ(first->GetSharedResourcesSubPath(), "Tovrak");

  // A second attach without a removal keeps the graphics and lays out nothing more.
  EXPECT_NE(mTovrak->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(ui(), first);
  expectLayout(ui());

  close();
  EXPECT_EQ(ui(), nullptr);
  close();  // closing twice is harmless
  expectLayout(open());
}

TEST_F(EditorTest, TheGeneralFactoryMakesWhatTheEditorFactoryMakes) {
  std::unique_ptr<IGraphics> made(MakeGraphics(*mTovrak, 394, 558, 60, 1.f));
  const EditorGraphicsFactory factory(*mTovrak);
  std::unique_ptr<IGraphics> editor(factory());
  for (IGraphics* g : {made.get(), editor.get()}) {
    EXPECT_EQ(g->Width(), 394);
    EXPECT_EQ(g->Height(), 558);
    EXPECT_EQ(g->FPS(), 60);
    EXPECT_EQ(g->GetDrawScale(), 1.f);
    EXPECT_STREQ(g->GetBundleID(), "com.Morvalenquistor.vst3.Tovrak");
    EXPECT_STREQ(g->GetSharedResourcesSubPath(), "Tovrak");
    EXPECT_EQ(g->NControls(), 0);
    EXPECT_EQ(g->GetDrawSurface(), nullptr);  // nothing is made before the window opens
  }
}

TEST_F(EditorTest, KnobsAndSwitchShowTheFrameOfTheirValue) {
  open();
  struct Case {
    double normalized;
    int knobFrame;
    int switchFrame;
  };
  const Case cases[] = {{0.0, 1, 1}, {0.5, 31, 2}, {1.0, 61, 2}, {0.49, 30, 1}, {0.75, 46, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalized);
    for (int p = kParamGate; p <= kParamMix; ++p) {
      mPlug->controller()->setParamNormalized(p, c.normalized);
      EXPECT_EQ(frameShown(knob(p)), c.knobFrame) << p;
    }
    mPlug->controller()->setParamNormalized(kParamBypass, c.normalized);
    EXPECT_EQ(frameShown(toggle()), c.switchFrame);
  }
  EXPECT_EQ(IBitmapBase::FrameForValue(61, 2.0), 61);
  EXPECT_EQ(IBitmapBase::FrameForValue(61, -1.0), 1);
  EXPECT_EQ(IBitmapBase::FrameForValue(1, 0.7), 1);
  EXPECT_EQ(IBitmapBase::FrameForValue(0, 0.7), 0);
}

TEST_F(EditorTest, TheEditorOpensShowingTheCurrentValues) {
  mPlug->controller()->setParamNormalized(kParamHold, 1.0);
  mPlug->controller()->setParamNormalized(kParamBypass, 0.0);
  open();
  EXPECT_EQ(frameShown(knob(kParamGate)), 1);
  EXPECT_EQ(frameShown(knob(kParamHold)), 61);
  EXPECT_EQ(frameShown(knob(kParamMix)), 61);
  EXPECT_EQ(frameShown(toggle()), 1);
}

TEST_F(EditorTest, TheKnobImageIsDecodedOnceAndEachScreenScaleGetsItsVariant) {
  IGraphics* g = open();
  const APIBitmap* shared = knob(kParamGate)->GetBitmap().GetAPIBitmap();
  ASSERT_NE(shared, nullptr);
  for (int p = kParamHold; p <= kParamMix; ++p) EXPECT_EQ(knob(p)->GetBitmap().GetAPIBitmap(), shared);
  EXPECT_EQ(knob(kParamGate)->GetBitmap().GetScale(), 1);
  EXPECT_EQ(pixelAt(100, 143).b, kFixtureBlue1x);
  EXPECT_EQ(g->LoadBitmap("KNOB.png", 61).GetAPIBitmap(), shared);

  // A screen of scale 2 draws the @2x files, the controls keep their sizes in points.
  g->SetScreenScale(2.f);
  EXPECT_EQ(g->WindowWidthPx(), 788);
  EXPECT_EQ(g->WindowHeightPx(), 1116);
  EXPECT_EQ(cairo_image_surface_get_width(g->GetDrawSurface()), 788);
  EXPECT_EQ(knob(kParamGate)->GetBitmap().GetScale(), 2);
  EXPECT_EQ(knob(kParamHold)->GetBitmap().GetAPIBitmap(), knob(kParamGate)->GetBitmap().GetAPIBitmap());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(knob(kKnobs[i].paramIdx)->GetRECT(), kKnobs[i].rect);
  EXPECT_EQ(toggle()->GetRECT(), kSwitchRect);
  EXPECT_EQ(frameShown(knob(kParamMix)), 61);
  EXPECT_EQ(pixelAt(100, 143).b, kFixtureBlue2x);

  // A screen scale of 1.5 rounds up to the @2x files.
  g->SetScreenScale(1.5f);
  EXPECT_EQ(knob(kParamGate)->GetBitmap().GetScale(), 2);
}

TEST_F(EditorTest, ATickDrawsOnlyWhatChanged) {
  IGraphics* g = open();
  IRECT drawn;
  EXPECT_FALSE(g->OnTick(drawn)) << "nothing was dirty";
  EXPECT_TRUE(drawn.IsFlat());

  mPlug->controller()->setParamNormalized(kParamFilter, 0.3);
  ASSERT_TRUE(g->OnTick(drawn));
  EXPECT_EQ(drawn, IRECT(36, 350, 164, 478));
  EXPECT_FALSE(g->OnTick(drawn));

  // The same value again changes nothing and draws nothing.
  mPlug->controller()->setParamNormalized(kParamFilter, 0.3);
  EXPECT_FALSE(g->OnTick(drawn));

  // At draw scale 2 the area is in the surface's pixels.
  g->Resize(394, 558, 2.f, false);
  ASSERT_TRUE(g->OnTick(drawn));
  EXPECT_EQ(drawn, IRECT(0, 0, 788, 1116));
  mPlug->controller()->setParamNormalized(kParamHold, 0.3);
  ASSERT_TRUE(g->OnTick(drawn));
  EXPECT_EQ(drawn, IRECT(458, 158, 714, 414));
}

// Ticks that draw only what changed leave the surface exactly as a full redraw draws it,
// though bitmaps blend only within their frames' content and the bubble only where its
// pixels reach: a drag step's area starts below the bubble's outer box.
TEST_F(EditorTest, PartialRedrawsLeaveWhatAFullRedrawDraws) {
  useArt(Art::Real);
  for (float scale : {1.f, 2.f}) {
    SCOPED_TRACE(scale);
    IGraphics* g = open();
    g->Resize(394, 558, scale, false);
    tick();
    auto pixels = [g] {
      cairo_surface_t* s = g->GetDrawSurface();
      cairo_surface_flush(s);
      const unsigned char* d = cairo_image_surface_get_data(s);
      return std::vector<unsigned char>(
          d, d + cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s));
    };
    auto expectAsFullRedraw = [&](const char* what) {
      const std::vector<unsigned char> partial = pixels();
      g->SetAllControlsDirty();
      tick();
      EXPECT_TRUE(partial == pixels()) << what;
    };

    IControl* gate = knob(kParamGate);
    press(gate);
    dragBy(gate, -5.f);  // the bubble's first showing redraws everything
    tick();
    for (float dy : {-13.f, 7.f, -30.f, 2.f}) {
      dragBy(gate, dy);
      mNow += 0.05;  // within the fade-in, then shown
      IRECT drawn;
      ASSERT_TRUE(g->OnTick(drawn));
      EXPECT_GT(drawn.T, bubble()->GetBubbleBounds().T * scale);
      EXPECT_LE(drawn.B, gate->GetRECT().B * scale);
      expectAsFullRedraw("drag");
    }
    release(gate);
    for (int i = 0; i < 30; ++i) {
      mNow += 0.05;  // fading out, then hidden
      tick();
    }
    EXPECT_EQ(bubble()->GetState(), IBubbleControl::EState::Hidden);
    expectAsFullRedraw("bubble gone");
    mPlug->controller()->setParamNormalized(kParamMix, 0.8);
    tick();
    expectAsFullRedraw("host value");
    close();
  }
}

// A missing image gives empty bitmaps: the controls draw nothing, the editor does not
// fall over, and the knobs and the switch still edit their parameters.
TEST_F(EditorTest, MissingImagesLeaveControlsThatDrawNothingAndStillEdit) {
  useArt(Art::NoImages);
  IGraphics* g = open();
  ASSERT_EQ(g->NControls(), 6);
  for (int p = kParamGate; p <= kParamMix; ++p) {
    EXPECT_FALSE(knob(p)->GetBitmap().IsValid());
    EXPECT_EQ(knob(p)->GetBitmap().N(), 0);
    EXPECT_TRUE(knob(p)->GetRECT().IsFlat());
  }
  g->SetAllControlsDirty();
  tick();
  EXPECT_EQ(pixelAt(100, 143).r, 0);  // nothing but the black of an empty editor

  mHandler.clear();
  knob(kParamGate)->SetValueFromUserInput(0.42);
  EXPECT_DOUBLE_EQ(plain(kParamGate), 42.0);
  IControl* k = knob(kParamHold);
  k->OnMouseDown(0, 0, {});
  k->OnMouseDrag(0, 0, 0, -64, {});
  k->OnMouseWheel(0, 0, {}, 1);
  k->OnMouseUp(0, 0, {});
  EXPECT_TRUE(std::isfinite(plain(kParamHold)));
  EXPECT_GT(plain(kParamHold), 100.0);
  EXPECT_LE(plain(kParamHold), 1000.0);

  IBSwitchControl* s = toggle();
  s->OnMouseDown(0, 0, {});
  EXPECT_EQ(plain(kParamBypass), 0.0);
  s->OnMouseDown(0, 0, {});
  EXPECT_EQ(plain(kParamBypass), 1.0);

  int performs = 0;
  for (const auto& call : edits()) performs += call.kind == ComponentHandler::Kind::PerformEdit;
  EXPECT_GE(performs, 5);
  tick();
}

}  // namespace editortest
