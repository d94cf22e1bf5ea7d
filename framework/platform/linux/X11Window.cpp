#include "X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

#include "graphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{
namespace
{

// Two presses of the left button at most this far apart (ms, X server time) and this
// close (pixels on each axis) make a double-click: the usual desktop settings.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickPx = 4;

// Catches the X errors of one connection for as long as it lives. The handler of the
// process before it (the host's, or Xlib's default that ends the process) stays in
// charge of every other connection, and is back in place when the guard ends; all
// requests made inside are synchronised first, so their errors arrive while it stands.
class XErrorGuard
{
public:
  explicit XErrorGuard(Display* display)
    : mDisplay(display)
    , mOuter(sCurrent)
  {
    sCurrent = this;
    mPrevious = XSetErrorHandler(&XErrorGuard::Handle);
  }

  ~XErrorGuard()
  {
    if (mSyncAtEnd)
      XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
    sCurrent = mOuter;
  }

  XErrorGuard(const XErrorGuard&) = delete;
  XErrorGuard& operator=(const XErrorGuard&) = delete;

  // The connection is about to be closed: nothing may touch it when the guard ends.
  // XCloseDisplay's own final round trip still reports to this guard.
  void Forget() { mSyncAtEnd = false; }

  bool Failed() const { return mErrors > 0; }

private:
  static int Handle(Display* display, XErrorEvent* error)
  {
    for (XErrorGuard* guard = sCurrent; guard; guard = guard->mOuter)
    {
      if (guard->mDisplay == display)
      {
        ++guard->mErrors;
        return 0;
      }
    }
    // Not our connection: the handler that was in place before us decides.
    XErrorGuard* outermost = sCurrent;
    while (outermost && outermost->mOuter)
      outermost = outermost->mOuter;
    if (outermost && outermost->mPrevious)
      return outermost->mPrevious(display, error);
    return 0;
  }

  // Only the host's UI thread runs our X code; thread_local keeps another thread that
  // might use Xlib at the same time from seeing our guard.
  static thread_local XErrorGuard* sCurrent;

