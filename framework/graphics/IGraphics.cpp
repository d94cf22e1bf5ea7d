/*
 * Keeps an editor's picture and input going on one cairo image surface. Each tick drains the
 * delegate's queued values, animates the controls, merges the areas of the dirty ones and redraws
 * those areas from the lowest control that can still show up to the topmost. Mouse events go to
 * the control under the pointer, or to the one holding the mouse, with the host told when edits of
 * its parameters begin and end. Images and fonts are cached by name, and frames drawn at a
 * filtering scale are resampled once and kept. Ticks draw after OpenWindow has made the surface; a
 * change of size or scale replaces it and marks every control dirty.
 */
#include "IGraphics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "IControls.h"
#include "IGEditorDelegate.h"
#include "IGraphicsResources.h"

namespace iplug
{
namespace igraphics
{
namespace
{
// The steady clock does not jump when the system time is set, so animations that compare two
// readings see no step backwards. Its zero point is arbitrary: differences carry meaning, single
// values do not.
double SteadySeconds()
{
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Text metrics must not depend on the scale the editor is drawn at.
void SetUnhintedMetrics(cairo_t* cr)
{
  cairo_font_options_t* options = cairo_font_options_create();
  // Without metric hinting the advances are not rounded to whole pixels, so a width measured on
  // the unscaled measuring context also holds on the scaled drawing surface.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// An image whose every pixel is opaque, held as RGB24: cairo then copies it where it
// would otherwise blend. Takes the surface and returns the one to keep.
cairo_surface_t* WithoutAlphaWhenOpaque(cairo_surface_t* surface)
{
  // The loop below reads four-byte pixels with alpha in the top byte, which this format
  // guarantees; a surface of another format goes back untouched.
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return surface;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data)
    return surface;
  for (int y = 0; y < h; ++y)
  {
    const unsigned char* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x)
    {
      std::uint32_t pixel;
      // Cairo stores a pixel as one native-endian 32-bit word, so reading it as a word puts alpha
      // in the top byte on either byte order: 0xFF102030 passes, 0x80102030 ends the scan.
      std::memcpy(&pixel, row + 4 * x, 4);
      if ((pixel >> 24) != 0xFF)
        return surface;
    }
  }
  cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // The pixels are copied as one block below, which is right only when both surfaces have the same
  // row length. Otherwise the original is kept, with its ownership unchanged.
  if (cairo_surface_status(opaque) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(opaque) != stride)
  {
    cairo_surface_destroy(opaque);
    return surface;
  }
  cairo_surface_flush(opaque);
  std::memcpy(cairo_image_surface_get_data(opaque), data, static_cast<size_t>(stride) * static_cast<size_t>(h));
  // Cairo has to be told that the pixels were written behind its back. The old surface is freed
  // after this because data points into it.
  cairo_surface_mark_dirty(opaque);
  cairo_surface_destroy(surface);
  return opaque;
}

void SetSourceColor(cairo_t* cr, const IColor& c)
{
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}
} // namespace

// The result is cached for the last frame count and direction, so repeated draws do not scan the
// pixels again. It is in frame coordinates: content starting at x = 10 in one frame and ending at
// x = 39 in another gives x 10 and width 30. The reference points at the cache itself, so a call
// with another layout changes what it refers to.
const APIBitmap::PixelBox& APIBitmap::ContentBox(int nFrames, bool framesAreHorizontal) const
{
  // Counts below one become one, which keeps the divisions below from dividing by zero.
  nFrames = nFrames < 1 ? 1 : nFrames;
  if (nFrames == mContentFrames && framesAreHorizontal == mContentHorizontal)
    return mContent;
  // The key is stored before the scan, so the early returns below are cached results as well.
  mContentFrames = nFrames;
  mContentHorizontal = framesAreHorizontal;
  const int fw = framesAreHorizontal ? WidthPx() / nFrames : WidthPx();
  const int fh = framesAreHorizontal ? HeightPx() : HeightPx() / nFrames;
  // The whole frame is the answer when the image is opaque or its pixels cannot be read; callers
  // then limit nothing.
  mContent = PixelBox{0, 0, fw, fh};
  if (!mSurface || IsOpaque() || fw < 1 || fh < 1)
    return mContent;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  if (!data)
    return mContent;
  // The left and top edges start past the far side and the right edge at 0, so the first visible
  // pixel replaces them. If no pixel is visible, r > l fails at the end and the box is empty. The
  // right edge is exclusive, hence x + 1.
  int l = fw, t = fh, r = 0, b = 0;
  for (int f = 0; f < nFrames; ++f)
  {
    const int x0 = framesAreHorizontal ? f * fw : 0;
    const int y0 = framesAreHorizontal ? 0 : f * fh;
    for (int y = 0; y < fh; ++y)
    {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y0 + y) * stride) + x0;
      for (int x = 0; x < fw; ++x)
        if (row[x] >> 24)
        {
          l = std::min(l, x);
          r = std::max(r, x + 1);
          t = std::min(t, y);
          b = y + 1;
        }
    }
  }
  mContent = r > l ? PixelBox{l, t, r - l, b - t} : PixelBox{};
  return mContent;
}

