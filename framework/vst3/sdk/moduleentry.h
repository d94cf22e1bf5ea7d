#pragma once
// The Linux VST3 module entry. The host calls ModuleEntry right after dlopen and
// ModuleExit before dlclose, both on its main thread.
#include "pluginterfaces/base/fplatform.h"

// The plug-in's module hooks, defined with the plug-in: InitModule runs each time the
// entry count goes from 0 to 1 and its result is the entry's; DeinitModule runs each
// time the count returns to 0 and its result is not looked at.
bool InitModule();
bool DeinitModule();

extern "C"
{
  // A null handle returns true and is not counted.
  SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
  // False, with nothing changed, when there is no entry left to balance.
  SMTG_EXPORT_SYMBOL bool ModuleExit(void);
}

namespace Steinberg
{
// The handle of the first counted ModuleEntry; null while the count is 0.
extern void* moduleHandle;
} // namespace Steinberg
