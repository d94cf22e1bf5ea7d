/*
 * Starts an X server in a child process, then gives each test a mapped host window and a started
 * plug-in instance to open an editor in. The environment passes the server's display number on
 * through DISPLAY, which XOpenDisplay(nullptr) reads in each fixture. Tests inject input through
 * the server and pump the run loop so that the editor can react, then read windows and pixels back
 * for comparison. Teardown drops the plug-in first and then checks the counters for anything it
 * left behind. The X error count is a global because Xlib has one error handler per process.
 */
#include "ViewTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace viewtest {

namespace {

int gHostXErrors = 0;

// Xlib's default handler ends the process on a protocol error; this one records a test failure and
// returns, so the run goes on.
int countHostXError(Display*, XErrorEvent* error) {
  ++gHostXErrors;
  ADD_FAILURE() << "X error " << static_cast<int>(error->error_code) << " of request "
                << static_cast<int>(error->request_code) << " reached the host";
  return 0;
}

}  // namespace

int hostXErrors() { return gHostXErrors; }

void XvfbEnvironment::SetUp() {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  mPid = ::fork();
  ASSERT_GE(mPid, 0);
  if (mPid == 0) {
    // The server goes with the test process, also when it crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1400x24", "-screen", "1", "800x1200x16",
             "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server picks a free display number and writes it, with a newline, when it is ready.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The number may arrive in pieces, so reading goes on until the newline. Each wait is limited to
  // 20 seconds, not the whole loop.
  while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
    // The parent has closed its own write end, so a child that exits early makes read return 0
    // here instead of using up the timeout.
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
  number.resize(number.find('\n'));
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  // The host's handler: it counts whatever reaches it.
  XSetErrorHandler(countHostXError);
}

void XvfbEnvironment::TearDown() {
  // Without a started child mPid is -1, and kill with -1 would signal every process this one may
  // signal.
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    ::waitpid(mPid, nullptr, 0);
  }
}

void ViewTest::SetUp() {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  mDisplay = XOpenDisplay(nullptr);
  ASSERT_NE(mDisplay, nullptr);
  const int screen = DefaultScreen(mDisplay);
  mHostWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, kHostWidth, kHostHeight, 0,
                                    BlackPixel(mDisplay, screen), 0x303030);
  XMapWindow(mDisplay, mHostWindow);
  // The plug-in may use a connection of its own, so the server must have processed the window's
  // creation before its ID is handed over.
  XSync(mDisplay, False);

  std::string error;
  mModule = Module::load(TOVRAK_BUNDLE, error);
  ASSERT_TRUE(mModule) << error;
  mFactory = mModule->factory();
  ASSERT_TRUE(mFactory);
  mPlug = PlugInstance::create(mFactory.get(), error);
  ASSERT_TRUE(mPlug) << error;
  ASSERT_EQ(mPlug->start(&mHost, &mHandler), kResultOk);
  mHandler.clear();
  // The count is global and would otherwise carry over from the previous test.
  gHostXErrors = 0;
}

void ViewTest::TearDown() {
  // The instance must go before the checks below, since the references it still holds would count
  // as left behind.
  mPlug.reset();
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 0) << "event handler left registered";
  EXPECT_EQ(mRunLoop.timerCount(), 0) << "timer left registered";
  EXPECT_EQ(mHandler.refCount(), 0) << "references to the component handler left behind";
  EXPECT_EQ(mFrame.refCount(), 0) << "references to the frame left behind";
  EXPECT_EQ(mRunLoop.refCount(), 0) << "references to the run loop left behind";
  EXPECT_EQ(hostXErrors(), 0) << "X errors reached the host";
  // Whatever the plug-in did, the host's handler is the one installed.
  XErrorHandler current = XSetErrorHandler(countHostXError);
  EXPECT_EQ(current, &countHostXError) << "an X error handler of the plug-in stayed installed";
  // The factory came from the module, so its reference is released before the module is.
  mFactory = nullptr;
  mModule.reset();
  // GoogleTest calls TearDown even when an assertion in SetUp failed, so the display or window may
  // not exist.
  if (mDisplay) {
    if (mHostWindow) XDestroyWindow(mDisplay, mHostWindow);
    XCloseDisplay(mDisplay);
  }
}

IPtr<IPlugView> ViewTest::createView(bool withRunLoop) {
  IPtr<IPlugView> view = owned(mPlug->controller()->createView(ViewType::kEditor));
  // The frame is set before attached() is called, so the view can already reach it while
  // attaching.
  if (view) view->setFrame(withRunLoop ? &mFrame : &mFrameWithoutLoop);
  return view;
}

