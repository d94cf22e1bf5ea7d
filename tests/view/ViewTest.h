#pragma once
// The editor in a real X11 window: a private Xvfb server for the test process, a
// top-level window of the test standing in for the host's, the test host's run loop and
// frame, and synthetic input through XTest. Every look at the editor goes through the
// X server (window tree, geometry, pixels read back) or through the VST3 interfaces.

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "HostApplication.h"
#include "Module.h"
#include "PlugFrame.h"
#include "PlugInstance.h"
#include "RunLoop.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

// Xlib's own header defines macros (None, Bool, Status) that clash with the test
// framework's names: only its two types are named here.
typedef struct _XDisplay Display;

namespace viewtest {

using XWindow = unsigned long;

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace vst3host;

// The editor's logical layout: what a user sees at draw scale 1.
struct Rect {
  int l, t, r, b;
  int cx() const { return (l + r) / 2; }
  int cy() const { return (t + b) / 2; }
};
constexpr Rect kGateKnob{36, 79, 164, 207};
constexpr Rect kMixKnob{229, 350, 357, 478};
constexpr Rect kBypassSwitch{151, 233, 243, 323};
constexpr int kEditorWidth = 394;
constexpr int kEditorHeight = 558;

// One Xvfb for the whole test process, started before the first test and stopped after
// the last; DISPLAY points at it, so the plug-in's own connection goes there too.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  int mPid = -1;
};

// Errors that reached the host's handler, from any connection of the process.
int hostXErrors();

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the view "editor" and gives it the frame (with the run loop unless
  // withRunLoop is false); the instance must exist.
  IPtr<IPlugView> createView(bool withRunLoop = true);
  // createView, setContentScaleFactor when not 1, getSize, attached to the host window;
  // then pumps until the editor's window is viewable and drawn.
  IPtr<IPlugView> openEditor(float contentScale = 1.f);
  void closeEditor(IPtr<IPlugView>& view);

  // The plug-in's window inside the host window, 0 when there is none.
  XWindow editorWindow() const;
  // Width and height of a window, as the server has them.
  std::pair<int, int> sizeOf(XWindow window) const;
  bool viewable(XWindow window) const;
  // The window's pixels as an RGB24 cairo image surface (caller destroys it).
  cairo_surface_t* grab(XWindow window) const;
  // A resource image of the bundle, e.g. "BG@2x.png" (caller destroys it).
  cairo_surface_t* bundleImage(const char* name) const;

  // XTest input at host-window pixel coordinates; each step pumps the run loop so the
  // editor sees the events as a user's, spread over time.
  void moveTo(int x, int y);
  void press(int button);
  void release(int button);
  void drag(int x0, int y0, int x1, int y1, int steps = 10);
  void pump(int ms = 40) { mRunLoop.runFor(ms); }

  std::unique_ptr<Module> mModule;
  IPtr<IPluginFactory> mFactory;
  HostApplication mHost;
  ContextMenuHandler mHandler;
  std::unique_ptr<PlugInstance> mPlug;
  RunLoop mRunLoop;
  PlugFrame mFrame{&mRunLoop};
  PlugFrame mFrameWithoutLoop{nullptr};

  Display* mDisplay = nullptr;  // the host's connection
  XWindow mHostWindow = 0;
  static constexpr int kHostWidth = 1000;
  static constexpr int kHostHeight = 1200;
};

// Mean absolute difference of the colour channels over a rectangle of two RGB images
// (0 = identical, 255 = opposite); the images are read from (ax, ay) and (bx, by).
double meanDifference(cairo_surface_t* a, int ax, int ay, cairo_surface_t* b, int bx, int by, int w, int h);

}  // namespace viewtest
