// The editor as a Linux host shows it: mapped into the host's window, drawn, edited with
// the mouse, scaled by its corner handle and by the host's content scale, and closed
// without leaving anything behind.

#include "ViewTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace viewtest {
namespace {

// Returns the path of an output picture and creates its directory on the way. The result of mkdir
// is ignored, so a directory that already exists is fine, but only the last path component is
// created and its parent must exist.
std::string artefact(const char* name) {
  ::mkdir(TOVRAK_ARTEFACTS, 0755);
  return std::string(TOVRAK_ARTEFACTS) + "/" + name;
}

using Kind = ComponentHandler::Kind;

// Picks the edit calls for one parameter and keeps their order of arrival, which the drag test
// needs to find the begin first and the end last. RestartComponent calls are dropped whatever id
// they carry.
std::vector<ComponentHandler::Call> editsOf(const std::vector<ComponentHandler::Call>& calls, ParamID id) {
  std::vector<ComponentHandler::Call> out;
  for (const auto& c : calls)
    if (c.kind != Kind::RestartComponent && c.id == id) out.push_back(c);
  return out;
}

// The pointer's current image: size and pixels.
std::vector<unsigned long> cursorImage(Display* display) {
  // Stays empty when the server gives no image. Two failed reads would therefore compare equal,
  // and a test that expects two different pointers would fail on them.
  std::vector<unsigned long> out;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    // The size goes in front of the pixels, so images with the same pixel values but different
    // dimensions still compare as different.
    out.push_back(image->width);
    out.push_back(image->height);
    out.insert(out.end(), image->pixels, image->pixels + image->width * image->height);
    XFree(image);
  }
  return out;
}

// Whether the pointer's current image shows anything at all.
bool cursorVisible(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  // An unreadable image counts as visible, so the check that a drag hides the pointer fails
  // instead of passing on missing data.
  if (!image) return true;
  bool visible = false;
  // XFixes delivers ARGB pixels, one per unsigned long, with alpha in bits 24 to 31. A pointer
  // whose pixels all have alpha 0 counts as hidden, whatever its size.
  for (int i = 0; i < image->width * image->height; ++i)
    if ((image->pixels[i] >> 24) & 0xff) visible = true;
  XFree(image);
  return visible;
}

}  // namespace

TEST_F(ViewTest, OnlyTheEditorViewForTheX11Platform) {
  EXPECT_EQ(mPlug->controller()->createView("other"), nullptr);
  EXPECT_EQ(mPlug->controller()->createView(nullptr), nullptr);

  IPtr<IPlugView> view = createView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  // The list's element type is spelled out because it cannot be deduced from strings mixed with
  // nullptr. The message replaces the null entry with text, as a null pointer must not be streamed
  // as a string.
  for (FIDString other : std::initializer_list<FIDString>{kPlatformTypeNSView, kPlatformTypeHWND, kPlatformTypeUIView, "", nullptr})
    EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << (other ? other : "null");
  EXPECT_EQ(view->canResize(), kResultFalse);

  // Refused: no graphics, no window, nothing registered.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeNSView), kResultFalse);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), nullptr), kResultFalse);
  EXPECT_EQ(editorWindow(), 0u);
  EXPECT_EQ(mRunLoop.timerCount(), 0);
  // A view that was refused has nothing to remove and says so with kResultFalse; after a
  // successful attach the same call gives kResultOk.
  EXPECT_EQ(view->removed(), kResultFalse);
  view->setFrame(nullptr);
}

TEST_F(ViewTest, NoDisplayOrNoWindowMeansNoEditor) {
  IPtr<IPlugView> view = createView();
  ASSERT_TRUE(view);
  // The parent is no window of the server's.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234567ul), kPlatformTypeX11EmbedWindowID), kResultFalse);
  // The display cannot be reached.
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", ":65000", 1);
  // The fixture's own connection is already open, so the changed DISPLAY matters only to
  // connections opened from here on. This is an EXPECT and not an ASSERT, so a failure here still
  // reaches the line that restores the variable, which the last attach needs.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultFalse);
  ::setenv("DISPLAY", display.c_str(), 1);
  // Neither count can be negative, so a sum of zero means that both are zero.
  EXPECT_EQ(mRunLoop.eventHandlerCount() + mRunLoop.timerCount(), 0);
  EXPECT_EQ(view->removed(), kResultFalse);
  // Nothing was left half open: the same view opens now.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  // Attaching and becoming viewable are separate steps, so the run loop is driven until the server
  // reports the window as mapped.
  EXPECT_TRUE(mRunLoop.runUntil([&] { return viewable(editorWindow()); }));
  closeEditor(view);
}

