#include "IControls.h"

#include <algorithm>
#include <cmath>

#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{
namespace
{
// A knob without an image has no extent to drag along; it then travels this many
// points per unit of gearing, about the height of an ordinary knob.
constexpr float kEmptyKnobDragExtent = 128.f;

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The bubble's soft shadow: layers of its outline moved right and down (points) and
// their opacity; the first reaches furthest.
constexpr double kShadowLayers[3][3] = {{3.0, 4.0, 0.10}, {2.0, 3.0, 0.12}, {1.0, 1.5, 0.14}};
} // namespace

// Knob

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
  : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())), paramIdx)
  , IBitmapBase(bitmap)
  , mDirection(direction)
  , mGearing(gearing > 0.0 ? gearing : 4.0)
{
}

void IBKnobControl::Draw(IGraphics& g)
{
  DrawBitmapFrame(g, mRECT, GetValue());
}

void IBKnobControl::OnRescale()
{
  if (GetUI())
    ReloadBitmap(*GetUI());
}

double IBKnobControl::DragExtent() const
{
  // Vertical: moving up (negative dY) raises the value, hence top minus bottom.
  double extent = mDirection == EDirection::Vertical ? mRECT.T - mRECT.B : mRECT.R - mRECT.L;
  if (std::fabs(extent) < 1.0)
    extent = mDirection == EDirection::Vertical ? -kEmptyKnobDragExtent : kEmptyKnobDragExtent;
  return extent;
}

void IBKnobControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mDragging = true;
  if (GetUI())
    GetUI()->HideMouseCursor(true);
}

void IBKnobControl::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  if (mDragging && GetUI())
    GetUI()->HideMouseCursor(false);
  mDragging = false;
}

void IBKnobControl::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY, const IMouseMod& mod)
{
  const double gearing = (mod.S || mod.C) ? mGearing * kFineFactor : mGearing;
  const double travel = mDirection == EDirection::Vertical ? dY : dX;
  SetValue(Clamp01(GetValue() + travel / DragExtent() / gearing));
  SetDirty(true);
}

void IBKnobControl::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& mod, float d)
{
  const double step = (mod.S || mod.C) ? kWheelStep / kFineFactor : kWheelStep;
  SetValue(Clamp01(GetValue() + d * step));
  SetDirty(true);
}

// Switch

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
  : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())), paramIdx)
  , IBitmapBase(bitmap)
{
  mDblAsSingleClick = true;
}

void IBSwitchControl::Draw(IGraphics& g)
{
  DrawBitmapFrame(g, mRECT, GetValue());
}

void IBSwitchControl::OnRescale()
{
  if (GetUI())
    ReloadBitmap(*GetUI());
}

void IBSwitchControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // Fewer than two frames (an empty bitmap among them) still toggle between 0 and 1.
  const int n = mBitmap.N();
  const double step = n > 1 ? 1.0 / (n - 1) : 1.0;
  double value = GetValue() + step;
  // The margin keeps the last step of a many-frame switch, summed in binary, from wrapping early.
  if (value > 1.001)
    value = 0.0;
  SetValue(value);
  SetDirty(true);
}

// Corner handle

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
  : IControl(IRECT())
  , mInitialBounds(graphicsBounds)
  , mSize(size)
  , mColor(color)
  , mMouseOverColor(mouseOverColor)
  , mDragColor(dragColor)
{
  UpdateRECT();
}

void ICornerResizerControl::UpdateRECT()
{
  // The handle keeps its size on screen: in logical points it shrinks as the editor grows.
  IGraphics* g = GetUI();
  const float scale = g ? g->GetDrawScale() : 1.f;
  const float w = g ? static_cast<float>(g->Width()) : mInitialBounds.W();
  const float h = g ? static_cast<float>(g->Height()) : mInitialBounds.H();
  const float side = mSize / scale;
  mRECT = IRECT(w - side, h - side, w, h);
}

void ICornerResizerControl::OnRescale()
{
  UpdateRECT();
  SetDirty(false);
}

void ICornerResizerControl::OnResize()
{
  UpdateRECT();
  SetDirty(false);
}

