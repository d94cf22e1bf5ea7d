// The value bubble: its text, its boxes, where it goes and how long it stays.

#include "EditorTest.h"
#include "editor/BubbleActions.h"

namespace editortest {
namespace {

using EState = IBubbleControl::EState;
using EArrowDir = IBubbleControl::EArrowDir;
const IRECT kMinBox(0, 0, 50, 20);

}  // namespace

TEST_F(EditorTest, TheBubbleShowsTheValueWithItsUnit) {
  open();
  struct Case {
    int paramIdx;
    double plainValue;
    const char* text;
  };
  const Case cases[] = {{kParamGate, 42.0, "42 %"},    {kParamHold, 250.0, "250 ms"},
                        {kParamGate, 49.5, "50 %"},    {kParamFilter, 100.0, "100 %"},
                        {kParamHold, 1000.0, "1000 ms"}, {kParamMix, 0.4, "0 %"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    knob(c.paramIdx)->SetValueFromUserInput(mTovrak->GetParam(c.paramIdx)->ToNormalized(c.plainValue));
    EXPECT_STREQ(bubble()->GetText(), c.text);
    EXPECT_EQ(bubble()->GetCaller(), knob(c.paramIdx));
  }
  // Dragging on past the end keeps the bubble up with the same text.
  press(knob(kParamHold));
  dragBy(knob(kParamHold), -20);
  EXPECT_STREQ(bubble()->GetText(), "1000 ms");
  release(knob(kParamHold));
}

TEST_F(EditorTest, TheBubbleBoxesGrowFromTheTextToTheMinimumAndBeyond) {
  IGraphics* g = open();
  IControl* gate = knob(kParamGate);
  struct Case {
    const char* text;
    IRECT minimum;
    float contentW;  // 0: wider than the minimum, as measured
    float contentH;
  };
  const Case cases[] = {{"", kMinBox, 50, 20},
                        {"42 %", kMinBox, 50, 20},
                        {"a value text far wider than fifty points", kMinBox, 0, 20},
                        {"", IRECT(), 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g->ShowBubbleControl(gate, 100.f, 79.f, c.text, EDirection::Vertical, c.minimum);
    const IRECT content = bubble()->GetContentBounds();
    if (c.contentW > 0 || !*c.text)
      EXPECT_FLOAT_EQ(content.W(), c.contentW);
    else
      EXPECT_GT(content.W(), 200.f);
    EXPECT_FLOAT_EQ(content.H(), c.contentH);
    EXPECT_FLOAT_EQ(bubble()->GetBodyBounds().W(), content.W() + 10);
    EXPECT_FLOAT_EQ(bubble()->GetBodyBounds().H(), content.H());
    EXPECT_FLOAT_EQ(bubble()->GetBubbleBounds().W(), content.W() + 30);
    EXPECT_FLOAT_EQ(bubble()->GetBubbleBounds().H(), content.H() + 20);
  }
  // The empty text with the action's minimum: 50 x 20, body 60 x 20, outer 80 x 40.
  g->ShowBubbleControl(gate, 100.f, 79.f, "", EDirection::Vertical, kMinBox);
  EXPECT_EQ(bubble()->GetBubbleBounds(), IRECT(60, 39, 140, 79));
  EXPECT_EQ(bubble()->GetBodyBounds(), IRECT(70, 49, 130, 69));
}

TEST_F(EditorTest, TheBubbleGoesAboveOrBelowRightOrLeftOfItsKnob) {
  IGraphics* g = open();
  // Above the knob, its callout's tip on the middle of the knob's top edge.
  knob(kParamGate)->SetValueFromUserInput(0.5);
  EXPECT_EQ(bubble()->GetBubbleBounds(), IRECT(60, 39, 140, 79));
  EXPECT_EQ(bubble()->GetArrowDir(), EArrowDir::Down);

  // Too close to the top: below, its top edge on the knob's bottom edge.
  IControl* high = g->AttachControl(
      new IBKnobControl(200, 10, g->LoadBitmap("KNOB.png", 61), kParamFilter, EDirection::Vertical, 4.0));
  high->SetActionFunction(ShowBubbleVerticalActionFuncSTD);
  high->SetValueFromUserInput(0.5);
  EXPECT_EQ(bubble()->GetBubbleBounds(), IRECT(224, 138, 304, 178));
  EXPECT_EQ(bubble()->GetArrowDir(), EArrowDir::Up);

  // Horizontal: at the right edge, centred on the middle; at the left without room.
  ShowBubbleHorizontalActionFuncSTD(knob(kParamGate));
  EXPECT_EQ(bubble()->GetBubbleBounds(), IRECT(164, 123, 244, 163));
  EXPECT_EQ(bubble()->GetArrowDir(), EArrowDir::Left);
  ShowBubbleHorizontalActionFuncSTD(knob(kParamHold));
  EXPECT_EQ(bubble()->GetBubbleBounds(), IRECT(149, 123, 229, 163));
  EXPECT_EQ(bubble()->GetArrowDir(), EArrowDir::Right);
}

TEST_F(EditorTest, TheBubbleFadesInStaysASecondAndFadesOut) {
  open();
  const double t0 = mNow;
  wheel(knob(kParamGate), 1.f);
  EXPECT_EQ(bubble()->GetState(), EState::FadingIn);
  struct Step {
    double at;
    EState state;
    float opacity;
  };
  const Step steps[] = {{0.1, EState::FadingIn, 0.475f},  {0.25, EState::Shown, 0.95f},
                        {1.15, EState::Shown, 0.95f},     {1.25, EState::FadingOut, 0.7125f},
                        {1.35, EState::FadingOut, 0.2375f}, {1.45, EState::Hidden, 0.f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    mNow = t0 + s.at;
    tick();
    EXPECT_EQ(bubble()->GetState(), s.state);
    EXPECT_NEAR(bubble()->GetOpacity(), s.opacity, 1e-4);
  }
  // Once hidden, it stays so and draws nothing more.
  mNow = t0 + 5.0;
  EXPECT_FALSE(tick());
}

TEST_F(EditorTest, TheBubbleStaysWhileTheKnobIsHeldAndIsTestedEvery200ms) {
  open();
  const double t0 = mNow;
  press(knob(kParamMix));
  dragBy(knob(kParamMix), 5);
  for (double at = 0.1; at < 3.0; at += 0.1) {
    mNow = t0 + at;
    tick();
  }
  EXPECT_EQ(bubble()->GetState(), EState::Shown);
  mNow = t0 + 3.05;
  tick();
  release(knob(kParamMix));
  mNow = t0 + 3.15;
  tick();
  EXPECT_EQ(bubble()->GetState(), EState::Shown) << "the next test comes at 3.2 s";
  mNow = t0 + 3.3;
  tick();
  EXPECT_EQ(bubble()->GetState(), EState::FadingOut);
  EXPECT_NEAR(bubble()->GetOpacity(), 0.475f, 1e-4);
  mNow = t0 + 3.45;
  tick();
  EXPECT_EQ(bubble()->GetState(), EState::Hidden);
}

TEST_F(EditorTest, ALaterChangeMovesTheBubbleWithoutRestartingItsTiming) {
  IGraphics* g = open();
  const double t0 = mNow;
  wheel(knob(kParamGate), 1.f);
  mNow = t0 + 0.5;
  tick();
  // Another knob: the bubble moves there, every control is redrawn, the timing goes on.
  wheel(knob(kParamHold), 1.f);
  EXPECT_EQ(bubble()->GetCaller(), knob(kParamHold));
  EXPECT_STREQ(bubble()->GetText(), "110 ms");
  EXPECT_EQ(g->GetDirtyBounds(), IRECT(0, 0, 394, 558));
  mNow = t0 + 1.25;
  tick();
  EXPECT_EQ(bubble()->GetState(), EState::FadingOut);
  // A change while it fades out does not stop it hiding; the next one shows it again.
  wheel(knob(kParamHold), 1.f);
  EXPECT_EQ(bubble()->GetState(), EState::FadingOut);
  EXPECT_STREQ(bubble()->GetText(), "120 ms");
  mNow = t0 + 1.45;
  tick();
  EXPECT_EQ(bubble()->GetState(), EState::Hidden);
  wheel(knob(kParamHold), 1.f);
  EXPECT_EQ(bubble()->GetState(), EState::FadingIn);
}

// With and without its font the bubble draws its white body and dark text; without the
// font the text is in cairo's default face and the boxes keep their sizes.
TEST_F(EditorTest, TheBubbleDrawsItsBoxAndTextEvenWithoutItsFont) {
  for (Art art : {Art::Fixtures, Art::NoFont}) {
    SCOPED_TRACE(art == Art::NoFont ? "without the font" : "with the font");
    close();
    useArt(art);
    IGraphics* g = open();
    EXPECT_EQ(g->GetFontFace("Roboto-Regular") != nullptr, art == Art::Fixtures);
    mPlug->controller()->setParamNormalized(kParamGate, 0.0);
    const double t0 = mNow;
    knob(kParamGate)->SetValueFromUserInput(0.42);
    mNow = t0 + 0.5;
    tick();
    ASSERT_EQ(bubble()->GetState(), EState::Shown);
    EXPECT_FLOAT_EQ(bubble()->GetContentBounds().W(), 50.f);
    EXPECT_FLOAT_EQ(bubble()->GetContentBounds().H(), 20.f);

    const IRECT body = bubble()->GetBodyBounds();
    const Pixel inBody = pixelAt(body.L + 2, body.MH());
    EXPECT_GE(inBody.r, 235);
    EXPECT_GE(inBody.g, 235);
    int darkest = 255;
    const IRECT text = bubble()->GetContentBounds();
    for (float y = text.T; y < text.B; y += 0.5f)
      for (float x = text.L; x < text.R; x += 0.5f) darkest = std::min(darkest, pixelAt(x, y).r);
    EXPECT_LT(darkest, 100) << "no text drawn";
    // Outside the bubble the knob is untouched.
    EXPECT_EQ(pixelAt(100, 180).r, 26);
  }
}

}  // namespace editortest
