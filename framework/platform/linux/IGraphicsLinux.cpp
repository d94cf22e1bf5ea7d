/*
 * Keeps the editor's X11 window in step with the core's drawing surface: opening, resizing and
 * cursor changes go to the base first and then to the window if there is one, while closing runs
 * the other way round.
 */
#include "IGraphicsLinux.h"

#include <cstdint>

#include "X11Window.h"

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
  void* surface = IGraphics::OpenWindow(pParent);
  if (!pParent)
    return surface;
  mWindow = X11Window::Create(*this, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pParent)),
                              WindowWidthPx(), WindowHeightPx());
  return mWindow ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(mWindow->WindowID())) : nullptr;
}

void IGraphicsLinux::CloseWindow()
{
  // The window paints from this object's surface, so it has to go before the base closes.
  mWindow.reset();
  IGraphics::CloseWindow();
}

void IGraphicsLinux::HideMouseCursor(bool hide)
{
  IGraphics::HideMouseCursor(hide);
  if (mWindow)
    mWindow->HideCursor(hide);
}

void IGraphicsLinux::PlatformResize()
{
  IGraphics::PlatformResize();
  if (mWindow)
    mWindow->Resize(WindowWidthPx(), WindowHeightPx());
}

} // namespace igraphics
} // namespace iplug
