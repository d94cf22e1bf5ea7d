// Pictures of the editor for a person to look at (not compared pixel for pixel): at draw
// scale 1 and 2, on a screen of scale 2, and with the value bubble showing.

#include <sys/stat.h>

#include "EditorTest.h"

namespace editortest {
namespace {

void writePng(IGraphics* g, const std::string& name) {
  mkdir(TOVRAK_ARTEFACTS, 0755);
  const std::string path = std::string(TOVRAK_ARTEFACTS) + "/" + name;
  EXPECT_EQ(cairo_surface_write_to_png(g->GetDrawSurface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
}

}  // namespace

TEST_F(EditorTest, PicturesOfTheEditor) {
  useArt(Art::Real);
  IGraphics* g = open();
  writePng(g, "editor-scale1.png");

  g->Resize(394, 558, 2.f, true);
  tick();
  writePng(g, "editor-scale2.png");

  g->Resize(394, 558, 1.f, true);
  g->SetScreenScale(2.f);
  tick();
  writePng(g, "editor-screen2.png");

  g->SetScreenScale(1.f);
  mPlug->controller()->setParamNormalized(kParamHold, 0.25);
  mPlug->controller()->setParamNormalized(kParamFilter, 0.6);
  mPlug->controller()->setParamNormalized(kParamMix, 0.8);
  const double t0 = mNow;
  knob(kParamGate)->SetValueFromUserInput(0.42);
  mNow = t0 + 0.5;
  tick();
  writePng(g, "editor-bubble.png");

  g->Resize(394, 558, 2.f, true);
  mNow = t0 + 0.6;
  tick();
  writePng(g, "editor-bubble-scale2.png");
}

}  // namespace editortest
