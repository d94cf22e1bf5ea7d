#pragma once
// The host's side of a plug-in view: the frame that the view asks to resize it, which
// hands out the host's run loop, and a component handler that also makes context menus.

#include <mutex>
#include <vector>

#include "HostApplication.h"
#include "HostObject.h"
#include "RunLoop.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

namespace vst3host {

// Like a host, the frame answers resizeView by resizing its window (optional callback)
// and calling the view's onSize with the new size. The run loop, when given, is reached
// through queryInterface on the frame, as the Linux hosts offer it.
class PlugFrame : public HostObject<Steinberg::IPlugFrame> {
 public:
  struct Resize {
    int width;
    int height;
  };

  explicit PlugFrame(RunLoop* runLoop = nullptr) : mRunLoop(runLoop) {}

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

  const std::vector<Resize>& resizes() const { return mResizes; }
  void clearResizes() { mResizes.clear(); }
  // With false, resizeView is recorded and refused, and onSize is not called.
  void setAcceptResize(bool accept) { mAccept = accept; }
  // Called with the new size before onSize, as a host resizes its window first.
  std::function<void(int, int)> onHostResize;

 private:
  RunLoop* mRunLoop;
  std::vector<Resize> mResizes;
  bool mAccept = true;
};

// A menu that records where it was popped up and what the plug-in added.
class ContextMenu : public HostObject<Steinberg::Vst::IContextMenu> {
 public:
  Steinberg::int32 PLUGIN_API getItemCount() override { return static_cast<Steinberg::int32>(mItems.size()); }
  Steinberg::tresult PLUGIN_API getItem(Steinberg::int32 index, Item& item,
                                        Steinberg::Vst::IContextMenuTarget** target) override;
  Steinberg::tresult PLUGIN_API addItem(const Item& item, Steinberg::Vst::IContextMenuTarget* target) override;
  Steinberg::tresult PLUGIN_API removeItem(const Item& item, Steinberg::Vst::IContextMenuTarget* target) override;
  Steinberg::tresult PLUGIN_API popup(Steinberg::UCoord x, Steinberg::UCoord y) override;

  struct Popup {
    int x;
    int y;
  };
  std::vector<Popup> popups;

 private:
  std::vector<Item> mItems;
};

// IComponentHandler3 on top of the recording component handler.
class ContextMenuHandler : public ComponentHandler, public Steinberg::Vst::IComponentHandler3 {
 public:
  struct Request {
    Steinberg::IPlugView* view;
    bool hasParam;
    Steinberg::Vst::ParamID param;
  };

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ComponentHandler::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return ComponentHandler::release(); }

  // Hands out the one menu below, with a reference for the caller.
  Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(Steinberg::IPlugView* plugView,
                                                             const Steinberg::Vst::ParamID* paramID) override;

  std::vector<Request> requests;
  ContextMenu menu;
};

}  // namespace vst3host