TEST_F(ViewTest, MapsInTheHostWindowAtItsSizeAndRegistersWithTheRunLoop) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  const Window window = editorWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(viewable(window));
  EXPECT_EQ(sizeOf(window), std::make_pair(kEditorWidth, kEditorHeight));
  ViewRect size;
  EXPECT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), kEditorWidth);
  EXPECT_EQ(size.getHeight(), kEditorHeight);
  // The host cannot resize it: any size asked for comes back as the editor's.
  ViewRect asked(10, 20, 1010, 1020);
  EXPECT_EQ(view->checkSizeConstraint(&asked), kResultTrue);
  // The rectangle asked for is 1000 by 1000, from 10,20 to 1010,1020. The call succeeds and
  // rewrites it in place to the editor's size.
  EXPECT_EQ(asked.getWidth(), kEditorWidth);
  EXPECT_EQ(asked.getHeight(), kEditorHeight);

  // The connection's descriptor, the 60 Hz redraw and the 20 ms idle timer.
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 1);
  auto intervals = mRunLoop.timerIntervals();
  // Sorted because the order in which the timers were registered is not part of what is checked.
  // The 16 is 1000 / 60 milliseconds cut to a whole number.
  std::sort(intervals.begin(), intervals.end());
  EXPECT_EQ(intervals, (std::vector<Linux::TimerInterval>{16, 20}));
  EXPECT_GT(mRunLoop.timerCalls(), 0);

  // Asking again while open is refused, and changes nothing.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultFalse);
  // Still one handler: a refused second attach must neither register again nor drop the
  // registration of the editor that is open.
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 1);

  // A second view of the same instance cannot open a second editor.
  IPtr<IPlugView> second = createView();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultFalse);
  second->setFrame(nullptr);
  // The refused view is released while the first editor is still open, and the close below must
  // still find that editor's window and registrations to clean up.
  second = nullptr;

  closeEditor(view);
  XSync(mDisplay, False);
  EXPECT_EQ(editorWindow(), 0u) << "the editor's window outlived removed()";
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 0);
  EXPECT_EQ(mRunLoop.timerCount(), 0);
}

TEST_F(ViewTest, DrawsTheBackgroundAndTheControls) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  // The caller owns the surfaces that grab and bundleImage return, so each one is destroyed before
  // the test ends.
  cairo_surface_t* shot = grab(editorWindow());
  ASSERT_TRUE(shot);
  cairo_surface_write_to_png(shot, artefact("view-scale1.png").c_str());
  cairo_surface_t* background = bundleImage("BG.png");
  ASSERT_TRUE(background);

  // Above the knobs there is only the background; where a knob is, its frame covers it.
  EXPECT_LT(meanDifference(shot, 0, 0, background, 0, 0, kEditorWidth, 60), 2.0);
  for (const Rect& r : {kGateKnob, kMixKnob, kBypassSwitch})
    EXPECT_GT(meanDifference(shot, r.l, r.t, background, r.l, r.t, r.r - r.l, r.b - r.t), 8.0)
        << "control at " << r.l << "," << r.t << " not drawn";

  // Covered by another window of the host's and uncovered again: repainted as it was.
  const XWindow cover = XCreateSimpleWindow(mDisplay, mHostWindow, 0, 0, 300, 300, 0, 0, 0);
  XMapRaised(mDisplay, cover);
  XSync(mDisplay, False);
  pump();
  XDestroyWindow(mDisplay, cover);
  XSync(mDisplay, False);
  // Uncovering makes the server send expose events. They are handled here, so the next grab sees
  // the repainted window and not the hole the cover left.
  pump();
  cairo_surface_t* again = grab(editorWindow());
  ASSERT_TRUE(again);
  EXPECT_LT(meanDifference(again, 0, 0, shot, 0, 0, kEditorWidth, kEditorHeight), 0.5);
  cairo_surface_destroy(again);
  cairo_surface_destroy(background);
  cairo_surface_destroy(shot);
  closeEditor(view);
}