IPtr<IPlugView> ViewTest::openEditor(float contentScale) {
  IPtr<IPlugView> view = createView();
  EXPECT_TRUE(view);
  if (!view) return nullptr;
  if (contentScale != 1.f) {
    auto scaling = queryInterface<IPlugViewContentScaleSupport>(view.get());
    EXPECT_TRUE(scaling);
    if (scaling) {
      EXPECT_EQ(scaling->setContentScaleFactor(contentScale), kResultTrue);
    }
  }
  ViewRect size;
  EXPECT_EQ(view->getSize(&size), kResultTrue);
  // The window ID itself travels in the pointer argument, not the address of a variable.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(mRunLoop.runUntil([&] { return editorWindow() != 0 && viewable(editorWindow()); }));
  // A few redraw rounds: the first frame is on screen.
  pump(100);
  return view;
}

void ViewTest::closeEditor(IPtr<IPlugView>& view) {
  if (!view) return;
  EXPECT_EQ(view->removed(), kResultOk);
  // Dropping the frame and then the caller's reference lets the reference checks in TearDown reach
  // zero.
  view->setFrame(nullptr);
  view = nullptr;
}

XWindow ViewTest::editorWindow() const {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(mDisplay, mHostWindow, &root, &parent, &children, &count)) return 0;
  // XQueryTree lists children from bottom to top, so the last is the topmost.
  const Window child = count > 0 ? children[count - 1] : 0;
  if (children) XFree(children);
  return child;
}

std::pair<int, int> ViewTest::sizeOf(XWindow window) const {
  XWindowAttributes a;
  if (!window || !XGetWindowAttributes(mDisplay, window, &a)) return {0, 0};
  return {a.width, a.height};
}

bool ViewTest::viewable(XWindow window) const {
  XWindowAttributes a;
  // IsViewable also requires every ancestor to be mapped, so this depends on the host window being
  // mapped.
  return window && XGetWindowAttributes(mDisplay, window, &a) && a.map_state == IsViewable;
}

cairo_surface_t* ViewTest::grab(XWindow window) const {
  const auto [w, h] = sizeOf(window);
  if (w <= 0 || h <= 0) return nullptr;
  XImage* image = XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (!image) return nullptr;
  // Each channel from the window's own masks, widened to 8 bits.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit to end the shift loop below.
    if (mask == 0) return 0u;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long max = mask >> shift;
    // For a red mask of 0xF800, shift is 11 and max is 31: a stored 31 becomes 255, and 16 becomes
    // 4080 / 31 = 131, rounded down.
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255u / max);
  };
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x] = channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 | channel(p, image->blue_mask);
    }
  }
  // The pixels were written behind cairo's back, so it has to be told before it uses the surface
  // again.
  cairo_surface_mark_dirty(out);
  XDestroyImage(image);
  return out;
}

cairo_surface_t* ViewTest::bundleImage(const char* name) const {
  const std::string path = std::string(TOVRAK_BUNDLE) + "/Contents/Resources/" + name;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns an error surface rather than null, and callers get nullptr instead.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  return image;
}

void ViewTest::moveTo(int x, int y) {
  // These are root window coordinates; they match host window ones because that window is created
  // at (0, 0) without a border.
  XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), x, y, 0);
  XSync(mDisplay, False);
  pump(20);
}

void ViewTest::press(int button) {
  XTestFakeButtonEvent(mDisplay, static_cast<unsigned>(button), True, 0);
  XSync(mDisplay, False);
  pump(20);
}

void ViewTest::release(int button) {
  XTestFakeButtonEvent(mDisplay, static_cast<unsigned>(button), False, 0);
  XSync(mDisplay, False);
  pump(20);
}

void ViewTest::drag(int x0, int y0, int x1, int y1, int steps) {
  moveTo(x0, y0);
  press(1);
  // Multiplying before dividing keeps rounding from adding up: from 100 to 125 in 10 steps gives
  // 102, 105, 107 and ends exactly on 125.
  for (int i = 1; i <= steps; ++i) moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  release(1);
}

double meanDifference(cairo_surface_t* a, int ax, int ay, cairo_surface_t* b, int bx, int by, int w, int h) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const unsigned char* da = cairo_image_surface_get_data(a);
  const unsigned char* db = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a);
  const int sb = cairo_image_surface_get_stride(b);
  double sum = 0.0;
  for (int y = 0; y < h; ++y) {
    // The stride counts bytes, so the row is found on the byte pointer; ax counts pixels and is
    // added after the cast. Nothing clips the rectangle, so it must lie inside both images.
    const auto* ra = reinterpret_cast<const uint32_t*>(da + (ay + y) * sa) + ax;
    const auto* rb = reinterpret_cast<const uint32_t*>(db + (by + y) * sb) + bx;
    for (int x = 0; x < w; ++x)
      for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((ra[x] >> shift) & 0xff) - static_cast<int>((rb[x] >> shift) & 0xff));
  }
  // Averages over three channels per pixel: one channel off by 60 in a 2 x 1 rectangle gives 60 /
  // 6 = 10. Both w and h must be positive.
  return sum / (3.0 * w * h);
}

}  // namespace viewtest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new viewtest::XvfbEnvironment);
  // Runs the registered environment's SetUp before the first test and its TearDown after the last;
  // GoogleTest owns and deletes that object.
  return RUN_ALL_TESTS();
}
