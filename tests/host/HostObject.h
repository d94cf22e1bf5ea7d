#pragma once
// Reference counting shared by every object that the test host hands to a plug-in.
//
// The test owns each host object (on the stack or in a fixture); a plug-in's addRef and
// release only count, they never delete. Counting lets a test prove that the plug-in gives
// back every reference it took (refCount() == 0 at the end) and never releases more than it
// took (overReleased()).

#include <atomic>
#include <cstring>

#include "pluginterfaces/base/funknown.h"

namespace vst3host {

template <class... Interfaces>
class HostObject : public Interfaces... {
 public:
  HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  virtual ~HostObject() = default;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      // FUnknown is reached through the first interface, as every COM-style object does.
      *obj = static_cast<Steinberg::FUnknown*>(static_cast<First<Interfaces...>*>(this));
      addRef();
      return Steinberg::kResultOk;
    }
    if (queryOne<Interfaces...>(iid, obj)) return Steinberg::kResultOk;
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }

  Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++mRefs); }

  Steinberg::uint32 PLUGIN_API release() override {
    int now = --mRefs;
    if (now < 0) {
      mOverReleased = true;
      mRefs = 0;
      return 0;
    }
    return static_cast<Steinberg::uint32>(now);
  }

  // References that others (the plug-in) hold at this moment.
  int refCount() const { return mRefs.load(); }
  bool overReleased() const { return mOverReleased.load(); }

 private:
  template <class T, class...>
  struct FirstOf {
    using type = T;
  };
  template <class... Ts>
  using First = typename FirstOf<Ts...>::type;

  template <class I, class... Rest>
  bool queryOne(const Steinberg::TUID iid, void** obj) {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, I::iid)) {
      *obj = static_cast<I*>(this);
      addRef();
      return true;
    }
    if constexpr (sizeof...(Rest) > 0) return queryOne<Rest...>(iid, obj);
    return false;
  }

  std::atomic<int> mRefs{0};
  std::atomic<bool> mOverReleased{false};
};

}  // namespace vst3host