TEST_F(ViewTest, DraggingAKnobEditsItsParameterAndHidesThePointer) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  const double before = mPlug->controller()->getParamNormalized(0);

  moveTo(kGateKnob.cx(), kGateKnob.cy());
  EXPECT_TRUE(cursorVisible(mDisplay));
  press(1);
  // Ten moves of 8 pixels take the pointer 80 pixels up from the knob's centre. The button stays
  // down throughout, so all the edits belong to one gesture.
  for (int i = 1; i <= 10; ++i) moveTo(kGateKnob.cx(), kGateKnob.cy() - 8 * i);
  EXPECT_FALSE(cursorVisible(mDisplay)) << "pointer shown while the knob is dragged";
  release(1);
  EXPECT_TRUE(cursorVisible(mDisplay)) << "pointer not shown again at mouse-up";

  const auto edits = editsOf(mHandler.calls(), 0);
  // The shortest useful gesture is begin, one perform and end. The size must be known before
  // front() and back() are read and before the loop below skips both ends.
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().kind, Kind::BeginEdit);
  EXPECT_EQ(edits.back().kind, Kind::EndEdit);
  double last = before;
  for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
    EXPECT_EQ(edits[i].kind, Kind::PerformEdit);
    // Equal neighbours are allowed, since a value that has reached its upper end can repeat. That
    // the knob moved at all is checked after the loop by comparing the last value with the
    // starting one.
    EXPECT_GE(edits[i].value, last) << "dragging up turned the knob down";
    last = edits[i].value;
  }
  EXPECT_GT(last, before);
  // The controller must hold exactly the value last reported to the host, or the two would
  // disagree after the gesture.
  EXPECT_DOUBLE_EQ(mPlug->controller()->getParamNormalized(0), last);
  // Nothing else was touched.
  for (ParamID other : {1u, 2u, 3u, 4u}) EXPECT_TRUE(editsOf(mHandler.calls(), other).empty());
  closeEditor(view);
}

TEST_F(ViewTest, HostValuesFromAnotherThreadMoveTheKnobOnScreen) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  cairo_surface_t* before = grab(editorWindow());
  // Automation as a host's audio or worker thread delivers it.
  std::thread([&] { mPlug->controller()->setParamNormalized(0, 1.0); }).join();
  // The value is already set when the join returns, but the picture follows only when the run loop
  // runs the editor's timers, so it gets time before the second grab.
  pump(100);
  cairo_surface_t* after = grab(editorWindow());
  ASSERT_TRUE(before && after);
  const Rect& k = kGateKnob;
  EXPECT_GT(meanDifference(before, k.l, k.t, after, k.l, k.t, k.r - k.l, k.b - k.t), 1.0) << "the knob did not move";
  // A strip 40 pixels high at y 300, in the same columns as the knob, must stay as it was, so a
  // redraw that disturbs other parts of the window is noticed.
  EXPECT_LT(meanDifference(before, k.l, 300, after, k.l, 300, k.r - k.l, 40), 0.5) << "more than the knob changed";
  EXPECT_TRUE(editsOf(mHandler.calls(), 0).empty()) << "a host value was echoed as an edit";
  cairo_surface_destroy(before);
  cairo_surface_destroy(after);
  closeEditor(view);
}

TEST_F(ViewTest, WheelTurnsAKnobAndShiftMakesItFine) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  const KeyCode shift = XKeysymToKeycode(mDisplay, XK_Shift_L);
  constexpr Rect kFilterKnob{36, 350, 164, 478};
  // Turns the wheel one notch up over a knob: X reports the wheel as buttons, 4 for up and 5 for
  // down, and one press with its release is one notch. Shift is held around the click as a real
  // key, and the XSync gets its release to the server before the run loop is pumped.
  auto notch = [&](const Rect& knob, bool withShift) {
    moveTo(knob.cx(), knob.cy());
    if (withShift) XTestFakeKeyEvent(mDisplay, shift, True, 0);
    press(4);
    release(4);
    if (withShift) XTestFakeKeyEvent(mDisplay, shift, False, 0);
    XSync(mDisplay, False);
    pump();
  };
  notch(kGateKnob, false);
  notch(kFilterKnob, true);
  // One notch on each of two knobs lets the values stand for the step sizes. This holds only while
  // both parameters start from the same value, so a changed default would upset the comparison.
  const double plain = mPlug->controller()->getParamNormalized(0);
  const double fine = mPlug->controller()->getParamNormalized(2);
  EXPECT_GT(plain, 0.0);
  EXPECT_GT(fine, 0.0);
  EXPECT_LT(fine, plain) << "Shift did not make the wheel finer";
  // The wheel down turns it back.
  moveTo(kGateKnob.cx(), kGateKnob.cy());
  press(5);
  release(5);
  pump();
  EXPECT_LT(mPlug->controller()->getParamNormalized(0), plain);
  closeEditor(view);
}

