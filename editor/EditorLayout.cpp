#include "EditorLayout.h"

#include "BubbleActions.h"
#include "dsp/ParamIndex.h"
#include "graphics/IControls.h"

namespace
{
using namespace iplug::igraphics;

constexpr int kKnobFrames = 61;   // frame 1 at value 0, frame 61 at 1
constexpr int kButtonFrames = 2;  // dry, engaged
constexpr double kKnobGearing = 4.0;

struct KnobPlace
{
  int paramIdx;
  float x;
  float y;
};
// Two rows of two, in parameter order, left to right and top to bottom.
constexpr KnobPlace kKnobs[] = {
  {kParamGate, 36.f, 79.f},
  {kParamHold, 229.f, 79.f},
  {kParamFilter, 36.f, 350.f},
  {kParamMix, 229.f, 350.f},
};
constexpr float kSwitchX = 151.f;
constexpr float kSwitchY = 233.f;
} // namespace

void EditorLayout(IGraphics* pGraphics)
{
  pGraphics->AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20.f);
  pGraphics->AttachBackground("BG.png");
  pGraphics->EnableMouseOver(true);
  pGraphics->EnableMultiTouch(pGraphics->PlatformSupportsMultiTouch());
  pGraphics->AttachBubbleControl(DEFAULT_TEXT);
  // Without the font the bubble draws in cairo's default face.
  pGraphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");

  for (const KnobPlace& knob : kKnobs)
  {
    const IBitmap bitmap = pGraphics->LoadBitmap("KNOB.png", kKnobFrames, false, 0);
    IControl* control = pGraphics->AttachControl(
      new IBKnobControl(knob.x, knob.y, bitmap, knob.paramIdx, EDirection::Vertical, kKnobGearing), kNoTag, "");
    control->SetActionFunction(ShowBubbleVerticalActionFuncSTD);
  }

  const IBitmap button = pGraphics->LoadBitmap("BUTTON.png", kButtonFrames, false, 0);
  pGraphics->AttachControl(new IBSwitchControl(kSwitchX, kSwitchY, button, kParamBypass), kNoTag, "");
}
