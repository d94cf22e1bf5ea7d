#pragma once
// The graphics context of an open editor: its logical size and draw scale, the controls
// attached to it, what is dirty, the mouse, the decoded images and fonts, and the cairo
// image surface everything is drawn into. Platform-neutral: a platform part (the Linux
// one in platform/linux) creates the window around the surface and feeds it events and
// timer ticks. Everything here runs on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "IBitmap.h"
#include "IControl.h"
#include "IGraphicsStructs.h"
#include "wdlstring.h"

namespace iplug
{
namespace igraphics
{

class IGEditorDelegate;
class ICornerResizerControl;
class IBubbleControl;

class IGraphics
{
public:
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // main thread. Platform hooks.
  // Creates the drawing surface (and, with a parent, the window); returns the view
  // handle. The core's version makes the offscreen surface and returns it.
  virtual void* OpenWindow(void* pParent);
  // main thread: removes and frees every control, releases the surface
  virtual void CloseWindow();
  // main thread
  virtual bool PlatformSupportsMultiTouch() const { return false; }
  // main thread: a request to the platform part (knob drag); the core records it
  virtual void HideMouseCursor(bool hide = true);
  // main thread: the pointer shape over a control (corner handle); the core records it
  virtual void SetMouseCursor(ECursor cursor);
  // main thread: the pixel size of the view changed; window and surface follow
  virtual void PlatformResize() {}
  // main thread: the bundle identifier resources are looked up with ("" here)
  virtual const char* GetBundleID() const { return ""; }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  float GetDrawScale() const { return mDrawScale; }
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  float GetScreenScale() const { return mScreenScale; }
  float GetTotalScale() const { return mDrawScale * mScreenScale; }
  // Reloads bitmap variants (controls' OnRescale), re-creates the surface, all dirty.
  void SetScreenScale(float scale);
  // int(Width() * drawScale * screenScale), truncated
  int WindowWidthPx() const;
  int WindowHeightPx() const;

  // Width and height into the delegate's editor limits, scale into the draw-scale limits;
  // nothing happens when that changes nothing (or the scale is not finite). Otherwise the
  // surface is re-created, everything dirty, PlatformResize runs, and with
  // needsPlatformResize the delegate is asked for a view of width and height x draw scale.
  void Resize(int w, int h, float scale, bool needsPlatformResize = true);

  // ARGB32 image surface WindowWidthPx x WindowHeightPx; nullptr while closed.
  cairo_surface_t* GetDrawSurface() const { return mSurface; }
  bool IsOpen() const { return mSurface != nullptr; }

  // main thread, redraw timer (1/FPS s): drains the delegate's value queue, advances
  // animations by the clock, draws only what is dirty. Returns true and the drawn area
  // in surface pixels when it drew.
  bool OnTick(IRECT& drawnPx);
  // Tests: a manual clock (seconds). Default: the steady clock.
  void SetClock(std::function<double()> nowSeconds);
  double Now() const;

  // main thread, events in logical points (the platform divides pixels by the total scale)
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // The second press of a double-click, in place of its mouse-down; a mouse-up follows.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // True when a control is under the pointer (tracking on).
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);

  IGEditorDelegate* GetDelegate() const { return &mDelegate; }

  // Resources
  void SetSharedResourcesSubPath(const char* subPath) { mSharedResourcesSubPath.Set(subPath); }
  const char* GetSharedResourcesSubPath() const { return mSharedResourcesSubPath.Get(); }
  // main thread. targetScale 0: the smallest whole number not below the screen scale.
  // Decoded once per name and scale; empty when nothing usable is found.
  virtual IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                             int targetScale = 0);
  // main thread. Finds the font file like the images (type "ttf") and registers it under
  // the id; false when it was not found or not loaded.
  virtual bool LoadFont(const char* fontID, const char* fileName);
  // The face registered under an id, or nullptr (text then uses cairo's default face).
  cairo_font_face_t* GetFontFace(const char* fontID) const;