TEST_F(ViewTest, CornerHandleScalesTheViewAndReopensAtTheRememberedSize) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  // Forgets requests made while opening, so the checks below see only what the drag caused.
  mFrame.clearResizes();

  // From a point of the handle to the point 1.5 times as far from the editor's origin,
  // in one move (each intermediate size would round the pointer's position anew).
  const int x0 = kEditorWidth - 4, y0 = kEditorHeight - 4;
  // The start is 4 pixels inside the corner, at 390,554, and the end is 585,831. Both coordinates
  // are even, so the integer arithmetic gives exactly 1.5, and 394 by 558 becomes 591 by 837.
  drag(x0, y0, x0 * 3 / 2, y0 * 3 / 2, 1);
  ASSERT_FALSE(mFrame.resizes().empty()) << "the host was not asked to resize";
  EXPECT_EQ(mFrame.resizes().back().width, 591);
  EXPECT_EQ(mFrame.resizes().back().height, 837);
  pump();
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(591, 837));
  ViewRect size;
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), 591);
  EXPECT_EQ(size.getHeight(), 837);

  // Closed at 1.5, the editor comes back at 1.5.
  closeEditor(view);
  mFrame.clearResizes();
  view = createView();
  ASSERT_TRUE(view);
  // The size is read before attaching because a host needs it to prepare its window. It must
  // already be the remembered one, which is why no resize request is expected afterwards.
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), 591);
  EXPECT_EQ(size.getHeight(), 837);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_TRUE(mRunLoop.runUntil([&] { return viewable(editorWindow()); }));
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(591, 837));
  EXPECT_TRUE(mFrame.resizes().empty()) << "the host knew the size already";

  // A double-click on the handle returns to the editor's own size.
  const int cx = 591 - 4, cy = 837 - 4;
  moveTo(cx, cy);
  // Two clicks at one point with no movement between them make the double-click. The point is 4
  // pixels inside the corner of the enlarged window, since the handle has moved there with the
  // scale.
  press(1);
  release(1);
  press(1);
  release(1);
  ASSERT_FALSE(mFrame.resizes().empty());
  EXPECT_EQ(mFrame.resizes().back().width, kEditorWidth);
  EXPECT_EQ(mFrame.resizes().back().height, kEditorHeight);
  pump();
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(kEditorWidth, kEditorHeight));
  closeEditor(view);
}

namespace {

// The stored state: width, height, scale, the five values, the host's bypass flag.
std::vector<std::uint8_t> editorState(std::int32_t width, std::int32_t height, float scale) {
  std::vector<std::uint8_t> state(56, 0);
  // These five values fill bytes 12 to 51, as 12 + 5 * 8 = 52. The last four bytes keep the zero
  // from the construction, so the flag is off. The values are copied with memcpy because offset 12
  // is not aligned for a double.
  const double values[5] = {0.0, 100.0, 0.0, 100.0, 1.0};
  std::memcpy(state.data(), &width, 4);
  std::memcpy(state.data() + 4, &height, 4);
  std::memcpy(state.data() + 8, &scale, 4);
  std::memcpy(state.data() + 12, values, sizeof(values));
  return state;
}

}  // namespace

