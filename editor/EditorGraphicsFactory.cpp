#include "EditorGraphicsFactory.h"

#include "platform/linux/IGraphicsLinux.h"

namespace
{
constexpr int kEditorWidth = 394;
constexpr int kEditorHeight = 558;
constexpr int kEditorFPS = 60;
constexpr float kEditorScale = 1.f;

// The same text as the configuration's bundle identifier: the look-up of the editor's
// files reads only this copy.
constexpr char kBundleID[] = "com.Morvalenquistor.vst3.Tovrak";
// The folder under the user's Music folder that holds the files when the bundle does not.
constexpr char kSharedResourcesSubPath[] = "Tovrak";
} // namespace

namespace iplug
{
namespace igraphics
{

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
  auto* graphics = new IGraphicsLinux(dlg, width, height, fps, scale);
  graphics->SetBundleID(kBundleID, static_cast<int>(sizeof(kBundleID) - 1));
  graphics->SetSharedResourcesSubPath(kSharedResourcesSubPath);
  return graphics;
}

} // namespace igraphics
} // namespace iplug

iplug::igraphics::IGraphics* EditorGraphicsFactory::operator()() const
{
  return iplug::igraphics::MakeGraphics(*mPlug, kEditorWidth, kEditorHeight, kEditorFPS, kEditorScale);
}
