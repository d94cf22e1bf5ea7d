#pragma once
// The controls an editor is built from: bitmap knob and switch, the corner handle
// that scales the editor, and the value bubble. Main thread only.
#include <string>

#include "IControl.h"

namespace iplug
{
namespace igraphics
{

// A knob that shows a frame of its bitmap. Dragging moves the value by the pointer's
// movement along the direction divided by the rectangle's extent and the gearing (the
// fine gearing, ten times finer, while Shift or Control is held): with gearing 4 the
// whole range takes four frame heights. The wheel adds 0.01 per unit (0.001 fine).
class IBKnobControl : public IControl, public IBitmapBase
{
public:
  static constexpr double kWheelStep = 0.01;
  static constexpr double kFineFactor = 10.0;

  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                EDirection direction = EDirection::Vertical, double gearing = 4.0);

  void Draw(IGraphics& g) override;
  bool IsOpaque() const override { return !mHidden && CoversOpaquely(mRECT); }
  void OnRescale() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  EDirection GetDirection() const { return mDirection; }
  double GetGearing() const { return mGearing; }
  bool IsDragging() const { return mDragging; }

private:
  // Points of pointer travel for the whole range at gearing 1.
  double DragExtent() const;

  EDirection mDirection;
  double mGearing;
  bool mDragging = false;
};

// A switch of N frames: each click adds 1 / (N - 1) and wraps to 0 past 1.001, so two
// frames toggle. The second press of a double-click is one more click.
class IBSwitchControl : public IControl, public IBitmapBase
{
public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void Draw(IGraphics& g) override;
  bool IsOpaque() const override { return !mHidden && CoversOpaquely(mRECT); }
  void OnRescale() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

// The handle in the editor's bottom-right corner: a square of a fixed size on screen,
// a filled triangle over its lower-right half. Dragging scales the editor (or sizes it),
// a double-click returns to the size and scale it was attached at.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                        const IColor& mouseOverColor, const IColor& dragColor);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  void OnResize() override;

  // The colour the handle is drawn in now.
  const IColor& GetCurrentColor() const;
  float GetSize() const { return mSize; }
  const IRECT& GetResetBounds() const { return mInitialBounds; }

private:
  void UpdateRECT();

  IRECT mInitialBounds;
  float mSize;
  IColor mColor;
  IColor mMouseOverColor;
  IColor mDragColor;
  bool mDragging = false;
  // At mouse-down: pointer in on-screen points, draw scale, logical size.
  float mDownScreenX = 0.f;
  float mDownScreenY = 0.f;
  float mDownScale = 1.f;
  int mDownWidth = 0;
  int mDownHeight = 0;
};

// The value bubble: a white rounded body with a black outline and a callout pointing
// at the control that asked for it, with a drop shadow, fading in and out on the
// graphics' clock.
class IBubbleControl : public IControl
{
public:
  enum class EState
  {
    Hidden,
    FadingIn,
    Shown,
    FadingOut
  };
  enum class EArrowDir
  {
    Up,    // bubble below the control
    Down,  // bubble above
    Left,  // bubble at the control's right
    Right  // bubble at its left
  };

  static constexpr float kRoundness = 5.f;
  static constexpr float kHPad = 15.f;       // outer box beyond the content, left and right
  static constexpr float kVPad = 10.f;       // and at the top and bottom
  static constexpr float kMargin = 10.f;     // outer box beyond the body: callout and shadow
  static constexpr float kCalloutSize = 10.f;
  static constexpr double kFadeInSeconds = 0.2;
  static constexpr double kShowSeconds = 1.0;
  static constexpr double kFadeOutSeconds = 0.2;
  static constexpr double kRetestSeconds = 0.2;
  static constexpr float kMaxOpacity = 0.95f;

  explicit IBubbleControl(const IText& text = DEFAULT_TEXT, const IColor& fillColor = COLOR_WHITE,
                          const IColor& strokeColor = COLOR_BLACK, float roundness = kRoundness);
  ~IBubbleControl() override;

  void Draw(IGraphics& g) override;
  void Animate(double nowSeconds) override;

  // Shows (or moves) the bubble for a caller; x, y anchor the callout's tip.
  void ShowBubble(IControl* pCaller, float x, float y, const char* str, EDirection dir,
                  const IRECT& minimumContentBounds);

  EState GetState() const { return mState; }
  float GetOpacity() const { return mOpacity; }
  const char* GetText() const { return mStr.c_str(); }
  IControl* GetCaller() const { return mCaller; }
  // The measured (and widened) content box, the outer box and the body, in points.
  const IRECT& GetContentBounds() const { return mContentBounds; }
  const IRECT& GetBubbleBounds() const { return mBubbleBounds; }
  IRECT GetBodyBounds() const { return mBubbleBounds.GetPadded(-kMargin); }
  EArrowDir GetArrowDir() const { return mArrowDir; }
  const IText& GetTextStyle() const { return mText; }

private:
  void SetState(EState state, double now);
  // The part of the outer box the bubble's pixels can reach (body, outline, shadow,
  // callout): what a redraw of it covers, in points.
  IRECT VisibleBounds() const;
  // Shadow, body, outline and text at full opacity, in logical points.
  void Render(IGraphics& g, cairo_t* cr) const;

  // The bubble as last rendered, in surface pixels from (mCacheX, mCacheY): a fade or a
  // redraw only blends it in; it is rendered again when text, place or scale change.
  struct CacheKey
  {
    std::string str;
    IRECT bounds;
    EArrowDir arrow = EArrowDir::Down;
    float scale = 0.f;
    bool operator==(const CacheKey& o) const
    {
      return str == o.str && bounds == o.bounds && arrow == o.arrow && scale == o.scale;
    }
  };
  cairo_surface_t* mCache = nullptr;
  CacheKey mCacheKey;
  int mCacheX = 0;
  int mCacheY = 0;

  IText mText;
  IColor mFillColor;
  IColor mStrokeColor;
  float mRoundness;
  std::string mStr;
  IRECT mMeasuredText;  // mStr measured in the text style
  bool mMeasured = false;
  IControl* mCaller = nullptr;
  IRECT mMaxBounds;
  bool mMaxBoundsSet = false;
  IRECT mContentBounds;
  IRECT mBubbleBounds;
  EArrowDir mArrowDir = EArrowDir::Down;
  EState mState = EState::Hidden;
  double mStateStart = 0.0;
  double mNextTest = 0.0;
  float mOpacity = 0.f;
};

} // namespace igraphics
} // namespace iplug