// The scale limits come from the initial scale: a start at 1 allows 0.5 to 2 in Resize. No surface
// exists yet, so sizes and scales can be set before opening.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(dlg)
  , mWidth(w)
  , mHeight(h)
  , mFPS(fps)
  , mDrawScale(scale)
  , mMinScale(scale / 2.f)
  , mMaxScale(scale * 2.f)
  , mClock(&SteadySeconds)
{
}

IGraphics::~IGraphics()
{
  // Controls go first, because ending a held edit calls the delegate and reads the control. The
  // delegate therefore has to outlive this object.
  RemoveAllControls();
  ReleaseDrawSurface();
  if (mMeasureCairo)
    cairo_destroy(mMeasureCairo);
  if (mMeasureSurface)
    cairo_surface_destroy(mMeasureSurface);
  for (auto& font : mFonts)
    cairo_font_face_destroy(font.second);
}

void* IGraphics::OpenWindow(void* /*pParent*/)
{
  CreateDrawSurface();
  // A new surface holds no picture, so every control has to be drawn at the first tick.
  SetAllControlsDirty();
  return mSurface;
}

void IGraphics::CloseWindow()
{
  // The image and font caches stay, so opening again decodes nothing already loaded, but the
  // controls have to be attached anew.
  RemoveAllControls();
  ReleaseDrawSurface();
}

void IGraphics::HideMouseCursor(bool hide)
{
  mCursorHidden = hide;
}

void IGraphics::SetMouseCursor(ECursor cursor)
{
  mCursor = cursor;
}

int IGraphics::WindowWidthPx() const
{
  // The product is cut, not rounded: width 333 at draw scale 1.5 and screen scale 1 is 499.5,
  // which gives 499 pixels.
  return static_cast<int>(static_cast<float>(mWidth) * mDrawScale * mScreenScale);
}

int IGraphics::WindowHeightPx() const
{
  return static_cast<int>(static_cast<float>(mHeight) * mDrawScale * mScreenScale);
}

void IGraphics::CreateDrawSurface()
{
  // Surface and context pointers handed out earlier become invalid here, and the old picture is
  // lost, which is why the callers mark everything dirty afterwards.
  ReleaseDrawSurface();
  // At least one pixel each way, even when a small size and scale truncate to 0.
  const int w = std::max(1, WindowWidthPx());
  const int h = std::max(1, WindowHeightPx());
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  mCairo = cairo_create(mSurface);
  SetUnhintedMetrics(mCairo);
}

void IGraphics::ReleaseDrawSurface()
{
  if (mCairo)
    cairo_destroy(mCairo);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  // A null surface is the sign of a closed editor: ticks draw nothing, resizes create nothing, and
  // the drawing helpers return early on the null context.
  mCairo = nullptr;
  mSurface = nullptr;
}

void IGraphics::SetScreenScale(float scale)
{
  if (!std::isfinite(scale) || scale <= 0.f || scale == mScreenScale)
    return;
  // The scale is stored before OnRescale runs, because LoadBitmap picks the image variant from it.
  mScreenScale = scale;
  ForAllControls([](IControl& c) { c.OnRescale(); });
  // While closed, the scale is just remembered and OpenWindow builds the surface with it.
  if (mSurface)
    CreateDrawSurface();
  SetAllControlsDirty();
  // The platform is told last, when the surface already has its new size.
  PlatformResize();
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  // Not a number passes no range check; infinities end at the nearer limit below.
  if (std::isnan(scale))
    return;
  // The upper limit is raised to the lower one if it lies below it, so the minimum wins: limits of
  // 400 and 300 give 400 for every request.
  w = ClampInt(w, mDelegate.GetMinWidth(), std::max(mDelegate.GetMinWidth(), mDelegate.GetMaxWidth()));
  h = ClampInt(h, mDelegate.GetMinHeight(), std::max(mDelegate.GetMinHeight(), mDelegate.GetMaxHeight()));
  scale = std::min(std::max(scale, mMinScale), mMaxScale);
  // The comparison follows the clamping, so a request beyond a limit already reached does nothing:
  // at a scale of 2 with a maximum of 2, asking for 3 ends here.
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;

  // Taken before mDrawScale is overwritten, since afterwards the change could not be seen.
  const bool rescaled = scale != mDrawScale;
  mWidth = w;
  mHeight = h;
  mDrawScale = scale;
  if (mSurface)
    CreateDrawSurface();
  ForAllControls([rescaled](IControl& c) {
    if (rescaled)
      c.OnRescale();
    c.OnResize();
  });
  SetAllControlsDirty();
  PlatformResize();
  // The size asked for leaves out the screen scale: 600 x 400 at draw scale 1.5 asks for 900 x
  // 600. All members are final by now, so a call back into Resize with the same values stops at
  // the comparison above.
  if (needsPlatformResize)
    mDelegate.EditorResizeFromUI(static_cast<int>(static_cast<float>(mWidth) * mDrawScale),
                                 static_cast<int>(static_cast<float>(mHeight) * mDrawScale), needsPlatformResize);
}

// Clock and tick

void IGraphics::SetClock(std::function<double()> nowSeconds)
{
  // An empty function falls back to the steady clock, which keeps mClock callable; calling an
  // empty std::function throws.
  mClock = nowSeconds ? std::move(nowSeconds) : std::function<double()>(&SteadySeconds);
}

