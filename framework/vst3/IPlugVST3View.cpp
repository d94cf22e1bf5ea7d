#include "IPlugVST3View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "IPlugVST3.h"
#include "graphics/IGraphics.h"
#include "platform/linux/IGraphicsLinux.h"
#include "platform/linux/X11Window.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{
namespace
{

// The framework's idle timer (ms): the editor's queued values are drained even when
// nothing is drawn.
constexpr Linux::TimerInterval kIdleIntervalMs = 20;

// The draw-scale range of the editor (0.5 x to 2 x its initial scale of 1), applied to
// remembered values in the same way as the editor applies them when it opens.
constexpr float kMinDrawScale = 0.5f;
constexpr float kMaxDrawScale = 2.f;

// Content scales outside this range are no screen's.
constexpr float kMinContentScale = 0.25f;
constexpr float kMaxContentScale = 8.f;

igraphics::X11Window* WindowOf(igraphics::IGraphics* graphics)
{
  auto* platform = dynamic_cast<igraphics::IGraphicsLinux*>(graphics);
  return platform ? platform->GetWindow() : nullptr;
}

// Nothing may throw into the host's run loop or view calls.
template <class Body>
void Guarded(Body body) noexcept
{
  try
  {
    body();
  }
  catch (...)
  {
  }
}

} // namespace

// One registration with the host's run loop. The host may keep a reference after the
// view is gone, so each lives on its own count and forgets the view when it is
// unregistered. One interface each, without a second base, so that the host's calls
// need no this-adjusting thunk.
template <class Interface>
class IPlugVST3View::RunLoopCallback : public Interface
{
public:
  using Callback = void (IPlugVST3View::*)();

  RunLoopCallback(IPlugVST3View& view, Callback callback)
    : mView(&view)
    , mCallback(callback)
  {
  }
  virtual ~RunLoopCallback() = default;

  void Detach() { mView = nullptr; }
  bool mRegistered = false;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid))
    {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override
  {
    const uint32 left = --mRefs;
    if (left == 0)
      delete this;
    return left;
  }

protected:
  // main thread
  void Call()
  {
    IPlugVST3View* view = mView;
    if (!view)
      return;
    // The host may unregister and release this callback, and remove and release the
    // view, from inside the call (from its context menu's own loop): both stay alive
    // until the call is over.
    // The instance itself too: a host may release it from there, and its teardown would
    // close the window whose event loop is still on the stack.
    IPlugVST3* plug = view->mPlug;
    if (plug)
      plug->addRef();
    addRef();
    view->addRef();
    ++view->mCallbackDepth;
    try
    {
      (view->*mCallback)();
    }
    catch (...)
    {
    }
    view->EndCallback();
    view->release();
    release();
    if (plug)
      plug->release();
  }

private:
  IPlugVST3View* mView;
  Callback mCallback;
  std::atomic<uint32> mRefs{1};
};

class IPlugVST3View::EventCallback final : public RunLoopCallback<Linux::IEventHandler>
{
public:
  using RunLoopCallback::RunLoopCallback;
  // main thread: the display connection has data
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor /*fd*/) override { Call(); }
};

class IPlugVST3View::TimerCallback final : public RunLoopCallback<Linux::ITimerHandler>
{
public:
  using RunLoopCallback::RunLoopCallback;
  // main thread
  void PLUGIN_API onTimer() override { Call(); }
};

IPlugVST3View::IPlugVST3View(IPlugVST3& plug)
  : mPlug(&plug)
{
}

