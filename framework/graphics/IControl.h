#pragma once
// The base of every control: a rectangle in logical points, value slots (each a
// normalised value, optionally linked to a parameter), mouse hooks, drawing and the
// action function the user's edits trigger. Controls live on the main thread only.
#include <functional>
#include <vector>

#include "IBitmap.h"
#include "IGraphicsStructs.h"
#include "wdlstring.h"

namespace iplug
{
class IParam;
namespace igraphics
{

class IGraphics;
class IGEditorDelegate;
class IControl;

constexpr int kNoParameter = -1;
constexpr int kNoValIdx = -1;
constexpr int kNoTag = -1;

using IActionFunction = std::function<void(IControl*)>;

class IControl
{
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // main thread: drawing into the graphics' context, in logical points
  virtual void Draw(IGraphics& g) = 0;

  // main thread: mouse events in logical points
  virtual void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/) {}
  // main thread: the second press of a double-click (a mouse-up follows). The default
  // resets every linked value to its parameter's default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();

  // main thread: the draw or screen scale changed (bitmaps are reloaded at the new
  // variant), the editor's size changed
  virtual void OnRescale() {}
  virtual void OnResize() {}
  // main thread, every tick: animations advance by the graphics' clock (seconds)
  virtual void Animate(double /*nowSeconds*/) {}

  // main thread: a value from the host or the delegate. Triggers no action; a control
  // held by the mouse ignores it.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // main thread: a value the user entered; goes on only when it differs.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // main thread: the linked parameter's default (or the control's own), as a user edit
  virtual void SetValueToDefault(int valIdx = kNoValIdx);

  // main thread. Clips the value(s) to 0..1 and marks the control for redrawing. With the trigger:
  // each linked value goes to the delegate as a user edit, the peers follow, and the
  // action function runs last. valIdx kNoValIdx means every slot.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { mDirty = false; }
  bool IsDirty() const { return mDirty; }

  void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;
  int NVals() const { return static_cast<int>(mVals.size()); }
  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  bool LinkedToParam(int paramIdx) const;
  // The delegate's parameter of a slot, or nullptr.
  const IParam* GetParam(int valIdx = 0) const;

  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds) { mRECT = bounds; }
  void SetTargetAndDrawRECTs(const IRECT& bounds) { mRECT = bounds; }

  void SetActionFunction(IActionFunction actionFunc) { mActionFunc = std::move(actionFunc); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }

  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.Get(); }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  bool IsHidden() const { return mHidden; }
  void Hide(bool hide);

  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  IGraphics* GetUI() const { return mGraphics; }

  // Called by the graphics when the control is attached.
  void OnAttached(IGEditorDelegate& dlg, IGraphics& graphics, int tag, const char* group);

protected:
  struct ValueSlot
  {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };

  IRECT mRECT;
  std::vector<ValueSlot> mVals;
  double mDefaultValue = 0.0;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
  bool mMouseIsOver = false;
  bool mHidden = false;
  bool mDirty = true;

private:
  IActionFunction mActionFunc;
  IGEditorDelegate* mDelegate = nullptr;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  WDL_String mGroup;
};

// A control that shows one frame of a bitmap chosen by its value: frame
// 1 + int((N - 1) * v + 0.5), limited to 1 .. N (N below 2: frame 1), centred in its
// rectangle. An empty bitmap draws nothing.
class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}

  // 1-based frame for a normalised value; 0 for an empty bitmap.
  static int FrameForValue(int nFrames, double value);
  const IBitmap& GetBitmap() const { return mBitmap; }

protected:
  // Draws the frame for the value into the rectangle.
  void DrawBitmapFrame(IGraphics& g, const IRECT& bounds, double value) const;
  // Reloads the bitmap at the graphics' current scale variant.
  void ReloadBitmap(IGraphics& g);

  IBitmap mBitmap;
};

// A bitmap at (x, y) the size of one frame, linked to a parameter or to none.
class IBitmapControl : public IControl, public IBitmapBase
{
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void Draw(IGraphics& g) override;
  void OnRescale() override;
};

} // namespace igraphics
} // namespace iplug