double IGraphics::Now() const
{
  return mClock();
}

// The order is the drawing order, bottom to top: controls, corner handle, bubbles. DrawRegion
// relies on it. The function passed in must not attach or remove controls, as that would
// invalidate the iteration.
template <class Fn>
void IGraphics::ForAllControls(Fn fn) const
{
  for (const auto& c : mControls)
    fn(*c);
  if (mCornerResizer)
    fn(*mCornerResizer);
  for (const auto& b : mBubbleControls)
    fn(*b);
}

void IGraphics::SetAllControlsDirty()
{
  ForAllControls([](IControl& c) { c.SetDirty(false); });
}

// Gives one box around all dirty controls. OnTick keeps areas that do not overlap apart, so with
// two small dirty controls in opposite corners it draws far less than this box.
IRECT IGraphics::GetDirtyBounds() const
{
  IRECT bounds;
  const IRECT all = GetBounds();
  ForAllControls([&](IControl& c) {
    if (c.IsDirty())
      bounds = bounds.Union(c.GetRECT().Intersect(all));
  });
  return bounds;
}

bool IGraphics::OnTick(IRECT& drawnPx)
{
  // Queued values and animation steps come before the dirty areas are collected, so what they
  // change is drawn in this same tick. Both also run while the editor is closed.
  mDelegate.DrainValueQueue();
  // One reading serves all controls, so animations started together stay in step.
  const double now = Now();
  ForAllControls([now](IControl& c) { c.Animate(now); });

  drawnPx = IRECT();
  if (!mSurface)
    return false;

  // The dirty areas, merged where they overlap, each drawn once.
  std::vector<IRECT> regions;
  const IRECT all = GetBounds();
  ForAllControls([&](IControl& c) {
    if (!c.IsDirty())
      return;
    const IRECT r = c.GetRECT().Intersect(all);
    if (!r.IsFlat())
      regions.push_back(r);
  });
  // The flags are cleared before drawing, so a control that marks itself dirty inside Draw is
  // still dirty at the next tick. Controls lying outside the editor are cleared too.
  ForAllControls([](IControl& c) { c.SetClean(); });
  if (regions.empty())
    return false;

  // The search restarts after each merge, because the grown area may now reach one it missed
  // before. With x ranges 0-10, 20-30 and 8-22 at the same height, the first and third join to
  // 0-22, and the next pass joins that with 20-30. Each merge removes one area, so the loop ends.
  for (bool merged = true; merged;)
  {
    merged = false;
    for (size_t i = 0; i < regions.size() && !merged; ++i)
      for (size_t j = i + 1; j < regions.size() && !merged; ++j)
        if (regions[i].Intersects(regions[j]))
        {
          regions[i] = regions[i].Union(regions[j]);
          regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
  }

  const float ts = GetTotalScale();
  const float maxX = static_cast<float>(cairo_image_surface_get_width(mSurface));
  const float maxY = static_cast<float>(cairo_image_surface_get_height(mSurface));
  for (const IRECT& r : regions)
  {
    // Rounded outwards so that partly covered edge pixels are redrawn: 3 to 7 points at scale 1.5
    // is 4.5 to 10.5, which becomes pixels 4 to 11. The limit to the surface matters because its
    // size was truncated: 499.5 rounds up to 500 where there are 499 pixels.
    const IRECT px(std::max(0.f, std::floor(r.L * ts)), std::max(0.f, std::floor(r.T * ts)),
                   std::min(maxX, std::ceil(r.R * ts)), std::min(maxY, std::ceil(r.B * ts)));
    if (px.IsFlat())
      continue;
    DrawRegion(px);
    drawnPx = drawnPx.Union(px);
  }
  // Pending drawing has to reach the pixel memory before anyone reads the surface's data directly.
  cairo_surface_flush(mSurface);
  return !drawnPx.IsFlat();
}

void IGraphics::DrawRegion(const IRECT& px)
{
  const float ts = GetTotalScale();
  // Back in points, the region can be slightly larger than the dirty area because of the rounding,
  // so a neighbour that shares an edge pixel is redrawn as well.
  const IRECT region(px.L / ts, px.T / ts, px.R / ts, px.B / ts);

  // Drawing starts at the topmost control that covers the whole region opaquely (the
  // background, as a rule); what lies beneath it would be painted over anyway.
  std::vector<IControl*> order;
  ForAllControls([&](IControl& c) {
    if (!c.IsHidden() && c.GetRECT().Intersects(region))
      order.push_back(&c);
  });
  // Walks down from the top and stops one past the covering control, hence the decrement after the
  // loop. With four controls and the covering one at index 1, the loop stops at 2 and drawing
  // starts at 1. If none covers the region, it ends at 0 and everything is drawn.
  size_t first = order.size();
  while (first > 0)
  {
    const IControl& c = *order[first - 1];
    const IRECT& r = c.GetRECT();
    if (c.IsOpaque() && r.L <= region.L && r.T <= region.T && r.R >= region.R && r.B >= region.B)
      break;
    --first;
  }
  const bool covered = first > 0;
  if (covered)
    --first;

  cairo_save(mCairo);
  cairo_identity_matrix(mCairo);
  // The clip is set in whole surface pixels before scaling, so its edges are sharp and pixels
  // outside the region stay as they are.
  cairo_rectangle(mCairo, px.L, px.T, px.W(), px.H());
  cairo_clip(mCairo);
  if (!covered)
  {
    // What no control covers is black, never stale pixels.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(mCairo, 0.0, 0.0, 0.0, 1.0);
    cairo_paint(mCairo);
    // The controls inherit this state, so normal blending has to be back before they draw.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_OVER);
  }
  cairo_scale(mCairo, ts, ts);
  for (size_t i = first; i < order.size(); ++i)
  {
    // What a control changes on the context, such as clip, transform or source, ends with it and
    // does not reach the next one.
    cairo_save(mCairo);
    order[i]->Draw(*this);
    cairo_restore(mCairo);
  }
  cairo_restore(mCairo);
}

// Mouse

IControl* IGraphics::GetMouseControl(float x, float y) const
{
  // The corner handle is drawn above the controls and so is asked first. Bubbles are not asked at
  // all, so a press on one reaches what lies under it.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->GetRECT().Contains(x, y))
    return mCornerResizer.get();
  // Later controls are drawn on top, so the search runs from the last to the first.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl& c = **it;
    if (!c.IsHidden() && !c.GetIgnoreMouse() && c.GetRECT().Contains(x, y))
      return &c;
  }
  return nullptr;
}