IPlugVST3View::~IPlugVST3View()
{
  // A host that releases the view without removing it first.
  if (mPlug)
  {
    Close();
    mPlug->ForgetView(this);
  }
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  if (!mPlug || !mPlug->HasUI() || isPlatformTypeSupported(type) != kResultTrue)
    return kResultFalse;
  if (!parent)
    return kInvalidArgument;
  // One editor per instance: a second attach, of this view or another, is refused.
  if (isAttached() || mPlug->GetUI())
    return kResultFalse;

  bool done = false;
  Guarded([&] {
    // No display connection, or the parent is no window: the delegate keeps no editor.
    if (!mPlug->OpenWindow(parent))
      return;
    mOpen = true;
    igraphics::IGraphics* graphics = mPlug->GetUI();
    if (graphics && graphics->GetScreenScale() != mContentScale)
      graphics->SetScreenScale(mContentScale);
    CPluginView::attached(parent, type);
    // A host that did not ask for the size first, or the content scale changed, learns
    // the editor's size now.
    ResizeFromEditor();

    // The frame offers the host's run loop; some hosts offer it through their context.
    if (plugFrame)
      mRunLoop = FUnknownPtr<Linux::IRunLoop>(plugFrame);
    if (!mRunLoop)
      mRunLoop = FUnknownPtr<Linux::IRunLoop>(mPlug->getHostContext());
    Register();

    Redraw(true);
    // Nobody will pump our connection: the server keeps the first picture on show.
    if (!mRunLoop)
      if (igraphics::X11Window* window = WindowOf(mPlug->GetUI()))
        window->KeepAsBackground();
    done = true;
  });
  if (done)
    return kResultOk;
  if (mOpen)
    Close();
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  if (!isAttached())
    return kResultFalse;
  Close();
  return kResultOk;
}

void IPlugVST3View::Close()
{
  Unregister();
  mRunLoop = nullptr;
  if (isAttached())
    CPluginView::removed();
  if (!mOpen)
    return;
  // Removed from inside one of our callbacks: the window's event loop is still on the
  // stack, so the editor closes when the callback returns.
  if (mCallbackDepth > 0)
  {
    mClosePending = true;
    return;
  }
  mOpen = false;
  mClosePending = false;
  // Remembers width, height and scale, then destroys the graphics, its window and
  // the window's display connection.
  Guarded([&] { mPlug->CloseWindow(); });
}

void IPlugVST3View::EndCallback()
{
  if (--mCallbackDepth == 0 && mClosePending && mPlug)
    Close();
}

void IPlugVST3View::OwnerGone()
{
  // The instance's own teardown destroys the graphics in any case.
  const int depth = mCallbackDepth;
  mCallbackDepth = 0;
  Close();
  mCallbackDepth = depth;
  mPlug = nullptr;
}

void IPlugVST3View::Register()
{
  igraphics::IGraphics* graphics = mPlug->GetUI();
  igraphics::X11Window* window = WindowOf(graphics);
  if (!mRunLoop || !window)
    return;
  const int fps = std::max(1, graphics->FPS());
  mEvents = new EventCallback(*this, &IPlugVST3View::OnEvents);
  mEvents->mRegistered = mRunLoop->registerEventHandler(mEvents, window->ConnectionFd()) == kResultTrue;
  mRedrawTimer = new TimerCallback(*this, &IPlugVST3View::OnRedraw);
  mRedrawTimer->mRegistered =
    mRunLoop->registerTimer(mRedrawTimer, static_cast<Linux::TimerInterval>(1000 / fps)) == kResultTrue;
  mIdleTimer = new TimerCallback(*this, &IPlugVST3View::OnIdle);
  mIdleTimer->mRegistered = mRunLoop->registerTimer(mIdleTimer, kIdleIntervalMs) == kResultTrue;
}

void IPlugVST3View::Unregister()
{
  if (mEvents)
  {
    mEvents->Detach();
    if (mEvents->mRegistered && mRunLoop)
      mRunLoop->unregisterEventHandler(mEvents);
    mEvents->release();
    mEvents = nullptr;
  }
  for (TimerCallback** timer : {&mRedrawTimer, &mIdleTimer})
  {
    if (!*timer)
      continue;
    (*timer)->Detach();
    if ((*timer)->mRegistered && mRunLoop)
      mRunLoop->unregisterTimer(*timer);
    (*timer)->release();
    *timer = nullptr;
  }
}

void IPlugVST3View::OnEvents()
{
  if (igraphics::X11Window* window = WindowOf(mPlug->GetUI()))
    window->ProcessEvents();
}

void IPlugVST3View::OnRedraw()
{
  // Our own round trips may have read events into Xlib's queue without the descriptor
  // becoming readable again.
  OnEvents();
  Redraw(false);
}

void IPlugVST3View::OnIdle()
{
  mPlug->OnIdle();
}

void IPlugVST3View::Redraw(bool everything)
{
  igraphics::IGraphics* graphics = mPlug->GetUI();
  igraphics::X11Window* window = WindowOf(graphics);
  if (!window)
    return;
  igraphics::IRECT drawn;
  const bool drew = graphics->OnTick(drawn);
  if (everything)
    window->PresentAll();
  else if (drew)
    window->Present(drawn);
}