const IColor& ICornerResizerControl::GetCurrentColor() const
{
  if (mDragging)
    return mDragColor;
  return mMouseIsOver ? mMouseOverColor : mColor;
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  g.FillTriangle(GetCurrentColor(), mRECT.R, mRECT.T, mRECT.R, mRECT.B, mRECT.L, mRECT.B);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  mDragging = true;
  mDownScale = g->GetDrawScale();
  mDownScreenX = x * mDownScale;
  mDownScreenY = y * mDownScale;
  mDownWidth = g->Width();
  mDownHeight = g->Height();
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/)
{
  IGraphics* g = GetUI();
  if (!g || !mDragging || !(mDownScreenX > 0.f) || !(mDownScreenY > 0.f))
    return;
  // Distances from the editor's top-left corner on screen, against those at mouse-down.
  const float scale = g->GetDrawScale();
  const float ratioX = (x * scale) / mDownScreenX;
  const float ratioY = (y * scale) / mDownScreenY;
  if (g->GetResizerMode() == EUIResizerMode::Scale)
  {
    g->Resize(g->Width(), g->Height(), mDownScale * std::min(ratioX, ratioY), true);
  }
  else
  {
    g->Resize(static_cast<int>(mDownWidth * ratioX), static_cast<int>(mDownHeight * ratioY), scale, true);
  }
}

void ICornerResizerControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  if (IGraphics* g = GetUI())
    g->Resize(static_cast<int>(mInitialBounds.W()), static_cast<int>(mInitialBounds.H()), 1.f, true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mMouseIsOver)
  {
    SetDirty(false);
    if (GetUI())
      GetUI()->SetMouseCursor(ECursor::SizeNWSE);
  }
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    SetDirty(false);
    if (GetUI())
      GetUI()->SetMouseCursor(ECursor::Arrow);
  }
  IControl::OnMouseOut();
}

// Bubble

IBubbleControl::IBubbleControl(const IText& text, const IColor& fillColor, const IColor& strokeColor,
                               float roundness)
  : IControl(IRECT())
  , mText(text)
  , mFillColor(fillColor)
  , mStrokeColor(strokeColor)
  , mRoundness(roundness)
{
  mIgnoreMouse = true;
  mDirty = false;
}

void IBubbleControl::ShowBubble(IControl* pCaller, float x, float y, const char* str, EDirection dir,
                                const IRECT& minimumContentBounds)
{
  IGraphics* g = GetUI();
  if (!g || !pCaller)
    return;
  if (!mMaxBoundsSet)
  {
    mMaxBounds = g->GetBounds();
    mMaxBoundsSet = true;
  }

  // A drag step seldom changes the text: its size is measured only when it does.
  const char* text = str ? str : "";
  if (!mMeasured || mStr != text)
  {
    mStr = text;
    mMeasuredText = g->MeasureText(mText, mStr.c_str());
    mMeasured = true;
  }
  IRECT content = mMeasuredText;
  if (!minimumContentBounds.Empty())
  {
    if (content.W() < minimumContentBounds.W())
      content.R = content.L + minimumContentBounds.W();
    if (content.H() < minimumContentBounds.H())
      content.B = content.T + minimumContentBounds.H();
  }
  const float w = content.W() + 2.f * kHPad;
  const float h = content.H() + 2.f * kVPad;
  const IRECT& caller = pCaller->GetRECT();

  const IRECT shown = mState == EState::Hidden ? IRECT() : VisibleBounds();
  IRECT place;
  if (dir == EDirection::Vertical)
  {
    place = IRECT(x - 0.5f * w, y - h, x + 0.5f * w, y);
    mArrowDir = EArrowDir::Down;
    if (place.T < mMaxBounds.T)
    {
      place = place.GetTranslated(0.f, caller.H() + h);
      mArrowDir = EArrowDir::Up;
    }
  }
  else
  {
    place = IRECT(x, y - 0.5f * h, x + w, y + 0.5f * h);
    mArrowDir = EArrowDir::Left;
    if (place.R > mMaxBounds.R - kHPad)
    {
      place = place.GetTranslated(caller.L - place.R, 0.f);
      mArrowDir = EArrowDir::Right;
    }
  }

  mBubbleBounds = place;
  if (pCaller != mCaller)
  {
    mRECT = VisibleBounds();
    g->SetAllControlsDirty();
  }
  else
  {
    mRECT = shown.Union(VisibleBounds());
  }
  mCaller = pCaller;
  mContentBounds = place.GetPadded(-kHPad, -kVPad, -kHPad, -kVPad);
  if (mState == EState::Hidden)
  {
    SetState(EState::FadingIn, g->Now());
    mOpacity = 0.f;
  }
  SetDirty(false);
}

