#include "IGraphicsLinux.h"

#include <dlfcn.h>

namespace iplug
{
namespace igraphics
{
namespace
{
// cairo's pixel library builds its tables when it is loaded and never frees them, and
// cairo, fontconfig and FreeType keep caches for the rest of the process. Unloading them
// with the plug-in would strand all of that, so once loaded they stay: each is pinned
// (never unloaded) at module load. Nothing is loaded here that was not loaded already.
struct KeepDrawingLibrariesLoaded
{
  KeepDrawingLibrariesLoaded()
  {
    for (const char* name : {"libpixman-1.so.0", "libcairo.so.2", "libfontconfig.so.1", "libfreetype.so.6"})
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
} sKeepDrawingLibrariesLoaded;
} // namespace

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : IGraphics(dlg, w, h, fps, scale)
{
}

IGraphicsLinux::~IGraphicsLinux() = default;

void* IGraphicsLinux::OpenWindow(void* pParent)
{
  return IGraphics::OpenWindow(pParent);
}

void IGraphicsLinux::CloseWindow()
{
  IGraphics::CloseWindow();
}

void IGraphicsLinux::HideMouseCursor(bool hide)
{
  IGraphics::HideMouseCursor(hide);
}

void IGraphicsLinux::PlatformResize()
{
  IGraphics::PlatformResize();
}

} // namespace igraphics
} // namespace iplug