// A control may carry several values; those without a parameter are skipped. EndEdits walks the
// same indices, so the links must not change between the two calls, or a begun edit would stay
// open.
void IGraphics::BeginEdits(IControl* pControl)
{
  for (int i = 0; i < pControl->NVals(); ++i)
    if (mDelegate.GetParam(pControl->GetParamIdx(i)))
      mDelegate.BeginInformHostOfParamChangeFromUI(pControl->GetParamIdx(i));
}

void IGraphics::EndEdits(IControl* pControl)
{
  for (int i = 0; i < pControl->NVals(); ++i)
    if (mDelegate.GetParam(pControl->GetParamIdx(i)))
      mDelegate.EndInformHostOfParamChangeFromUI(pControl->GetParamIdx(i));
}

bool IGraphics::PreMouseDown(IControl* pControl, float x, float y, const IMouseMod& mod)
{
  // A press while another control still holds the mouse (its release was lost) ends
  // that hold first, so that every begun edit ends.
  if (mCapturedControl)
  {
    IControl* held = mCapturedControl;
    // The control still counts as captured while it handles its release, so it can finish its last
    // change inside the open edit. The edit ends after that.
    held->OnMouseUp(x, y, mod);
    mCapturedControl = nullptr;
    EndEdits(held);
  }
  // Without a linked parameter there is no host menu to show, and the press goes on as an ordinary
  // one. When the menu is shown, nothing is captured, so the release that follows is ignored.
  if (mod.R || mod.C)
  {
    const int paramIdx = pControl->GetParamIdx(0);
    if (mDelegate.GetParam(paramIdx))
    {
      mDelegate.PopupHostContextMenuForParam(paramIdx, static_cast<int>(x), static_cast<int>(y));
      return true;
    }
  }
  mCapturedControl = pControl;
  BeginEdits(pControl);
  return false;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IControl* c = GetMouseControl(x, y);
  if (!c || PreMouseDown(c, x, y, mod))
    return;
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  // The release goes to the control that took the press, wherever the pointer is now. Without a
  // captured control there is no edit to end.
  IControl* c = mCapturedControl;
  if (!c)
    return;
  c->OnMouseUp(x, y, mod);
  mCapturedControl = nullptr;
  EndEdits(c);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (mCapturedControl)
    mCapturedControl->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  IControl* c = GetMouseControl(x, y);
  // A double-click stands in for the second press, so it has to capture the control and begin its
  // edits just as a press does; the release that follows ends them.
  if (!c || PreMouseDown(c, x, y, mod))
    return;
  if (c->GetMouseDblAsSingleClick())
    c->OnMouseDown(x, y, mod);
  else
    c->OnMouseDblClick(x, y, mod);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mEnableMouseOver)
    return false;
  IControl* c = GetMouseControl(x, y);
  // The control being left hears of it before the new one is entered. Moving within one control
  // repeats OnMouseOver without an OnMouseOut.
  if (c != mMouseOverControl && mMouseOverControl)
    mMouseOverControl->OnMouseOut();
  mMouseOverControl = c;
  if (c)
    c->OnMouseOver(x, y, mod);
  return c != nullptr;
}

void IGraphics::OnMouseOut()
{
  if (mMouseOverControl)
    mMouseOverControl->OnMouseOut();
  mMouseOverControl = nullptr;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  IControl* c = GetMouseControl(x, y);
  if (!c)
    return;
  // A wheel step is an edit of its own, unless the control is held already.
  const bool own = c != mCapturedControl;
  // The edit of a held control was begun by its press; ending it here would close it before the
  // release.
  if (own)
    BeginEdits(c);
  c->OnMouseWheel(x, y, mod, d);
  if (own)
    EndEdits(c);
}

