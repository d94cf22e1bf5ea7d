#pragma once
// The editor's window inside the host's: a child X11 window of the host's parent window,
// on a display connection of its own, showing the graphics' offscreen cairo surface and
// turning the window's events into the graphics' mouse calls in logical points.
//
// Presenting: on the usual 24- and 32-bit true colour visuals the window's pixels are
// laid out like the cairo image's, which goes up as it is (XPutImage of the dirty area
// from the surface's own memory); on any other visual cairo's Xlib surface converts it.
//
// Threads: everything here runs on the host's UI thread (the thread that attaches the
// view and pumps the host's run loop); the connection is never shared with another thread.
//
// X errors: Xlib's error handler is process-wide. Ours is installed only around our own
// requests, which are synchronised before the previous handler is put back, so no error
// of our connection ever reaches the host's handler and none of the host's reaches ours.
// The host may destroy its parent window (and with it ours) before removing the view;
// every later request then fails harmlessly inside that guard.
#include <cairo.h>

#include <memory>

typedef struct _XDisplay Display;

namespace iplug
{
namespace igraphics
{

class IGraphics;
struct IRECT;

class X11Window
{
public:
  // main thread. Opens a connection to the default display ($DISPLAY), creates a child of
  // parent (an X11 window id of the host) with the parent's visual at (0, 0) sized
  // widthPx x heightPx and maps it. nullptr when the display cannot be opened or the
  // parent is not a window.
  static std::unique_ptr<X11Window> Create(IGraphics& graphics, unsigned long parent, int widthPx, int heightPx);

  // main thread. Destroys the window (if the host has not destroyed it already) and
  // closes the connection.
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // The descriptor to watch for readability: the host's run loop calls ProcessEvents then.
  int ConnectionFd() const;
  unsigned long WindowID() const { return mWindow; }
  // False once the window is gone with the host's parent.
  bool IsAlive() const { return mAlive; }

  // main thread. Handles every event that has arrived (also those that an earlier round
  // trip left in Xlib's queue), then presents what was exposed.
  void ProcessEvents();

  // main thread. Copies this area of the graphics' draw surface (surface pixels) to the
  // window; PresentAll copies the whole surface.
  void Present(const IRECT& areaPx);
  void PresentAll();

  // main thread. Makes the surface's current content the window's background, so that the
  // server itself repaints it on exposure. For a host that never pumps our connection.
  void KeepAsBackground();

  // main thread
  void Resize(int widthPx, int heightPx);
  void HideCursor(bool hide);

private:
  X11Window(IGraphics& graphics, Display* display);

  bool CreateChild(unsigned long parent, int widthPx, int heightPx);
  void HandleEvent(void* xevent);
  void Paint(int x, int y, int w, int h);
  void AddExposed(int x, int y, int w, int h);
  float PixelsPerPoint() const;
  void DropBackground();

  IGraphics& mGraphics;
  Display* mDisplay;
  unsigned long mWindow = 0;
  unsigned long mInvisibleCursor = 0;
  void* mVisual = nullptr;         // the parent's Visual*
  int mDepth = 0;
  int mWidthPx = 0;
  int mHeightPx = 0;
  void* mGC = nullptr;              // GC of the window
  // The window takes the surface's pixels as they are (XPutImage); otherwise cairo's
  // Xlib surface converts them.
  bool mPutsImage = false;
  cairo_surface_t* mXlibSurface = nullptr;
  bool mAlive = false;
  bool mCursorHidden = false;
  bool mHasBackground = false;     // KeepAsBackground in force
  bool mInEvents = false;

  // Pointer state, in window pixels.
  int mButtonDown = 0;             // 1 or 3 while held, else 0
  float mLastX = 0.f;
  float mLastY = 0.f;
  unsigned long mLastPressTime = 0;
  int mLastPressX = -1000;
  int mLastPressY = -1000;

  // Exposed area not yet repainted (pixels); empty when mExposedW is 0.
  int mExposedX = 0;
  int mExposedY = 0;
  int mExposedW = 0;
  int mExposedH = 0;
};

} // namespace igraphics
} // namespace iplug
