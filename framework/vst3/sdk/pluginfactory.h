#pragma once
// The module's class factory under the VST3 SDK's name: it publishes registered
// class records and creates instances of them for the host.
//
// Threads: the host calls the factory from its main thread; only the reference count
// is changed atomically, so any thread may add or drop a reference.
#include <atomic>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg
{

class CPluginFactory : public IPluginFactory3
{
public:
  // Returns a new object carrying one reference, or null. Runs on the factory's thread.
  using CreateFunction = FUnknown* (*)(void* context);

  // Copies the record; the new factory carries one reference and lists no class.
  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();

  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  // Copies the record, adds its texts in UTF-16 for getClassInfoUnicode and keeps the
  // function and the context. False when info or createFunc is null or no room could
  // be made; the factory is then unchanged.
  bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID interfaceId, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  // IPluginFactory
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceId, void** obj) override;

  // IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

  // IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  // The factory needs nothing from the host, so it keeps no reference to the context.
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

private:
  struct ClassEntry
  {
    PClassInfo2 info;
    PClassInfoW infoW;
    CreateFunction create;
    void* context;
  };

  const ClassEntry* entryAt(int32 index) const;

  std::atomic<uint32> mRefCount{1};
  PFactoryInfo mFactoryInfo;
  std::vector<ClassEntry> mClasses;
};

// The module's factory: null until GetPluginFactory creates one, cleared again by the
// destructor of the factory it names. GetPluginFactory reads and sets it under a lock of
// its own, so that first calls from several threads create one factory.
extern IPluginFactory* gPluginFactory;

} // namespace Steinberg
