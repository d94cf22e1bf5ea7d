#pragma once
// Common ground of the editor's tests: an instance of the plug-in linked in-process and
// driven through its VST3 interfaces by the test host, its editor opened offscreen on a
// manual clock, and images whose frames say which frame they are: frame k of the knob
// and switch fixtures has red k, so a pixel of the drawn surface tells the frame shown
// (blue tells the scale variant: 200 for 1x, 100 for @2x).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "HostApplication.h"
#include "PlugInstance.h"
#include "Tovrak.h"
#include "graphics/IControls.h"
#include "graphics/IGraphics.h"

namespace editortest {

using namespace iplug::igraphics;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace vst3host;

constexpr int kFixtureBlue1x = 200;
constexpr int kFixtureBlue2x = 100;

// Folders of resource files the editor finds at their plain names (the tests run there).
enum class Art {
  Fixtures,     // BG, KNOB, BUTTON at 1x and @2x, and the font
  NoFont,       // the images without the font
  NoImages,     // the font alone: every bitmap is empty
  Real,         // the bundle's own art when the build made it, else the fixtures
};
std::string artFolder(Art art);

struct Pixel {
  int a, r, g, b;
};

class EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  void SetUp() override;
  void TearDown() override;

  // Chooses the folder the next opening reads its files from.
  void useArt(Art art);
  // Opens the editor offscreen on the manual clock and draws it once.
  IGraphics* open();
  void close();
  IGraphics* ui() const { return mTovrak->GetUI(); }

  // The controls of the layout: background, knobs by parameter, switch.
  IControl* control(int idx) const { return ui()->GetControl(idx); }
  IBKnobControl* knob(int paramIdx) const;
  IBSwitchControl* toggle() const;
  IBubbleControl* bubble() const { return ui()->GetBubbleControl(0); }

  // One redraw tick at the current manual time; true when it drew.
  bool tick();
  void advance(double seconds) {
    mNow += seconds;
    tick();
  }
  // A pixel of the surface at logical coordinates.
  Pixel pixelAt(float x, float y) const;
  // The fixture frame shown at a control's centre (its red), after a tick.
  int frameShown(const IControl* c);

  // Mouse gestures in logical points.
  void press(const IControl* c, IMouseMod mod = {});
  void release(const IControl* c, IMouseMod mod = {});
  // Vertical drag by dy points in steps of at most one point.
  void dragBy(const IControl* c, float dy, IMouseMod mod = {});
  void doubleClick(const IControl* c, IMouseMod mod = {});
  void wheel(const IControl* c, float d, IMouseMod mod = {});

  // The host's view of a parameter (plain units) and the edits it saw.
  double plain(int paramIdx) const { return mTovrak->GetParam(paramIdx)->Value(); }
  double normalized(int paramIdx) const { return mTovrak->GetParam(paramIdx)->GetNormalized(); }
  std::vector<ComponentHandler::Call> edits() const { return mHandler.calls(); }

  // The 56 bytes saved through IComponent::getState.
  struct EditorRows {
    std::int32_t width;
    std::int32_t height;
    float scale;
  };
  EditorRows savedEditorRows();
  // Restores the default state with the given editor rows through IComponent::setState.
  tresult restoreEditorRows(std::int32_t width, std::int32_t height, float scale);

  IPtr<IPluginFactory> mFactory;
  HostApplication mHost;
  ComponentHandler mHandler;
  std::unique_ptr<PlugInstance> mPlug;
  Tovrak* mTovrak = nullptr;
  double mNow = 100.0;
  std::string mArtFolder;
};

}  // namespace editortest
