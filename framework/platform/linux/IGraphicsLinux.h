#pragma once
// The Linux graphics context. Without a parent it is offscreen: the core's image surface
// is the whole editor (tests and benchmarks). A window inside the host's parent is
// added on top of this by the platform's view.
#include "graphics/IGraphics.h"
#include "wdlstring.h"

namespace iplug
{
namespace igraphics
{

class IGraphicsLinux : public IGraphics
{
public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale);
  ~IGraphicsLinux() override;

  // main thread: parent null = offscreen surface; returns the view handle
  void* OpenWindow(void* pParent) override;
  // main thread
  void CloseWindow() override;
  // main thread: the pointer request goes to the window when there is one
  void HideMouseCursor(bool hide = true) override;
  // main thread: the surface already follows the size; a window would too
  void PlatformResize() override;
  // main thread
  bool PlatformSupportsMultiTouch() const override { return false; }

  void SetBundleID(const char* bundleID, int length = -1) { mBundleID.Set(bundleID, length); }
  const char* GetBundleID() const override { return mBundleID.Get(); }

private:
  WDL_String mBundleID;
};

} // namespace igraphics
} // namespace iplug
