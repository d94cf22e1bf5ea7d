#pragma once
// How the editor's graphics context is made: 394 x 558 points, 60 frames per second,
// scale 1, and the two texts by which its images and font are found.
#include "graphics/IGEditorDelegate.h"
#include "graphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{
// main thread: a new Linux graphics context with the bundle identifier and the
// shared-resources sub-path set; the caller owns it.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale);
} // namespace igraphics
} // namespace iplug

// The factory installed in the plug-in's editor delegate. It holds the plug-in without
// owning it: it lives inside that plug-in's delegate.
class EditorGraphicsFactory
{
public:
  explicit EditorGraphicsFactory(iplug::igraphics::IGEditorDelegate& plug) : mPlug(&plug) {}

  // main thread, at each opening of the editor
  iplug::igraphics::IGraphics* operator()() const;

private:
  iplug::igraphics::IGEditorDelegate* mPlug;
};