ViewRect IPlugVST3View::EditorRect() const
{
  if (!mPlug)
    return rect;
  if (igraphics::IGraphics* graphics = mPlug->GetUI())
    return ViewRect(0, 0, graphics->WindowWidthPx(), graphics->WindowHeightPx());

  // Closed: the size it opens at, the remembered one when all three values are set
  // and the scale is a number (an infinite one ends at the nearer limit).
  int width = mPlug->GetEditorDefaultWidth();
  int height = mPlug->GetEditorDefaultHeight();
  float scale = 1.f;
  const int lastWidth = mPlug->mLastWidth;
  const int lastHeight = mPlug->mLastHeight;
  const float lastScale = mPlug->mLastScale;
  if (lastWidth && lastHeight && lastScale != 0.f && !std::isnan(lastScale))
  {
    width = std::clamp(lastWidth, mPlug->GetMinWidth(), mPlug->GetMaxWidth());
    height = std::clamp(lastHeight, mPlug->GetMinHeight(), mPlug->GetMaxHeight());
    scale = std::clamp(lastScale, kMinDrawScale, kMaxDrawScale);
  }
  return ViewRect(0, 0, static_cast<int32>(width * scale * mContentScale),
                  static_cast<int32>(height * scale * mContentScale));
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  if (!mPlug)
    return kResultFalse;
  // While open, the size the host last agreed to (during a resizeView, still the old
  // one, as hosts expect).
  if (!mOpen)
    rect = EditorRect();
  *size = rect;
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setFrame(IPlugFrame* frame)
{
  CPluginView::setFrame(frame);
  // A host that gives its frame only after attaching: its run loop takes over now.
  if (frame && mOpen && !mClosePending && !mRunLoop)
  {
    mRunLoop = FUnknownPtr<Linux::IRunLoop>(frame);
    Guarded([&] { Register(); });
  }
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
  if (!newSize)
    return kInvalidArgument;
  if (!mPlug)
    return kResultFalse;
  // The host cannot resize the editor: its window keeps the editor's size, and a
  // larger frame shows the host's background around it.
  rect = *newSize;
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  if (!mPlug)
    return kResultFalse;
  const ViewRect editor = EditorRect();
  size->right = size->left + editor.getWidth();
  size->bottom = size->top + editor.getHeight();
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
  if (!std::isfinite(factor) || factor < kMinContentScale || factor > kMaxContentScale)
    return kInvalidArgument;
  if (!mPlug)
    return kResultFalse;
  if (factor == mContentScale)
    return kResultTrue;
  mContentScale = factor;
  if (mOpen)
  {
    Guarded([&] {
      if (igraphics::IGraphics* graphics = mPlug->GetUI())
        graphics->SetScreenScale(factor);
      ResizeFromEditor();
      Redraw(true);
    });
  }
  return kResultTrue;
}

void IPlugVST3View::ResizeFromEditor()
{
  if (!mPlug || !mOpen)
    return;
  ViewRect wanted = EditorRect();
  if (wanted.getWidth() == rect.getWidth() && wanted.getHeight() == rect.getHeight())
    return;
  // The host calls onSize from inside resizeView when it agrees.
  if (!plugFrame)
    rect = wanted;
  else if (plugFrame->resizeView(this, &wanted) == kResultTrue)
    rect = wanted;
}

bool IPlugVST3View::PopupContextMenu(ParamID param, float x, float y)
{
  if (!mPlug || !mOpen)
    return false;
  FUnknownPtr<IComponentHandler3> handler(mPlug->getComponentHandler());
  if (!handler)
    return false;
  IContextMenu* menu = handler->createContextMenu(this, &param);
  if (!menu)
    return false;
  // The view's pixel coordinates.
  float pixelsPerPoint = mContentScale;
  if (igraphics::IGraphics* graphics = mPlug->GetUI())
    pixelsPerPoint = graphics->GetTotalScale();
  menu->popup(static_cast<UCoord>(x * pixelsPerPoint), static_cast<UCoord>(y * pixelsPerPoint));
  menu->release();
  return true;
}

} // namespace iplug