TEST_F(ViewTest, CornerHandleShowsTheDiagonalPointer) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  // This point lies in the strip above the knobs, where there is only background. Returning to it
  // later shows that the diagonal pointer is taken away again and not just set once.
  moveTo(100, 30);
  const auto plain = cursorImage(mDisplay);
  moveTo(kEditorWidth - 5, kEditorHeight - 5);
  const auto overHandle = cursorImage(mDisplay);
  moveTo(100, 30);
  EXPECT_NE(overHandle, plain);
  EXPECT_EQ(cursorImage(mDisplay), plain);
  closeEditor(view);
}

TEST_F(ViewTest, RestoredSizeAndScaleResizeTheOpenView) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  mFrame.clearResizes();
  // The stored width and height are the unscaled ones and the scale is applied on top, so 394 by
  // 558 at 1.5 gives 591 by 837.
  ASSERT_EQ(mPlug->setState(editorState(kEditorWidth, kEditorHeight, 1.5f)), kResultOk);
  pump();
  ASSERT_FALSE(mFrame.resizes().empty());
  EXPECT_EQ(mFrame.resizes().back().width, 591);
  EXPECT_EQ(mFrame.resizes().back().height, 837);
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(591, 837));
  closeEditor(view);
}

TEST_F(ViewTest, AClosedViewTellsTheSizeItWillOpenAt) {
  struct Case {
    const char* what;
    float scale;
    int width, height;
  };
  // A scale of 7 is held at 2, hence 788 by 1116, while NaN and zero fall back to 1. The restore
  // itself succeeds in all four cases.
  for (const Case& c : {Case{"restored at 1.5", 1.5f, 591, 837}, Case{"restored above the limit", 7.f, 788, 1116},
                        Case{"scale not a number", std::nanf(""), kEditorWidth, kEditorHeight},
                        Case{"scale zero", 0.f, kEditorWidth, kEditorHeight}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mPlug->setState(editorState(kEditorWidth, kEditorHeight, c.scale)), kResultOk);
    IPtr<IPlugView> view = createView();
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), c.width);
    EXPECT_EQ(size.getHeight(), c.height);
    // The window must open at the size the closed view announced; otherwise a host that had sized
    // its window from getSize would show it cut off or with a gap.
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
    XSync(mDisplay, False);
    EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(c.width, c.height));
    closeEditor(view);
  }
}

TEST_F(ViewTest, ContentScaleTwoDrawsTheDoubleImagesAtTwiceThePixels) {
  IPtr<IPlugView> view = openEditor(2.f);
  ASSERT_TRUE(view);
  ViewRect size;
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), 788);
  EXPECT_EQ(size.getHeight(), 1116);
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(788, 1116));

  cairo_surface_t* shot = grab(editorWindow());
  ASSERT_TRUE(shot);
  cairo_surface_write_to_png(shot, artefact("view-scale2.png").c_str());
  cairo_surface_t* background = bundleImage("BG@2x.png");
  cairo_surface_t* single = bundleImage("BG.png");
  ASSERT_TRUE(background && single);
  // The single-density image blown up is what the window would show without the variant.
  cairo_surface_t* blownUp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 788, 1116);
  cairo_t* cr = cairo_create(blownUp);
  cairo_scale(cr, 2.0, 2.0);
  cairo_set_source_surface(cr, single, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The strip of 120 rows is the same background-only area as the 60 rows at scale 1, so no
  // control disturbs the comparison.
  const double toDouble = meanDifference(shot, 0, 0, background, 0, 0, 788, 120);
  EXPECT_LT(toDouble, 2.0) << "not drawn from BG@2x.png";
  // The absolute limit alone might also be met by the enlarged single image if the two pictures
  // are much alike. The window must therefore be at least twice as close to the double image as to
  // the enlarged one.
  EXPECT_LT(toDouble, meanDifference(shot, 0, 0, blownUp, 0, 0, 788, 120) / 2.0);
  cairo_surface_destroy(blownUp);
  cairo_surface_destroy(single);
  cairo_surface_destroy(background);
  cairo_surface_destroy(shot);

  // Edits land where a user at that density sees the knob.
  moveTo(2 * kGateKnob.cx(), 2 * kGateKnob.cy());
  press(1);
  // Positions and distances are doubled: 16 pixels here are 8 at scale 1, and the five moves add
  // up to 80 pixels on screen.
  for (int i = 1; i <= 5; ++i) moveTo(2 * kGateKnob.cx(), 2 * kGateKnob.cy() - 16 * i);
  release(1);
  EXPECT_FALSE(editsOf(mHandler.calls(), 0).empty());
  closeEditor(view);
}

