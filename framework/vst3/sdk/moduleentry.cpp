#include "moduleentry.h"

namespace Steinberg
{
void* moduleHandle = nullptr;
} // namespace Steinberg

namespace
{
// Entries not yet balanced by an exit. Hosts call the entry and exit on their main
// thread only, so a plain int suffices.
int sEntryCount = 0;
} // namespace

extern "C" SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
  if (!sharedLibraryHandle)
    return true;
  if (++sEntryCount != 1)
    return true;
  Steinberg::moduleHandle = sharedLibraryHandle;
  if (InitModule())
    return true;
  // A failed first entry is not counted: the host will not call ModuleExit for it, and
  // the next entry must run InitModule again instead of reporting success.
  sEntryCount = 0;
  Steinberg::moduleHandle = nullptr;
  return false;
}

extern "C" SMTG_EXPORT_SYMBOL bool ModuleExit(void)
{
  // An exit without an entry is refused and leaves the count at 0, so the next entry
  // still runs InitModule.
  if (sEntryCount == 0)
    return false;
  if (--sEntryCount == 0)
  {
    DeinitModule();
    Steinberg::moduleHandle = nullptr;
  }
  return true;
}
