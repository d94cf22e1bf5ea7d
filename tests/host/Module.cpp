/*
 * Locates a bundle's binary, opens it and calls its exports through looked-up pointers. load fills
 * a Module step by step, so each failure return destroys the unfinished object and its destructor
 * closes what was opened. enter and exit share a count of open entries, which the destructor runs
 * down before dlclose.
 */
#include "Module.h"

#include <dlfcn.h>

namespace vst3host {

// "/x/Gain.vst3/" loses its trailing slash and gives "/x/Gain.vst3/Contents/x86_64-linux/Gain.so".
std::string bundleBinaryPath(const std::string& bundlePath) {
  std::string bundle = bundlePath;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  const std::string ext = ".vst3";
  if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& bundlePath, std::string& error,
                                     bool callEntry) {
  std::unique_ptr<Module> module(new Module);
  module->mPath = bundleBinaryPath(bundlePath);
  // Clears an older error, so that the text fetched below belongs to this dlopen.
  dlerror();
  module->mHandle = dlopen(module->mPath.c_str(), RTLD_LOCAL | RTLD_NOW);
  if (module->mHandle == nullptr) {
    const char* why = dlerror();
    error = "dlopen " + module->mPath + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  module->mEntry = reinterpret_cast<EntryFn>(module->symbol("ModuleEntry"));
  module->mExit = reinterpret_cast<ExitFn>(module->symbol("ModuleExit"));
  module->mGetFactory = reinterpret_cast<FactoryFn>(module->symbol("GetPluginFactory"));
  if (module->mEntry == nullptr || module->mExit == nullptr || module->mGetFactory == nullptr) {
    error = module->mPath + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
    return nullptr;
  }
  if (callEntry && !module->enter()) {
    error = "ModuleEntry of " + module->mPath + " returned false";
    return nullptr;
  }
  return module;
}

Module::~Module() {
  while (mEntered > 0) exit();
  if (mHandle != nullptr) dlclose(mHandle);
}

bool Module::enter() {
  bool ok = mEntry(mHandle);
  if (ok) ++mEntered;
  return ok;
}

bool Module::exit() {
  // Counted down whatever ModuleExit answers; otherwise a false would keep the destructor's loop
  // running forever.
  if (mEntered > 0) --mEntered;
  return mExit();
}

Steinberg::IPtr<Steinberg::IPluginFactory> Module::factory() const {
  // owned takes over the reference that the call returned and adds none of its own.
  return Steinberg::owned(mGetFactory());
}

void* Module::symbol(const char* name) const {
  return mHandle != nullptr ? dlsym(mHandle, name) : nullptr;
}

}  // namespace vst3host