TEST_F(ViewTest, ContentScaleChangeWhileOpenResizesTheView) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  mFrame.clearResizes();
  auto scaling = queryInterface<IPlugViewContentScaleSupport>(view.get());
  ASSERT_TRUE(scaling);
  EXPECT_EQ(scaling->setContentScaleFactor(2.f), kResultTrue);
  // No pump comes before this check, so the request must reach the host inside
  // setContentScaleFactor, and exactly once. The window's own size is checked only after pumping.
  ASSERT_EQ(mFrame.resizes().size(), 1u);
  EXPECT_EQ(mFrame.resizes()[0].width, 788);
  EXPECT_EQ(mFrame.resizes()[0].height, 1116);
  pump();
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(788, 1116));
  EXPECT_EQ(scaling->setContentScaleFactor(1.f), kResultTrue);
  pump();
  EXPECT_EQ(sizeOf(editorWindow()), std::make_pair(kEditorWidth, kEditorHeight));
  // Zero, a negative factor, NaN and an absurdly large factor are all refused with an error and
  // not quietly limited, unlike the scale in a restored state.
  for (float bad : {0.f, -1.f, std::nanf(""), 1e9f}) EXPECT_EQ(scaling->setContentScaleFactor(bad), kInvalidArgument);
  closeEditor(view);
}

TEST_F(ViewTest, RightOrControlClickOpensTheHostMenuForThatParameter) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  const KeyCode control = XKeysymToKeycode(mDisplay, XK_Control_L);
  struct Case {
    const char* what;
    Rect at;
    ParamID param;
    bool withControl;
  };
  for (const Case& c : {Case{"right-click on Mix", kMixKnob, 3, false},
                        Case{"control-click on Bypass", kBypassSwitch, 4, true}}) {
    SCOPED_TRACE(c.what);
    // The handler lives across both cases, so its requests, popups and edit calls are cleared;
    // otherwise the counts of one below would include the first case.
    mHandler.requests.clear();
    mHandler.menu.popups.clear();
    mHandler.clear();
    moveTo(c.at.cx(), c.at.cy());
    if (c.withControl) {
      // The key goes down before the button and comes up after it, so the whole click counts as a
      // control-click. The XSync then makes sure the key's release has reached the server before
      // the events are handled.
      XTestFakeKeyEvent(mDisplay, control, True, 0);
      press(1);
      release(1);
      XTestFakeKeyEvent(mDisplay, control, False, 0);
      XSync(mDisplay, False);
    } else {
      press(3);
      release(3);
    }
    pump();
    ASSERT_EQ(mHandler.requests.size(), 1u);
    EXPECT_EQ(mHandler.requests[0].view, view.get());
    EXPECT_TRUE(mHandler.requests[0].hasParam);
    EXPECT_EQ(mHandler.requests[0].param, c.param);
    ASSERT_EQ(mHandler.menu.popups.size(), 1u);
    // The popup position is compared with the click in the view's own coordinates, with one pixel
    // allowed for rounding.
    EXPECT_NEAR(mHandler.menu.popups[0].x, c.at.cx(), 1);
    EXPECT_NEAR(mHandler.menu.popups[0].y, c.at.cy(), 1);
    EXPECT_TRUE(mHandler.calls().empty()) << "the control took the click as an edit";
  }
  EXPECT_EQ(mHandler.menu.refCount(), 0) << "the menu was not released";
  closeEditor(view);
}

// The host's menu loop removes and releases the view, as a "close" item would, and with a
// "remove plug-in" item the whole instance too, while our event handler is on the stack.
class ContextMenuRemoval : public ViewTest {
 protected:
  // Runs the removal from inside the menu's popup callback. The last local reference to the view
  // goes there, and with releaseInstance the plug-in too, so the event handler must be able to
  // return through objects the host has already let go.
  void removeFromTheMenu(bool releaseInstance) {
    IPtr<IPlugView> view = openEditor();
    ASSERT_TRUE(view);
    mHandler.menu.whilePoppedUp = [&] {
      EXPECT_EQ(view->removed(), kResultOk);
      view->setFrame(nullptr);
      view = nullptr;
      if (releaseInstance)
        mPlug.reset();
    };
    moveTo(kGateKnob.cx(), kGateKnob.cy());
    press(3);
    release(3);
    pump();
    // The callback captures locals of this function by reference and must not outlive it.
    mHandler.menu.whilePoppedUp = nullptr;
    // Only the callback clears the view, so this also proves that the menu really opened and the
    // removal took place.
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(mPlug == nullptr, releaseInstance);
    XSync(mDisplay, False);
    EXPECT_EQ(editorWindow(), 0u);
    EXPECT_EQ(mRunLoop.eventHandlerCount() + mRunLoop.timerCount(), 0);
  }
};

