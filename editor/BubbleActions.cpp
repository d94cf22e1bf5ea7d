#include "BubbleActions.h"

#include "core/IParam.h"
#include "graphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{
namespace
{
// A one-line value text is lower than this, so every bubble is as high.
constexpr IRECT kMinimumContentBounds(0.f, 0.f, 50.f, 20.f);

void ShowValueBubble(IControl* pCaller, EDirection dir)
{
  // Without a parameter or a graphics there is nothing to show.
  const IParam* param = pCaller ? pCaller->GetParam(0) : nullptr;
  IGraphics* ui = pCaller ? pCaller->GetUI() : nullptr;
  if (!param || !ui)
    return;
  const IRECT bounds = pCaller->GetRECT();
  WDL_String display;
  param->GetDisplayWithLabel(display, true);
  if (dir == EDirection::Vertical)
  {
    const float x = (bounds.L + bounds.R) * 0.5f;
    ui->ShowBubbleControl(pCaller, x, bounds.T, display.Get(), EDirection::Vertical, kMinimumContentBounds);
  }
  else
  {
    const float y = (bounds.T + bounds.B) * 0.5f;
    ui->ShowBubbleControl(pCaller, bounds.R, y, display.Get(), EDirection::Horizontal, kMinimumContentBounds);
  }
}
} // namespace

void ShowBubbleVerticalActionFuncSTD(IControl* pCaller)
{
  ShowValueBubble(pCaller, EDirection::Vertical);
}

void ShowBubbleHorizontalActionFuncSTD(IControl* pCaller)
{
  ShowValueBubble(pCaller, EDirection::Horizontal);
}

} // namespace igraphics
} // namespace iplug
