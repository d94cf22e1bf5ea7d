#pragma once
// The Linux graphics context. Without a parent it is offscreen: the core's image surface
// is the whole editor (tests and benchmarks). With a parent (an X11 window id of the
// host) it also makes the editor's X11 window inside it, which shows that surface.
#include <memory>

#include "graphics/IGraphics.h"
#include "wdlstring.h"

namespace iplug
{
namespace igraphics
{

class X11Window;

class IGraphicsLinux : public IGraphics
{
public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale);
  ~IGraphicsLinux() override;

  // main thread: parent null = offscreen surface; returns the view handle (with a
  // parent, the X11 window id; nullptr when the window could not be made)
  void* OpenWindow(void* pParent) override;
  // main thread
  void CloseWindow() override;
  // main thread: the pointer request goes to the window when there is one
  void HideMouseCursor(bool hide = true) override;
  // main thread: the surface already follows the size; the window follows it
  void PlatformResize() override;
  // main thread
  bool PlatformSupportsMultiTouch() const override { return false; }

  void SetBundleID(const char* bundleID, int length = -1) { mBundleID.Set(bundleID, length); }
  const char* GetBundleID() const override { return mBundleID.Get(); }

  // The window inside the host's, while open with a parent; nullptr offscreen.
  X11Window* GetWindow() const { return mWindow.get(); }

private:
  WDL_String mBundleID;
  std::unique_ptr<X11Window> mWindow;
};

} // namespace igraphics
} // namespace iplug
