#pragma once
// The host context handed to initialize, and a component handler that records what the
// plug-in reports to its host.

#include <mutex>
#include <string>
#include <vector>

#include "HostObject.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

namespace vst3host {

// Plug-ins tell hosts apart by this name ("WaveLab" switches on a stream quirk).
class HostApplication : public HostObject<Steinberg::Vst::IHostApplication> {
 public:
  explicit HostApplication(std::string name = "Tovrak Test Host") : mName(std::move(name)) {}

  const std::string& name() const { return mName; }
  int createInstanceCalls() const { return mCreateCalls; }

  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  // The host offers no objects of its own (no IMessage, no IAttributeList).
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                               void** obj) override;

 private:
  std::string mName;
  int mCreateCalls = 0;
};

class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler> {
 public:
  enum class Kind { BeginEdit, PerformEdit, EndEdit, RestartComponent };
  struct Call {
    Kind kind;
    Steinberg::Vst::ParamID id;        // edits
    Steinberg::Vst::ParamValue value;  // performEdit
    Steinberg::int32 flags;            // restartComponent
  };

  std::vector<Call> calls() const;
  void clear();

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

 private:
  void record(const Call& call);

  mutable std::mutex mLock;  // edits may come from any thread; the test reads on its own
  std::vector<Call> mCalls;
};

// String conversions for String128 and the char16 fields of the class records.
std::string toUtf8(const Steinberg::char16* text, std::size_t maxChars = 128);
std::u16string toUtf16(const std::string& text);

}  // namespace vst3host
