#include "IGraphicsLinux.h"

namespace iplug
{
namespace igraphics
{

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
