/*
 * Plays the host for a plug-in's view: answers resize requests, hands out the run loop and offers
 * a context menu, while recording each request for the tests. An accepted resize runs from the
 * view through the host's callback back into the view's onSize before resizeView returns.
 */
#include "PlugFrame.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vst3host {

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
  if (obj != nullptr && mRunLoop != nullptr && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    // The reference is taken on the run loop, the object handed out, not on the frame.
    mRunLoop->addRef();
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  return HostObject<IPlugFrame>::queryInterface(iid, obj);
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (view == nullptr || newSize == nullptr) return kInvalidArgument;
  // Recorded before the decision, so refused requests are listed too.
  mResizes.push_back({newSize->getWidth(), newSize->getHeight()});
  if (!mAccept) return kResultFalse;
  if (onHostResize) onHostResize(newSize->getWidth(), newSize->getHeight());
  // The view gets a copy, so what onSize does to it leaves the caller's rectangle alone.
  ViewRect size = *newSize;
  view->onSize(&size);
  return kResultTrue;
}

tresult PLUGIN_API ContextMenu::getItem(int32 index, Item& item, IContextMenuTarget** target) {
  if (index < 0 || index >= getItemCount()) return kInvalidArgument;
  item = mItems[static_cast<std::size_t>(index)];
  // addItem does not keep targets, so there is none to return.
  if (target != nullptr) *target = nullptr;
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::addItem(const Item& item, IContextMenuTarget*) {
  mItems.push_back(item);
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::removeItem(const Item& item, IContextMenuTarget*) {
  // Items match by tag alone; among equal tags the first added goes.
  auto it = std::find_if(mItems.begin(), mItems.end(), [&](const Item& i) { return i.tag == item.tag; });
  if (it == mItems.end()) return kResultFalse;
  mItems.erase(it);
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::popup(UCoord x, UCoord y) {
  popups.push_back({x, y});
  return kResultOk;
}

tresult PLUGIN_API ContextMenuHandler::queryInterface(const TUID iid, void** obj) {
  if (obj != nullptr && FUnknownPrivate::iidEqual(iid, IComponentHandler3::iid)) {
    addRef();
    *obj = static_cast<IComponentHandler3*>(this);
    return kResultOk;
  }
  return ComponentHandler::queryInterface(iid, obj);
}

IContextMenu* PLUGIN_API ContextMenuHandler::createContextMenu(IPlugView* plugView, const ParamID* paramID) {
  // The flag is needed because a stored 0 could also be a real parameter id.
  requests.push_back({plugView, paramID != nullptr, paramID != nullptr ? *paramID : 0});
  menu.addRef();
  return &menu;
}

}  // namespace vst3host