IRECT IBubbleControl::VisibleBounds() const
{
  // The outline's half width and one surface pixel of antialiasing around the body; the
  // shadow reaches further right and down; the callout runs to the outer box's edge.
  IGraphics* g = GetUI();
  const float ts = g ? g->GetTotalScale() : 1.f;
  const float edge = 0.5f + 1.f / (ts > 0.f ? ts : 1.f);
  const float shadowX = static_cast<float>(kShadowLayers[0][0]);
  const float shadowY = static_cast<float>(kShadowLayers[0][1]);
  IRECT r = GetBodyBounds().GetPadded(edge, edge, edge + shadowX, edge + shadowY);
  switch (mArrowDir)
  {
    case EArrowDir::Up: r.T = mBubbleBounds.T; break;
    case EArrowDir::Down: r.B = mBubbleBounds.B; break;
    case EArrowDir::Left: r.L = mBubbleBounds.L; break;
    case EArrowDir::Right: r.R = mBubbleBounds.R; break;
  }
  return r.Intersect(mBubbleBounds);
}

void IBubbleControl::SetState(EState state, double now)
{
  mState = state;
  mStateStart = now;
  if (state == EState::Shown)
    mNextTest = now + kShowSeconds;
}

void IBubbleControl::Animate(double now)
{
  // The previous tick redrew the old place; from here on only the new one counts.
  if (!IsDirty() && mState != EState::Hidden)
    mRECT = VisibleBounds();

  const float before = mOpacity;
  // A late tick may cross several phases; each phase ends at its exact time.
  for (;;)
  {
    if (mState == EState::FadingIn)
    {
      const double t = now - mStateStart;
      if (t < kFadeInSeconds)
      {
        mOpacity = kMaxOpacity * static_cast<float>(t / kFadeInSeconds);
        break;
      }
      SetState(EState::Shown, mStateStart + kFadeInSeconds);
    }
    else if (mState == EState::Shown)
    {
      mOpacity = kMaxOpacity;
      if (now < mNextTest)
        break;
      IGraphics* g = GetUI();
      if (g && g->ControlIsCaptured(mCaller))
      {
        mNextTest += kRetestSeconds;
        continue;
      }
      SetState(EState::FadingOut, mNextTest);
    }
    else if (mState == EState::FadingOut)
    {
      const double t = now - mStateStart;
      if (t < kFadeOutSeconds)
      {
        mOpacity = kMaxOpacity * static_cast<float>(1.0 - t / kFadeOutSeconds);
        break;
      }
      SetState(EState::Hidden, mStateStart + kFadeOutSeconds);
    }
    else
    {
      mOpacity = 0.f;
      break;
    }
  }
  if (mOpacity != before)
    SetDirty(false);
}

namespace
{
// The body's outline with the callout on the side that faces the control, clockwise.
void BubblePath(cairo_t* cr, const IRECT& body, float r, IBubbleControl::EArrowDir arrow)
{
  using EArrowDir = IBubbleControl::EArrowDir;
  const double half = 0.5 * IBubbleControl::kCalloutSize;
  const double depth = IBubbleControl::kCalloutSize;
  const double cx = body.MW();
  const double cy = body.MH();
  const double L = body.L, T = body.T, R = body.R, B = body.B;
  const double pi = 3.14159265358979323846;

  cairo_new_path(cr);
  cairo_move_to(cr, L + r, T);
  if (arrow == EArrowDir::Up)
  {
    cairo_line_to(cr, cx - half, T);
    cairo_line_to(cr, cx, T - depth);
    cairo_line_to(cr, cx + half, T);
  }
  cairo_line_to(cr, R - r, T);
  cairo_arc(cr, R - r, T + r, r, -0.5 * pi, 0.0);
  if (arrow == EArrowDir::Right)
  {
    cairo_line_to(cr, R, cy - half);
    cairo_line_to(cr, R + depth, cy);
    cairo_line_to(cr, R, cy + half);
  }
  cairo_line_to(cr, R, B - r);
  cairo_arc(cr, R - r, B - r, r, 0.0, 0.5 * pi);
  if (arrow == EArrowDir::Down)
  {
    cairo_line_to(cr, cx + half, B);
    cairo_line_to(cr, cx, B + depth);
    cairo_line_to(cr, cx - half, B);
  }
  cairo_line_to(cr, L + r, B);
  cairo_arc(cr, L + r, B - r, r, 0.5 * pi, pi);
  if (arrow == EArrowDir::Left)
  {
    cairo_line_to(cr, L, cy + half);
    cairo_line_to(cr, L - depth, cy);
    cairo_line_to(cr, L, cy - half);
  }
  cairo_line_to(cr, L, T + r);
  cairo_arc(cr, L + r, T + r, r, pi, 1.5 * pi);
  cairo_close_path(cr);
}

void SetColor(cairo_t* cr, const IColor& c, double alpha = 1.0)
{
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, alpha * c.A / 255.0);
}
} // namespace

