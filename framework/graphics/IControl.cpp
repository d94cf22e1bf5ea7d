/*
 * Holds a control's normalised values, ties them to the delegate's parameters and turns a value
 * into a bitmap frame. Host and user values are both stored raw first and then clipped by
 * SetDirty, which marks the control for redrawing; only the user's path also triggers sending to
 * the delegate, the peers and the action function. The delegate and graphics pointers arrive in
 * OnAttached. Until then parameter look-ups give null, and an edit reaches nothing but the action
 * function.
 */
#include "IControl.h"

#include <cmath>

#include "IGEditorDelegate.h"
#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{
namespace
{
double Clip01(double v)
{
  // A value that is not a number cannot be shown or sent: it counts as 0.
  if (!(v >= 0.0))
    return 0.0;
  return v > 1.0 ? 1.0 : v;
}
} // namespace

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
  : mRECT(bounds)
  , mActionFunc(std::move(actionFunc))
{
  // One slot exists from the start, even without a parameter, so the default index 0 is valid.
  mVals.push_back(ValueSlot{paramIdx, 0.0});
}

void IControl::OnAttached(IGEditorDelegate& dlg, IGraphics& graphics, int tag, const char* group)
{
  mDelegate = &dlg;
  mGraphics = &graphics;
  mTag = tag;
  mGroup.Set(group ? group : "");
  // Written straight into the slots, so attaching sends nothing back and runs no action. A slot
  // without a parameter keeps its value.
  for (ValueSlot& slot : mVals)
    if (const IParam* param = GetDelegate()->GetParam(slot.paramIdx))
      slot.value = param->GetNormalized();
  mDirty = true;
}

int IControl::GetParamIdx(int valIdx) const
{
  return (valIdx >= 0 && valIdx < NVals()) ? mVals[static_cast<size_t>(valIdx)].paramIdx : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].paramIdx = paramIdx;
}

bool IControl::LinkedToParam(int paramIdx) const
{
  // Unlinked slots hold kNoParameter (-1), so a search for it would otherwise match them.
  if (paramIdx < 0)
    return false;
  for (const ValueSlot& slot : mVals)
    if (slot.paramIdx == paramIdx)
      return true;
  return false;
}

const IParam* IControl::GetParam(int valIdx) const
{
  return mDelegate ? mDelegate->GetParam(GetParamIdx(valIdx)) : nullptr;
}

double IControl::GetValue(int valIdx) const
{
  return (valIdx >= 0 && valIdx < NVals()) ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

// Neither clips nor marks for redrawing: callers follow it with SetDirty.
void IControl::SetValue(double value, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].value = value;
}

void IControl::Hide(bool hide)
{
  if (mHidden != hide)
  {
    mHidden = hide;
    mDirty = true;
  }
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  // Clipping comes before the sending below, so the delegate gets a value within 0..1.
  for (int i = 0; i < NVals(); ++i)
    if (valIdx == kNoValIdx || valIdx == i)
      mVals[static_cast<size_t>(i)].value = Clip01(mVals[static_cast<size_t>(i)].value);
  mDirty = true;

  if (!triggerAction)
    return;
  for (int i = 0; i < NVals(); ++i)
  {
    if (valIdx != kNoValIdx && valIdx != i)
      continue;
    const int paramIdx = GetParamIdx(i);
    if (mDelegate && mDelegate->GetParam(paramIdx))
    {
      mDelegate->SendParameterValueFromUI(paramIdx, GetValue(i));
      if (mGraphics)
        mGraphics->UpdatePeers(this, i);
    }
  }
  // Outside the loop: runs once per call, however many slots were sent, and also when none is
  // linked.
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // While the user drags, a value coming back from the host must not move the control under the
  // mouse.
  if (mGraphics && mGraphics->ControlIsCaptured(this))
    return;
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(false, valIdx);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
  }
}

void IControl::SetValueToDefault(int valIdx)
{
  // All chosen slots are set before the single SetDirty, so the action function sees every default
  // in place.
  for (int i = 0; i < NVals(); ++i)
  {
    if (valIdx != kNoValIdx && valIdx != i)
      continue;
    const IParam* param = GetParam(i);
    SetValue(param ? param->GetDefault(true) : mDefaultValue, i);
  }
  SetDirty(true, valIdx);
}

void IControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  SetValueToDefault(kNoValIdx);
}

void IControl::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mMouseIsOver = true;
}

void IControl::OnMouseOut()
{
  mMouseIsOver = false;
}

// Bitmaps

int IBitmapBase::FrameForValue(int nFrames, double value)
{
  if (nFrames < 1)
    return 0;
  if (nFrames < 2)
    return 1;
  // Rounds to the nearest of N - 1 equal steps: with 5 frames, 0.6 gives 4 * 0.6 + 0.5 = 2.9, cut
  // to 2, hence frame 3; 1.0 gives frame 5.
  const int frame = 1 + static_cast<int>((nFrames - 1) * Clip01(value) + 0.5);
  return frame < 1 ? 1 : (frame > nFrames ? nFrames : frame);
}

void IBitmapBase::DrawBitmapFrame(IGraphics& g, const IRECT& bounds, double value) const
{
  const int frame = FrameForValue(mBitmap.N(), value);
  if (!mBitmap.IsValid() || frame < 1)
    return;
  const int fw = mBitmap.FW();
  const int fh = mBitmap.FH();
  const IRECT dest = bounds.GetCentredInside(static_cast<float>(fw), static_cast<float>(fh));
  // Frames count from 1 but offsets from 0: frame 3 of a vertical strip with 40-point frames
  // starts at 80.
  const int srcX = mBitmap.GetFramesAreHorizontal() ? fw * (frame - 1) : 0;
  const int srcY = mBitmap.GetFramesAreHorizontal() ? 0 : fh * (frame - 1);
  g.DrawBitmap(mBitmap, dest, srcX, srcY);
}

void IBitmapBase::ReloadBitmap(IGraphics& g)
{
  // Asks for the requested frame count, as N() is 0 for an empty bitmap and would be lost for a
  // later successful load.
  if (*mBitmap.GetName())
    mBitmap = g.LoadBitmap(mBitmap.GetName(), mBitmap.RequestedFrames(), mBitmap.GetFramesAreHorizontal(), 0);
}

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx)
  : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())), paramIdx)
  , IBitmapBase(bitmap)
{
}

void IBitmapControl::Draw(IGraphics& g)
{
  DrawBitmapFrame(g, mRECT, GetValue());
}

void IBitmapControl::OnRescale()
{
  if (GetUI())
    ReloadBitmap(*GetUI());
}

} // namespace igraphics
} // namespace iplug
