#pragma once
// The VST3 editor view on Linux: the host's "X11EmbedWindowID" parent receives a child
// window of the editor's graphics, and the host's run loop drives it.
//
// Threads: every call here comes on the host's UI thread: the view's interface calls,
// the run loop's descriptor and timer callbacks, and the plug-in's calls below. There is
// no thread of our own.
//
// Sizes are pixels, as VST3 on Linux has them: the editor's logical size x its draw scale
// x the content scale that the host sets (1 until told).
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/pluginview.h"

namespace iplug
{

class IPlugVST3;

class IPlugVST3View : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  using tresult = Steinberg::tresult;

  explicit IPlugVST3View(IPlugVST3& plug);
  ~IPlugVST3View() override;

  // main thread: IPlugView
  tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
  tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;

  // main thread: IPlugViewContentScaleSupport. The host's scale of the screen: it picks
  // the image variants and the surface's pixel density, and resizes the view.
  tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // main thread: the editor changed its size (corner handle, remembered or restored size
  // and scale): the host is asked for the matching pixel size.
  void ResizeFromEditor();
  // main thread: the host's context menu for a parameter at a point of the editor
  // (logical points). False when the host offers none.
  bool PopupContextMenu(Steinberg::Vst::ParamID param, float x, float y);
  // main thread: the plug-in is being destroyed; an open editor closes now, and the view
  // answers nothing from here on.
  void OwnerGone();

  OBJ_METHODS(IPlugVST3View, Steinberg::CPluginView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
  END_DEFINE_INTERFACES(Steinberg::CPluginView)
  REFCOUNT_METHODS(Steinberg::CPluginView)

private:
  template <class Interface>
  class RunLoopCallback;
  class EventCallback;
  class TimerCallback;

  // The pixel size of the editor: the open graphics', else the size it will open at.
  Steinberg::ViewRect EditorRect() const;
  // Unregisters from the run loop, closes the editor and forgets the parent.
  void Close();
  void Register();
  void Unregister();
  // Redraw timer: events that earlier round trips left queued, then what is dirty.
  void OnRedraw();
  void OnIdle();
  void OnEvents();
  void RedrawAll();

  IPlugVST3* mPlug;
  float mContentScale = 1.f;
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoop;
  EventCallback* mEvents = nullptr;
  TimerCallback* mRedrawTimer = nullptr;
  TimerCallback* mIdleTimer = nullptr;
  bool mOpen = false;
};

} // namespace iplug