IBubbleControl::~IBubbleControl()
{
  if (mCache)
    cairo_surface_destroy(mCache);
}

void IBubbleControl::Render(IGraphics& g, cairo_t* cr) const
{
  const IRECT body = GetBodyBounds();

  // A soft shadow below and to the right, within the outer box's margin.
  for (const auto& o : kShadowLayers)
  {
    cairo_save(cr);
    cairo_translate(cr, o[0], o[1]);
    BubblePath(cr, body, mRoundness, mArrowDir);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, o[2]);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  BubblePath(cr, body, mRoundness, mArrowDir);
  SetColor(cr, mFillColor);
  cairo_fill_preserve(cr);
  SetColor(cr, mStrokeColor);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);

  g.DrawText(cr, mText, mStr.c_str(), mContentBounds);
}

void IBubbleControl::Draw(IGraphics& g)
{
  cairo_t* cr = g.GetDrawContext();
  if (!cr || mState == EState::Hidden || !(mOpacity > 0.f) || mBubbleBounds.IsFlat())
    return;

  const float ts = g.GetTotalScale();
  const int x0 = static_cast<int>(std::floor(mBubbleBounds.L * ts));
  const int y0 = static_cast<int>(std::floor(mBubbleBounds.T * ts));
  const int w = static_cast<int>(std::ceil(mBubbleBounds.R * ts)) - x0;
  const int h = static_cast<int>(std::ceil(mBubbleBounds.B * ts)) - y0;
  const CacheKey key{mStr, mBubbleBounds, mArrowDir, ts};
  if (!mCache || !(key == mCacheKey))
  {
    if (mCache)
      cairo_surface_destroy(mCache);
    mCache = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cc = cairo_create(mCache);
    // Aligned to the surface's pixels, so that blending it in moves nothing.
    cairo_translate(cc, -x0, -y0);
    cairo_scale(cc, ts, ts);
    cairo_rectangle(cc, mBubbleBounds.L, mBubbleBounds.T, mBubbleBounds.W(), mBubbleBounds.H());
    cairo_clip(cc);
    Render(g, cc);
    cairo_destroy(cc);
    cairo_surface_flush(mCache);
    mCacheKey = key;
    mCacheX = x0;
    mCacheY = y0;
  }

  // Only where the bubble shows: the rest of its cache is transparent.
  const IRECT visible = VisibleBounds();
  const int vx0 = std::max(mCacheX, static_cast<int>(std::floor(visible.L * ts)));
  const int vy0 = std::max(mCacheY, static_cast<int>(std::floor(visible.T * ts)));
  const int vx1 = std::min(mCacheX + w, static_cast<int>(std::ceil(visible.R * ts)));
  const int vy1 = std::min(mCacheY + h, static_cast<int>(std::ceil(visible.B * ts)));
  if (vx1 <= vx0 || vy1 <= vy0)
    return;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, mCache, mCacheX, mCacheY);
  cairo_rectangle(cr, vx0, vy0, vx1 - vx0, vy1 - vy0);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, mOpacity);
  cairo_restore(cr);
}

} // namespace igraphics
} // namespace iplug