TEST_F(ContextMenuRemoval, HostThatRemovesTheViewFromItsContextMenu) { removeFromTheMenu(false); }

TEST_F(ContextMenuRemoval, HostThatReleasesTheInstanceFromItsContextMenu) { removeFromTheMenu(true); }

TEST_F(ViewTest, HostWithoutContextMenusIgnoresRightClick) {
  // This handler offers no context menu. It lives on the stack, so the fixture's handler must be
  // put back before the test ends; the reference count at the end confirms that the plug-in has
  // let go of this one.
  ComponentHandler plain;
  ASSERT_EQ(mPlug->setComponentHandler(&plain), kResultOk);
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  moveTo(kGateKnob.cx(), kGateKnob.cy());
  press(3);
  release(3);
  pump();
  EXPECT_TRUE(plain.calls().empty());
  EXPECT_DOUBLE_EQ(mPlug->controller()->getParamNormalized(0), 0.0);
  closeEditor(view);
  ASSERT_EQ(mPlug->setComponentHandler(&mHandler), kResultOk);
  EXPECT_EQ(plain.refCount(), 0);
}

TEST_F(ViewTest, OpensAndCloses200TimesLeavingNothingBehind) {
  IPtr<IPlugView> view;
  // Even rounds create a view and odd rounds open it again and then release it, so 100 views make
  // 200 openings. The registrations are checked in every round, which names the first opening that
  // leaves something behind.
  for (int i = 0; i < 200; ++i) {
    // Every other opening reuses the view, as hosts do that move it to another window.
    if (i % 2 == 0) view = createView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk)
        << "opening " << i;
    mRunLoop.runFor(2);
    ASSERT_EQ(view->removed(), kResultOk);
    if (i % 2 == 1) {
      view->setFrame(nullptr);
      view = nullptr;
    }
    ASSERT_EQ(mRunLoop.eventHandlerCount() + mRunLoop.timerCount(), 0) << "closing " << i;
  }
  XSync(mDisplay, False);
  EXPECT_EQ(editorWindow(), 0u);
}

TEST_F(ViewTest, DestroyingTheInstanceWithItsEditorOpenClosesTheEditor) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  // The view is still referenced here and outlives its instance. Closing therefore has to start
  // from the instance's destruction, without a call to removed() from the host.
  mPlug.reset();
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 0);
  EXPECT_EQ(mRunLoop.timerCount(), 0);
  XSync(mDisplay, False);
  EXPECT_EQ(editorWindow(), 0u);
  // The host's late calls on the orphaned view are answered, not followed.
  ViewRect size;
  EXPECT_EQ(view->getSize(&size), kResultFalse);
  // The editor is already closed, so there is nothing left to remove and the answer is
  // kResultFalse, as for a view never opened.
  EXPECT_EQ(view->removed(), kResultFalse);
  view->setFrame(nullptr);
  view = nullptr;
}

TEST_F(ViewTest, HostThatDestroyedItsWindowFirst) {
  IPtr<IPlugView> view = openEditor();
  ASSERT_TRUE(view);
  // Destroying a window in X destroys its children too, so the editor's window goes with it. Later
  // requests naming it fail with an X error, and Xlib's default handler would end the process, so
  // reaching the next check already proves something.
  XDestroyWindow(mDisplay, mHostWindow);
  XSync(mDisplay, False);
  mHostWindow = 0;
  // The editor goes on drawing into a window that is gone, then is removed.
  moveTo(kGateKnob.cx(), kGateKnob.cy());
  pump(100);
  // The editor was still open from the view's side, so removal succeeds although its window no
  // longer exists.
  EXPECT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
  view = nullptr;
  // The same once more, with nothing pumped in between.
  mHostWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kHostWidth, kHostHeight, 0, 0, 0);
  XMapWindow(mDisplay, mHostWindow);
  XSync(mDisplay, False);
  view = createView();
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  // Here the editor has had no chance to handle any event about the loss, so closing is the first
  // thing it does after its window has gone.
  XDestroyWindow(mDisplay, mHostWindow);
  XSync(mDisplay, False);
  mHostWindow = 0;
  closeEditor(view);
}