// Controls

void IGraphics::AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize, const IColor& color,
                                    const IColor& mouseOverColor, const IColor& dragColor, float size)
{
  // There is one handle at most; a further call changes nothing, not even the colours or the mode.
  if (mCornerResizer)
    return;
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  mCornerResizer = std::make_unique<ICornerResizerControl>(GetBounds(), size, color, mouseOverColor, dragColor);
  mCornerResizer->OnAttached(mDelegate, *this, kNoTag, "");
  // Follows OnAttached, which hands the handle its delegate and graphics.
  mCornerResizer->OnRescale();
}

void IGraphics::AttachBackground(const char* fileName)
{
  const IBitmap bitmap = LoadBitmap(fileName, 1, false);
  auto background = std::make_unique<IBitmapControl>(0.f, 0.f, bitmap, kNoParameter);
  background->OnAttached(mDelegate, *this, kNoTag, "");
  // Placed first, the background is drawn beneath all other controls and is the last to be offered
  // the mouse. The index of each control already attached moves up by one.
  mControls.insert(mControls.begin(), std::move(background));
}

void IGraphics::AttachBubbleControl(const IText& text)
{
  auto bubble = std::make_unique<IBubbleControl>(text);
  bubble->OnAttached(mDelegate, *this, kNoTag, "");
  mBubbleControls.push_back(std::move(bubble));
}

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group)
{
  if (!pControl)
    return nullptr;
  // The list owns the control from here on, before OnAttached runs, so the caller must not delete
  // it.
  mControls.emplace_back(pControl);
  pControl->OnAttached(mDelegate, *this, ctrlTag, group);
  return pControl;
}

void IGraphics::RemoveAllControls()
{
  // The open edit is ended while the control still exists, because EndEdits reads its parameter
  // links. Both mouse pointers are cleared before the controls they point to are freed.
  if (mCapturedControl)
  {
    IControl* held = mCapturedControl;
    mCapturedControl = nullptr;
    EndEdits(held);
  }
  mMouseOverControl = nullptr;
  mControls.clear();
  mCornerResizer.reset();
  mBubbleControls.clear();
}

IControl* IGraphics::GetControl(int idx) const
{
  return (idx >= 0 && idx < NControls()) ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IBubbleControl* IGraphics::GetBubbleControl(int idx) const
{
  return (idx >= 0 && idx < NBubbleControls()) ? mBubbleControls[static_cast<size_t>(idx)].get() : nullptr;
}

void IGraphics::ShowBubbleControl(IControl* pCaller, float x, float y, const char* str, EDirection dir,
                                  IRECT minimumContentBounds)
{
  // Without multi-touch the first bubble serves every control. This platform delivers
  // one pointer, so with the flag on there is never a touch to show a bubble for.
  if (mBubbleControls.empty() || mEnableMultiTouch)
    return;
  mBubbleControls.front()->ShowBubble(pCaller, x, y, str ? str : "", dir, minimumContentBounds);
}

void IGraphics::UpdatePeers(IControl* pCaller, int callerValIdx)
{
  const int paramIdx = pCaller->GetParamIdx(callerValIdx);
  // Unlinked values have a negative index; going on would match them with every other unlinked
  // value of the same index.
  if (paramIdx < 0)
    return;
  const double value = pCaller->GetValue(callerValIdx);
  for (const auto& c : mControls)
  {
    if (c.get() == pCaller)
      continue;
    for (int i = 0; i < c->NVals(); ++i)
      if (c->GetParamIdx(i) == paramIdx)
      {
        // Matching is by value, not by control, so a peer showing the parameter in two values gets
        // both updated. The host is not told from here.
        c->SetValue(value, i);
        c->SetDirty(false, i);
      }
  }
}

// Resources

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!name || !*name)
    return IBitmap();
  // Rounded up, so images are scaled down rather than up: a screen scale of 1.25 asks for the 2x
  // file. The draw scale plays no part.
  const int target = targetScale > 0 ? targetScale : static_cast<int>(std::ceil(mScreenScale));
  const auto cached = mBitmapCache.find(BitmapKey{name, target});
  // Frame count and direction belong to the returned IBitmap, not to the cached image, so one
  // decoded file serves different layouts.
  if (cached != mBitmapCache.end())
    return IBitmap(cached->second, nStates, framesAreHorizontal, name);

  WDL_String path;
  int foundScale = 1;
  // A failed load still returns the name and frame layout, without an image, and DrawBitmap then
  // draws nothing. Failures are not cached, so the next call searches again.
  if (!SearchImageResource(name, target, mScreenScale, GetBundleID(), GetSharedResourcesSubPath(), path,
                           foundScale))
    return IBitmap(nullptr, nStates, framesAreHorizontal, name);
  cairo_surface_t* surface = LoadImageSurface(path.Get());
  if (!surface)
    return IBitmap(nullptr, nStates, framesAreHorizontal, name);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    // Cairo reports errors through a surface object that is not null, and that object still has to
    // be released.
    cairo_surface_destroy(surface);
    return IBitmap(nullptr, nStates, framesAreHorizontal, name);
  }
  surface = WithoutAlphaWhenOpaque(surface);
  auto image = std::make_shared<APIBitmap>(surface, foundScale);
  // The file found serves its own scale too: a later request for it decodes nothing.
  mBitmapCache[BitmapKey{name, target}] = image;
  // If 3x was asked for and 2x found, the image is stored under both. Emplace leaves an entry
  // already there in place, and does nothing when both scales are equal.
  mBitmapCache.emplace(BitmapKey{name, foundScale}, image);
  return IBitmap(image, nStates, framesAreHorizontal, name);
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !*fontID)
    return false;
  // The first font registered under an id stays; a later call with another file returns true
  // without opening it.
  if (mFonts.count(fontID))
    return true;
  WDL_String path;
  if (!LocateResource(fileName, "ttf", path, GetBundleID(), nullptr, GetSharedResourcesSubPath()))
    return false;
  cairo_font_face_t* face = LoadFontFace(path.Get());
  if (!face)
    return false;
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    return false;
  }
  // The map holds the face until the destructor releases it, so closing the window keeps it.
  mFonts[fontID] = face;
  return true;
}