  Display* mDisplay;
  XErrorGuard* mOuter;
  XErrorHandler mPrevious = nullptr;
  int mErrors = 0;
  bool mSyncAtEnd = true;
};

thread_local XErrorGuard* XErrorGuard::sCurrent = nullptr;

// Whether the window's pixels are laid out like cairo's ARGB32 image (32-bit words,
// 8-bit red, green and blue in the low three bytes): the common 24- and 32-bit true
// colour visuals. The image then goes to the server as it is.
bool TakesCairoPixels(const Visual* visual, int depth)
{
  return (depth == 24 || depth == 32) && visual && visual->c_class == TrueColor && visual->red_mask == 0xff0000 &&
         visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

// An XImage over the image surface's own pixels (no copy); the caller hands it back to
// ReleaseImage before the surface changes.
XImage* WrapSurface(Display* display, Visual* visual, int depth, cairo_surface_t* surface)
{
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  cairo_surface_flush(surface);
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                               static_cast<unsigned>(cairo_image_surface_get_width(surface)),
                               static_cast<unsigned>(cairo_image_surface_get_height(surface)), 32,
                               cairo_image_surface_get_stride(surface));
  // cairo's pixels are native 32-bit words; the server converts if it is big-endian.
  if (image)
    image->byte_order = LSBFirst;
  return image;
}

void ReleaseImage(XImage* image)
{
  image->data = nullptr;   // the pixels are the surface's
  XDestroyImage(image);
}

IMouseMod ModFromState(unsigned int state)
{
  IMouseMod mod;
  mod.L = (state & Button1Mask) != 0;
  mod.R = (state & Button3Mask) != 0;
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

} // namespace

X11Window::X11Window(IGraphics& graphics, Display* display)
  : mGraphics(graphics)
  , mDisplay(display)
{
}

std::unique_ptr<X11Window> X11Window::Create(IGraphics& graphics, unsigned long parent, int widthPx, int heightPx)
{
  if (!parent || widthPx <= 0 || heightPx <= 0)
    return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  std::unique_ptr<X11Window> window(new X11Window(graphics, display));
  if (!window->CreateChild(parent, widthPx, heightPx))
    return nullptr;   // the destructor closes the connection
  return window;
}

bool X11Window::CreateChild(unsigned long parent, int widthPx, int heightPx)
{
  XErrorGuard guard(mDisplay);
  XWindowAttributes parentAttributes;
  if (!XGetWindowAttributes(mDisplay, parent, &parentAttributes))
    return false;
  XSync(mDisplay, False);
  if (guard.Failed())
    return false;

  XSetWindowAttributes attributes = {};
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                          LeaveWindowMask | ExposureMask | StructureNotifyMask;
  // No background of the server's own: exposed parts stay as they are until we paint
  // them from the surface, which avoids a flash of black on every expose.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  const Window window = XCreateWindow(mDisplay, parent, 0, 0, static_cast<unsigned>(widthPx),
                                      static_cast<unsigned>(heightPx), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
  XSync(mDisplay, False);
  if (guard.Failed() || !window)
    return false;
  mWindow = window;
  mVisual = parentAttributes.visual;
  mDepth = parentAttributes.depth;
  mWidthPx = widthPx;
  mHeightPx = heightPx;
  mAlive = true;

  static const char kEmpty[1] = {0};
  const Pixmap blank = XCreateBitmapFromData(mDisplay, mWindow, kEmpty, 1, 1);
  XColor black = {};
  mInvisibleCursor = XCreatePixmapCursor(mDisplay, blank, blank, &black, &black, 0, 0);
  XFreePixmap(mDisplay, blank);

  mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
  mPutsImage = TakesCairoPixels(static_cast<Visual*>(mVisual), mDepth);
  if (!mPutsImage)
  {
    mXlibSurface = cairo_xlib_surface_create(mDisplay, mWindow, static_cast<Visual*>(mVisual), widthPx, heightPx);
    if (cairo_surface_status(mXlibSurface) != CAIRO_STATUS_SUCCESS)
      return false;
  }
  XMapWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
  return !guard.Failed();
}

X11Window::~X11Window()
{
  XErrorGuard guard(mDisplay);
  // cairo's own resources on the connection go when it closes.
  if (mXlibSurface)
    cairo_surface_destroy(mXlibSurface);
  if (mGC)
    XFreeGC(mDisplay, static_cast<GC>(mGC));
  // After the host destroyed our window with its parent these fail quietly.
  if (mWindow)
    XDestroyWindow(mDisplay, mWindow);
  if (mInvisibleCursor)
    XFreeCursor(mDisplay, mInvisibleCursor);
  XSync(mDisplay, False);
  guard.Forget();
  XCloseDisplay(mDisplay);
}

int X11Window::ConnectionFd() const
{
  return ConnectionNumber(mDisplay);
}

float X11Window::PixelsPerPoint() const
{
  return mGraphics.GetDrawScale() * mGraphics.GetScreenScale();
}

void X11Window::ProcessEvents()
{
  // A handler that runs a nested loop of the host (a context menu) may bring us back
  // here; the outer round finishes the queue.
  if (mInEvents)
    return;
  mInEvents = true;
  {
    XErrorGuard guard(mDisplay);
    while (XPending(mDisplay) > 0)
    {
      XEvent event;
      XNextEvent(mDisplay, &event);
      // Of a run of motion events only the last matters; a run ends at any other event.
      while (event.type == MotionNotify && XPending(mDisplay) > 0)
      {
        XEvent next;
        XPeekEvent(mDisplay, &next);
        if (next.type != MotionNotify || next.xany.window != event.xany.window)
          break;
        XNextEvent(mDisplay, &event);
      }
      HandleEvent(&event);
    }
  }
  if (mExposedW > 0 && mAlive)
  {
    const int x = mExposedX, y = mExposedY, w = mExposedW, h = mExposedH;
    mExposedW = mExposedH = 0;
    XErrorGuard guard(mDisplay);
    Paint(x, y, w, h);
  }
  mInEvents = false;
}

void X11Window::AddExposed(int x, int y, int w, int h)
{
  if (mExposedW <= 0)
  {
    mExposedX = x;
    mExposedY = y;
    mExposedW = w;
    mExposedH = h;
    return;
  }
  const int r = std::max(mExposedX + mExposedW, x + w);
  const int b = std::max(mExposedY + mExposedH, y + h);
  mExposedX = std::min(mExposedX, x);
  mExposedY = std::min(mExposedY, y);
  mExposedW = r - mExposedX;
  mExposedH = b - mExposedY;
}

void X11Window::HandleEvent(void* xevent)
{
  XEvent& event = *static_cast<XEvent*>(xevent);
  if (event.xany.window != mWindow)
    return;
  const float scale = PixelsPerPoint();
  switch (event.type)
  {
  case Expose:
    AddExposed(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    break;
  case DestroyNotify:
    // The host destroyed its parent window, and the server ours with it.
    mAlive = false;
    break;
  case ButtonPress:
  {
    const XButtonEvent& b = event.xbutton;
    const float x = b.x / scale, y = b.y / scale;
    IMouseMod mod = ModFromState(b.state);
    if (b.button == Button4 || b.button == Button5)
    {
      mGraphics.OnMouseWheel(x, y, mod, b.button == Button4 ? 1.f : -1.f);
      break;
    }
    // Buttons 2, 6 and 7 (horizontal wheel) and the side buttons: nothing to do.
    if ((b.button != Button1 && b.button != Button3) || mButtonDown)
      break;
    mButtonDown = static_cast<int>(b.button);
    mLastX = static_cast<float>(b.x);
    mLastY = static_cast<float>(b.y);
    if (b.button == Button1)
    {
      mod.L = true;
      const bool doubleClick = b.time - mLastPressTime <= kDoubleClickMs &&
                               std::abs(b.x - mLastPressX) <= kDoubleClickPx &&
                               std::abs(b.y - mLastPressY) <= kDoubleClickPx;
      if (doubleClick)
      {
        // A third press starts counting afresh.
        mLastPressX = mLastPressY = -1000;
        mGraphics.OnMouseDblClick(x, y, mod);
        break;
      }
      mLastPressTime = b.time;
      mLastPressX = b.x;
      mLastPressY = b.y;
    }
    else
    {
      mod.R = true;
    }
    mGraphics.OnMouseDown(x, y, mod);
    break;
  }
  case ButtonRelease:
  {
    const XButtonEvent& b = event.xbutton;
    if (static_cast<int>(b.button) != mButtonDown)
      break;
    IMouseMod mod = ModFromState(b.state);
    mod.L = b.button == Button1;
    mod.R = b.button == Button3;
    mButtonDown = 0;
    mGraphics.OnMouseUp(b.x / scale, b.y / scale, mod);
    break;
  }
  case MotionNotify:
  {
    const XMotionEvent& m = event.xmotion;
    const IMouseMod mod = ModFromState(m.state);
    if (mButtonDown)
    {
      const float dX = (m.x - mLastX) / scale;
      const float dY = (m.y - mLastY) / scale;
      mLastX = static_cast<float>(m.x);
      mLastY = static_cast<float>(m.y);
      if (dX != 0.f || dY != 0.f)
        mGraphics.OnMouseDrag(m.x / scale, m.y / scale, dX, dY, mod);
    }
    else
    {
      mGraphics.OnMouseOver(m.x / scale, m.y / scale, mod);
    }
    break;
  }
  case EnterNotify:
    if (!mButtonDown)
      mGraphics.OnMouseOver(event.xcrossing.x / scale, event.xcrossing.y / scale, ModFromState(event.xcrossing.state));
    break;
  case LeaveNotify:
    // While a button is held the pointer belongs to us until it is released.
    if (!mButtonDown && event.xcrossing.mode == NotifyNormal)
      mGraphics.OnMouseOut();
    break;
  default:
    break;
  }
}

void X11Window::Paint(int x, int y, int w, int h)
{
  cairo_surface_t* source = mGraphics.GetDrawSurface();
  if (!source)
    return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, std::min(mWidthPx, cairo_image_surface_get_width(source)) - x);
  h = std::min(h, std::min(mHeightPx, cairo_image_surface_get_height(source)) - y);
  if (w <= 0 || h <= 0)
    return;
  if (mPutsImage)
  {
    if (XImage* image = WrapSurface(mDisplay, static_cast<Visual*>(mVisual), mDepth, source))
    {
      XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
      ReleaseImage(image);
    }
    return;
  }
  // Other visuals: cairo converts. Always the whole surface: cairo 1.16 keeps a little
  // memory per connection for good after any clipped drawing to an Xlib surface.
  cairo_t* cr = cairo_create(mXlibSurface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mXlibSurface);
}

void X11Window::Present(const IRECT& areaPx)
{
  if (!mAlive)
    return;
  const int x = static_cast<int>(std::floor(areaPx.L));
  const int y = static_cast<int>(std::floor(areaPx.T));
  const int r = static_cast<int>(std::ceil(areaPx.R));
  const int b = static_cast<int>(std::ceil(areaPx.B));
  XErrorGuard guard(mDisplay);
  DropBackground();
  Paint(x, y, r - x, b - y);
}

void X11Window::PresentAll()
{
  if (!mAlive)
    return;
  XErrorGuard guard(mDisplay);
  DropBackground();
  Paint(0, 0, mWidthPx, mHeightPx);
}

void X11Window::KeepAsBackground()
{
  cairo_surface_t* source = mGraphics.GetDrawSurface();
  // Other visuals keep no background.
  if (!mAlive || !source || !mPutsImage)
    return;
  XImage* image = WrapSurface(mDisplay, static_cast<Visual*>(mVisual), mDepth, source);
  if (!image)
    return;
  const int width = std::min(mWidthPx, image->width);
  const int height = std::min(mHeightPx, image->height);
  XErrorGuard guard(mDisplay);
  const Pixmap pixmap = XCreatePixmap(mDisplay, mWindow, static_cast<unsigned>(mWidthPx),
                                      static_cast<unsigned>(mHeightPx), static_cast<unsigned>(mDepth));
  XPutImage(mDisplay, pixmap, static_cast<GC>(mGC), image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  ReleaseImage(image);
  // The server keeps its own reference to a window's background.
  XSetWindowBackgroundPixmap(mDisplay, mWindow, pixmap);
  XFreePixmap(mDisplay, pixmap);
  XClearWindow(mDisplay, mWindow);
  mHasBackground = true;
}

void X11Window::DropBackground()
{
  if (!mHasBackground)
    return;
  XSetWindowBackgroundPixmap(mDisplay, mWindow, None);
  mHasBackground = false;
}

void X11Window::Resize(int widthPx, int heightPx)
{
  if (widthPx <= 0 || heightPx <= 0 || (widthPx == mWidthPx && heightPx == mHeightPx))
    return;
  mWidthPx = widthPx;
  mHeightPx = heightPx;
  if (!mAlive)
    return;
  XErrorGuard guard(mDisplay);
  DropBackground();
  XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(widthPx), static_cast<unsigned>(heightPx));
  if (mXlibSurface)
    cairo_xlib_surface_set_size(mXlibSurface, widthPx, heightPx);
}

void X11Window::HideCursor(bool hide)
{
  if (hide == mCursorHidden || !mAlive)
    return;
  mCursorHidden = hide;
  XErrorGuard guard(mDisplay);
  if (hide)
    XDefineCursor(mDisplay, mWindow, mInvisibleCursor);
  else
    XUndefineCursor(mDisplay, mWindow);
}

} // namespace igraphics
} // namespace iplug