TEST_F(ViewTest, DrawsOnASixteenBitScreenToo) {
  // The server's second screen has 16-bit pixels: the editor's window takes its
  // parent's visual, and cairo converts the picture for it.
  ASSERT_GE(ScreenCount(mDisplay), 2);
  const XWindow firstScreenHost = mHostWindow;
  // XCreateSimpleWindow takes depth and visual from the parent, so a child of the second screen's
  // root gets that screen's 16-bit pixels, and the editor's window inherits them in turn.
  mHostWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, 1), 0, 0, 800, 1200, 0, 0, 0);
  XMapWindow(mDisplay, mHostWindow);
  XSync(mDisplay, False);
  IPtr<IPlugView> view = createView();
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_TRUE(mRunLoop.runUntil([&] { return viewable(editorWindow()); }));
  pump(100);
  XWindowAttributes attributes;
  XGetWindowAttributes(mDisplay, editorWindow(), &attributes);
  EXPECT_EQ(attributes.depth, 16);
  cairo_surface_t* shot = grab(editorWindow());
  cairo_surface_t* background = bundleImage("BG.png");
  ASSERT_TRUE(shot && background);
  // Five bits of red and blue, six of green: a few steps off in each channel.
  EXPECT_LT(meanDifference(shot, 0, 0, background, 0, 0, kEditorWidth, 60), 6.0);
  // The higher tolerance for the background must not hide a missing picture, so the knob's area
  // still has to differ from the background clearly.
  EXPECT_GT(meanDifference(shot, kGateKnob.l, kGateKnob.t, background, kGateKnob.l, kGateKnob.t, 128, 128), 8.0);
  cairo_surface_destroy(background);
  cairo_surface_destroy(shot);
  closeEditor(view);
  XDestroyWindow(mDisplay, mHostWindow);
  // The fixture gets its first window back only after the editor is closed and the second screen's
  // window is destroyed.
  mHostWindow = firstScreenHost;
}

TEST_F(ViewTest, HostWithoutRunLoopStillShowsTheEditor) {
  IPtr<IPlugView> view = createView(false);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(mHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  XSync(mDisplay, False);
  const Window window = editorWindow();
  // No run loop can be driven to wait for the window, so it must be viewable as soon as attached()
  // has returned.
  ASSERT_TRUE(viewable(window));
  // Covered and uncovered again: the server repaints it by itself.
  const Window cover = XCreateSimpleWindow(mDisplay, mHostWindow, 0, 0, 200, 200, 0, 0, 0);
  XMapRaised(mDisplay, cover);
  XSync(mDisplay, False);
  XDestroyWindow(mDisplay, cover);
  XSync(mDisplay, False);
  cairo_surface_t* shot = grab(window);
  cairo_surface_t* background = bundleImage("BG.png");
  ASSERT_TRUE(shot && background);
  EXPECT_LT(meanDifference(shot, 0, 0, background, 0, 0, kEditorWidth, 60), 2.0);
  cairo_surface_destroy(background);
  cairo_surface_destroy(shot);

  // A frame with a run loop given after attaching: from then on the editor lives.
  view->setFrame(&mFrame);
  // Registration happens inside setFrame, as nothing is pumped before these counts: one handler
  // for the connection and the two timers.
  EXPECT_EQ(mRunLoop.eventHandlerCount(), 1);
  EXPECT_EQ(mRunLoop.timerCount(), 2);
  moveTo(kGateKnob.cx(), kGateKnob.cy());
  // One wheel notch that arrives as an edit shows that the late registration really delivers
  // events, beyond the counts being right.
  press(4);
  release(4);
  EXPECT_FALSE(editsOf(mHandler.calls(), 0).empty());
  closeEditor(view);
}

}  // namespace viewtest
