#pragma once
// A loaded VST3 module (Linux bundle), reached only through dlopen and its three exports.

#include <memory>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

namespace vst3host {

// "<bundle>/Contents/x86_64-linux/<name>.so", <name> being the bundle's folder name without
// its ".vst3" extension.
std::string bundleBinaryPath(const std::string& bundlePath);

class Module {
 public:
  using EntryFn = bool (*)(void*);
  using ExitFn = bool (*)();
  using FactoryFn = Steinberg::IPluginFactory* (*)();

  // Opens the bundle's shared object (RTLD_LOCAL | RTLD_NOW) and looks up ModuleEntry,
  // ModuleExit and GetPluginFactory. With callEntry, ModuleEntry runs once with the dlopen
  // handle, as a host does before its first GetPluginFactory. Returns null and fills error
  // when anything fails; nothing is thrown.
  static std::unique_ptr<Module> load(const std::string& bundlePath, std::string& error,
                                      bool callEntry = true);

  // Calls ModuleExit once for every ModuleEntry that returned true and was not yet balanced,
  // then closes the handle.
  ~Module();

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Raw calls of the module's entry hooks, counted so that the destructor can balance them.
  bool enter();
  bool exit();
  int entered() const { return mEntered; }

  // One call of GetPluginFactory; the returned pointer carries the reference that the call
  // handed over.
  Steinberg::IPluginFactory* rawFactory() const { return mGetFactory(); }
  // The same, wrapped so that the reference is released with the wrapper.
  Steinberg::IPtr<Steinberg::IPluginFactory> factory() const;

  void* handle() const { return mHandle; }
  const std::string& binaryPath() const { return mPath; }
  void* symbol(const char* name) const;

 private:
  Module() = default;

  void* mHandle = nullptr;
  std::string mPath;
  EntryFn mEntry = nullptr;
  ExitFn mExit = nullptr;
  FactoryFn mGetFactory = nullptr;
  int mEntered = 0;
};

}  // namespace vst3host
