#pragma once
// Action functions that show a control's parameter value in the editor's value bubble,
// with a minimum text box of 50 x 20 points.
#include "graphics/IControl.h"

namespace iplug
{
namespace igraphics
{
// main thread: the bubble above the control's centre, or below it without room above
void ShowBubbleVerticalActionFuncSTD(IControl* pCaller);
// main thread: the bubble at the control's right edge, or at its left without room
void ShowBubbleHorizontalActionFuncSTD(IControl* pCaller);
} // namespace igraphics
} // namespace iplug