cairo_font_face_t* IGraphics::GetFontFace(const char* fontID) const
{
  if (!fontID)
    return nullptr;
  const auto it = mFonts.find(fontID);
  return it != mFonts.end() ? it->second : nullptr;
}

// Drawing

void IGraphics::SetTextStyle(cairo_t* cr, const IText& text) const
{
  // No face under the style's id (a font that failed to load): cairo's default face.
  cairo_set_font_face(cr, GetFontFace(text.mFont));
  // The size is in user units, so the context's own scale enlarges the text. The font state stays
  // changed afterwards, which is why DrawText saves and restores around this.
  cairo_set_font_size(cr, text.mSize);
  SetUnhintedMetrics(cr);
}

cairo_t* IGraphics::MeasuringContext()
{
  if (!mMeasureCairo)
  {
    // One pixel is enough, as nothing is drawn here. Having its own context lets text be measured
    // while the editor is closed, in unscaled points.
    mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    mMeasureCairo = cairo_create(mMeasureSurface);
    SetUnhintedMetrics(mMeasureCairo);
  }
  return mMeasureCairo;
}

IRECT IGraphics::MeasureText(const IText& text, const char* str)
{
  if (!str || !*str)
    return IRECT();
  cairo_t* cr = MeasuringContext();
  SetTextStyle(cr, text);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, str, &te);
  cairo_font_extents(cr, &fe);
  // The advance counts trailing spaces, unlike the inked width, and the height is the same for
  // every text in the style.
  return IRECT(0.f, 0.f, static_cast<float>(te.x_advance), static_cast<float>(fe.ascent + fe.descent));
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds)
{
  if (mCairo)
    DrawText(mCairo, text, str, bounds);
}

void IGraphics::DrawText(cairo_t* cr, const IText& text, const char* str, const IRECT& bounds) const
{
  if (!cr || !str || !*str)
    return;
  cairo_save(cr);
  SetTextStyle(cr, text);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, str, &te);
  cairo_font_extents(cr, &fe);

  double x = bounds.L;
  if (text.mAlign == EAlign::Center)
    x = bounds.MW() - 0.5 * te.x_advance;
  else if (text.mAlign == EAlign::Far)
    x = bounds.R - te.x_advance;
  // Cairo places text by its baseline. With ascent 12, descent 4 and the middle at 50, the
  // baseline is 54 and the line spans 42 to 58, centred on 50. Font extents are used so that the
  // baseline does not depend on the letters.
  double y = bounds.MH() + 0.5 * (fe.ascent - fe.descent);
  if (text.mVAlign == EVAlign::Top)
    y = bounds.T + fe.ascent;
  else if (text.mVAlign == EVAlign::Bottom)
    y = bounds.B - fe.descent;

  SetSourceColor(cr, text.mFGColor);
  if (text.mAngle != 0.f)
  {
    // Turns the text, already aligned in the unrotated box, about the middle of the box. The angle
    // is in degrees and clockwise when positive, since y grows downwards.
    cairo_translate(cr, bounds.MW(), bounds.MH());
    cairo_rotate(cr, text.mAngle * 3.14159265358979323846 / 180.0);
    cairo_translate(cr, -bounds.MW(), -bounds.MH());
  }
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, str);
  cairo_restore(cr);
}