  // Controls
  void AttachCornerResizer(EUIResizerMode sizeMode = EUIResizerMode::Scale, bool layoutOnResize = false,
                           const IColor& color = COLOR_TRANSLUCENT, const IColor& mouseOverColor = COLOR_BLACK,
                           const IColor& dragColor = COLOR_BLACK, float size = 20.f);
  void AttachBackground(const char* fileName);
  void AttachBubbleControl(const IText& text = DEFAULT_TEXT);
  // Takes ownership and appends; returns the control.
  IControl* AttachControl(IControl* pControl, int ctrlTag = kNoTag, const char* group = "");
  void ShowBubbleControl(IControl* pCaller, float x, float y, const char* str,
                         EDirection dir = EDirection::Horizontal, IRECT minimumContentBounds = IRECT());
  // Every other control linked to the caller's parameter takes its value.
  void UpdatePeers(IControl* pCaller, int callerValIdx);
  void RemoveAllControls();

  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  int NBubbleControls() const { return static_cast<int>(mBubbleControls.size()); }
  IBubbleControl* GetBubbleControl(int idx = 0) const;
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }

  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void EnableMultiTouch(bool enable) { mEnableMultiTouch = enable; }
  bool MultiTouchEnabled() const { return mEnableMultiTouch; }

  // The control that holds the mouse (between mouse-down and mouse-up), or nullptr.
  IControl* GetCapturedControl() const { return mCapturedControl; }
  bool ControlIsCaptured(const IControl* pControl) const { return pControl && pControl == mCapturedControl; }
  IControl* GetMouseOverControl() const { return mMouseOverControl; }
  bool IsCursorHidden() const { return mCursorHidden; }
  ECursor GetCursor() const { return mCursor; }

  void SetAllControlsDirty();
  // The logical area that the next tick would draw; flat when nothing is dirty.
  IRECT GetDirtyBounds() const;

  // Drawing helpers for controls (logical points; the context is scaled already).
  cairo_t* GetDrawContext() const { return mCairo; }
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY);
  void FillRect(const IColor& color, const IRECT& bounds);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3);
  // Text of a style at a size measured with cairo: width of the advance, height of the
  // font's line. An empty text measures as an empty box.
  IRECT MeasureText(const IText& text, const char* str);
  void DrawText(const IText& text, const char* str, const IRECT& bounds);
  // Selects the style's face (or cairo's default) and size on a context.
  void SetTextStyle(cairo_t* cr, const IText& text) const;

protected:
  // Creates (or re-creates) the surface at the current pixel size.
  void CreateDrawSurface();
  void ReleaseDrawSurface();

private:
  struct BitmapKey
  {
    std::string name;
    int scale;
    bool operator<(const BitmapKey& o) const { return scale != o.scale ? scale < o.scale : name < o.name; }
  };

  template <class Fn>
  void ForAllControls(Fn fn) const;
  // Topmost control under a point that takes the mouse.
  IControl* GetMouseControl(float x, float y) const;
  // Before the control's own mouse-down: right/Control-click on a linked control goes to
  // the host's menu (true: consumed); else the edits of its parameters begin.
  bool PreMouseDown(IControl* pControl, float x, float y, const IMouseMod& mod);
  void BeginEdits(IControl* pControl);
  void EndEdits(IControl* pControl);
  void DrawRegion(const IRECT& region);
  cairo_t* MeasuringContext();

  IGEditorDelegate& mDelegate;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  float mMinScale;
  float mMaxScale;
  float mScreenScale = 1.f;
  WDL_String mSharedResourcesSubPath;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::vector<std::unique_ptr<IBubbleControl>> mBubbleControls;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;
  bool mEnableMouseOver = false;
  bool mEnableMultiTouch = false;

  IControl* mCapturedControl = nullptr;
  IControl* mMouseOverControl = nullptr;
  bool mCursorHidden = false;
  ECursor mCursor = ECursor::Arrow;

  std::map<BitmapKey, std::shared_ptr<APIBitmap>> mBitmapCache;
  std::map<std::string, cairo_font_face_t*> mFonts;

  cairo_surface_t* mSurface = nullptr;
  cairo_t* mCairo = nullptr;
  cairo_surface_t* mMeasureSurface = nullptr;
  cairo_t* mMeasureCairo = nullptr;
  std::function<double()> mClock;
};

} // namespace igraphics
} // namespace iplug