namespace
{
// Paints the frame of an image whose top-left is at (srcX, srcY) in image pixels, of
// fw x fh image pixels, at the user-space origin (one unit per image pixel). Filtered,
// the frame is cut out first, so that the filter at its edges never reaches the
// neighbour frame.
void PaintFrame(cairo_t* cr, cairo_surface_t* image, double srcX, double srcY, double fw, double fh, bool filtered)
{
  cairo_surface_t* frame = nullptr;
  if (!filtered)
    cairo_set_source_surface(cr, image, -srcX, -srcY);
  else
  {
    // This is a view onto the image's pixels, not a copy. Padding below repeats its edge pixels,
    // so the borders do not fade into transparency.
    frame = cairo_surface_create_for_rectangle(image, srcX, srcY, fw, fh);
    cairo_set_source_surface(cr, frame, 0.0, 0.0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  }
  cairo_pattern_set_filter(cairo_get_source(cr), filtered ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Paint fills the whole clip, and a padded source has no end, so the caller has to clip to the
  // frame first.
  cairo_paint(cr);
  if (frame)
    cairo_surface_destroy(frame);
}

// Exact, without tolerance: 30 points at 1.5 make 45 pixels and pass, 31 make 46.5 and do not.
bool IsWhole(double v) { return v == std::floor(v); }
} // namespace

// Returns the frame scaled by ratio, with x and y as its offset in surface pixels from the scaled
// frame's corner. The surface belongs to the image and lasts until DropResampled, so the caller
// must not destroy it.
cairo_surface_t* APIBitmap::ResampledFrame(int frame, int nFrames, bool framesAreHorizontal, float ratio, int& x,
                                           int& y) const
{
  // One ratio and layout is held at a time, and a change of either discards all frames. The frames
  // themselves are made one by one when first asked for.
  if (ratio != mResampledRatio || nFrames != static_cast<int>(mResampled.size()) ||
      framesAreHorizontal != mResampledHorizontal)
  {
    DropResampled();
    mResampled.assign(static_cast<size_t>(nFrames), nullptr);
    mResampledRatio = ratio;
    mResampledHorizontal = framesAreHorizontal;
    // The content's box grown by the filter's reach (bilinear one image pixel, a
    // downscaling box filter about the inverse ratio), in the frame's surface pixels:
    // beyond it every frame resamples to nothing.
    const PixelBox& box = ContentBox(nFrames, framesAreHorizontal);
    const int fw = framesAreHorizontal ? WidthPx() / nFrames : WidthPx();
    const int fh = framesAreHorizontal ? HeightPx() : HeightPx() / nFrames;
    // In image pixels: ratio 1.5 gives 3, ratio 0.5 gives 5. For content starting at x = 20 and
    // ratio 1.5, the slot starts at (20 - 3) * 1.5 = 25.5, cut to 25.
    const double reach = 2.0 * std::ceil(1.0 / ratio) + 1.0;
    mSlot.x = std::max(0, static_cast<int>(std::floor((box.x - reach) * ratio)));
    mSlot.y = std::max(0, static_cast<int>(std::floor((box.y - reach) * ratio)));
    mSlot.w = std::min(static_cast<int>(std::lround(fw * ratio)), static_cast<int>(std::ceil((box.x + box.w + reach) * ratio))) - mSlot.x;
    mSlot.h = std::min(static_cast<int>(std::lround(fh * ratio)), static_cast<int>(std::ceil((box.y + box.h + reach) * ratio))) - mSlot.y;
  }
  x = mSlot.x;
  y = mSlot.y;
  if (frame < 0 || frame >= nFrames || mSlot.w < 1 || mSlot.h < 1)
    return nullptr;
  // A reference into the cache, so the surface assigned below is stored for later draws.
  cairo_surface_t*& slot = mResampled[static_cast<size_t>(frame)];
  if (!slot)
  {
    slot = cairo_image_surface_create(IsOpaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, mSlot.w, mSlot.h);
    if (cairo_surface_status(slot) != CAIRO_STATUS_SUCCESS)
    {
      cairo_surface_destroy(slot);
      // Left null, the slot is tried again at the next draw.
      slot = nullptr;
      return nullptr;
    }
    const double fw = framesAreHorizontal ? WidthPx() / nFrames : WidthPx();
    const double fh = framesAreHorizontal ? HeightPx() : HeightPx() / nFrames;
    cairo_t* cr = cairo_create(slot);
    // An image pixel is first scaled, then shifted: x = 20 at ratio 1.5 with the slot starting at
    // 25 lands on 5.
    cairo_translate(cr, -mSlot.x, -mSlot.y);
    cairo_scale(cr, ratio, ratio);
    cairo_rectangle(cr, 0.0, 0.0, fw, fh);
    cairo_clip(cr);
    PaintFrame(cr, mSurface, framesAreHorizontal ? fw * frame : 0.0, framesAreHorizontal ? 0.0 : fh * frame, fw, fh,
               true);
    cairo_destroy(cr);
    cairo_surface_flush(slot);
  }
  return slot;
}

void APIBitmap::DropResampled() const
{
  for (cairo_surface_t* slot : mResampled)
    if (slot)
      cairo_surface_destroy(slot);
  mResampled.clear();
  // No positive ratio equals 0, so the next request builds the slot anew.
  mResampledRatio = 0.f;
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY)
{
  const APIBitmap* image = bitmap.GetAPIBitmap();
  if (!mCairo || !image || !image->GetSurface() || dest.IsFlat())
    return;
  const double s = image->GetScale();
  const float ts = GetTotalScale();
  // Surface pixels per image pixel: a 2x image at total scale 2 gives 1 and needs no filter, while
  // a 1x image at 1.5 gives 1.5.
  const float ratio = ts / static_cast<float>(s);
  const bool oneToOne = ratio == 1.f;
  const int fw = bitmap.FW();
  const int fh = bitmap.FH();
  const bool framed = static_cast<int>(dest.W()) == fw && static_cast<int>(dest.H()) == fh && fw > 0 && fh > 0;
  // Resampled frames are not used at this scale, so their memory is given back.
  if (oneToOne)
    image->DropResampled();

  // A whole frame at a scale that filters, placed on whole surface pixels and as many of
  // them: the frame resampled once at this scale is blended as it is, which gives the
  // same pixels as filtering it on every draw.
  const bool horizontal = bitmap.GetFramesAreHorizontal();
  const int frameIdx = horizontal ? (fw > 0 ? srcX / fw : -1) : (fh > 0 ? srcY / fh : -1);
  // Testing framed first matters: it implies a frame size above zero, without which the remainders
  // would divide by zero.
  if (framed && !oneToOne && ratio > 0.f && (horizontal ? srcX % fw == 0 && srcY == 0 : srcY % fh == 0 && srcX == 0) &&
      IsWhole(dest.L * ts) && IsWhole(dest.T * ts) && IsWhole(fw * ts) && IsWhole(fh * ts))
  {
    int x = 0, y = 0;
    cairo_surface_t* slot = image->ResampledFrame(frameIdx, bitmap.N(), horizontal, ratio, x, y);
    if (!slot)
    {
      // Nothing shows in any frame (or no memory for the resampled frame: nothing drawn).
      return;
    }
    const double px = dest.L * ts + x;
    const double py = dest.T * ts + y;
    cairo_save(mCairo);
    // The slot is already in surface pixels, so scaling is switched off and it lands pixel on
    // pixel: dest.L 10 at scale 1.5 is 15, and a slot offset of 25 puts it at 40.
    cairo_identity_matrix(mCairo);
    cairo_set_source_surface(mCairo, slot, px, py);
    cairo_rectangle(mCairo, px, py, cairo_image_surface_get_width(slot), cairo_image_surface_get_height(slot));
    cairo_fill(mCairo);
    cairo_restore(mCairo);
    return;
  }

  // The pixels of the frame that no frame of the strip shows add nothing to the blend:
  // it is limited to the content's box. One image pixel to one surface pixel that box is
  // exact; any other scale filters, and a filter's taps reach a few image pixels beyond
  // the content (bilinear one, a downscaling box filter about the scale ratio), so the
  // box grows by more than that.
  IRECT clip = dest;
  if (framed && ratio > 0.f)
  {
    const APIBitmap::PixelBox& box = image->ContentBox(bitmap.N(), horizontal);
    if (box.w < 1 || box.h < 1)
      return;
    // Unfiltered pixels do not spread, so no margin is needed one to one.
    const double reach = oneToOne ? 0.0 : 2.0 * std::ceil(1.0 / ratio) + 1.0;
    const double inv = 1.0 / s;
    // Image pixels become points by dividing by the image scale: a box starting at 20 in a 2x
    // image starts 10 points into dest. The margin may pass the frame, so the result is cut to
    // dest.
    clip = IRECT(static_cast<float>(dest.L + (box.x - reach) * inv), static_cast<float>(dest.T + (box.y - reach) * inv),
                 static_cast<float>(dest.L + (box.x + box.w + reach) * inv),
                 static_cast<float>(dest.T + (box.y + box.h + reach) * inv))
             .Intersect(dest);
  }
  cairo_save(mCairo);
  // Clipped while units are still points, because the scaling below changes them to image pixels.
  cairo_rectangle(mCairo, clip.L, clip.T, clip.W(), clip.H());
  cairo_clip(mCairo);
  cairo_translate(mCairo, dest.L, dest.T);
  cairo_scale(mCairo, 1.0 / s, 1.0 / s);
  // One image pixel to one surface pixel, or an image of one frame, is drawn as it is.
  const bool wholeImage = srcX == 0 && srcY == 0 && static_cast<int>(dest.W()) == bitmap.W() &&
                          static_cast<int>(dest.H()) == bitmap.H();
  if (oneToOne || wholeImage)
  {
    // The negative offset brings the wanted corner to the origin: srcX 50 in a 2x image shifts it
    // by -100 image pixels.
    cairo_set_source_surface(mCairo, image->GetSurface(), -srcX * s, -srcY * s);
    if (!oneToOne)
      cairo_pattern_set_extend(cairo_get_source(mCairo), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(mCairo), oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(mCairo);
  }
  else
    PaintFrame(mCairo, image->GetSurface(), srcX * s, srcY * s, dest.W() * s, dest.H() * s, true);
  cairo_restore(mCairo);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds)
{
  // There is no context while the editor is closed, so the call then does nothing.
  if (!mCairo)
    return;
  cairo_save(mCairo);
  SetSourceColor(mCairo, color);
  cairo_rectangle(mCairo, bounds.L, bounds.T, bounds.W(), bounds.H());
  cairo_fill(mCairo);
  cairo_restore(mCairo);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3)
{
  if (!mCairo)
    return;
  cairo_save(mCairo);
  SetSourceColor(mCairo, color);
  cairo_move_to(mCairo, x1, y1);
  cairo_line_to(mCairo, x2, y2);
  cairo_line_to(mCairo, x3, y3);
  cairo_close_path(mCairo);
  // Either order of the corners fills the same triangle.
  cairo_fill(mCairo);
  cairo_restore(mCairo);
}

} // namespace igraphics
} // namespace iplug
