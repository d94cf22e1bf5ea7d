// The editor's redraw timer as the platform drives it, on the real layout and artwork,
// offscreen: a tick that draws everything, a tick after one knob was dragged (its own
// rectangle and the value bubble's), the same for a value the host sent (the knob
// alone), and a tick with nothing to draw, each at draw scale 1 and 2. The plug-in is linked in; the images are found beside the working
// directory, which is set to the built bundle's resource folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Tovrak.h"
#include "graphics/IGEditorDelegate.h"
#include "graphics/IGraphics.h"

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

namespace
{

// The "Gate" knob's centre, in points.
constexpr float kKnobX = 100.f;
constexpr float kKnobY = 143.f;

class openEditor
{
public:
  explicit openEditor(float drawScale)
  {
    if (::chdir(TOVRAK_BUNDLE "/Contents/Resources") != 0)
      return;
    mPlug = new Tovrak(iplug::InstanceInfo{});
    if (!mPlug->OpenWindow(nullptr) || !(mUI = mPlug->GetUI()))
      return;
    // The knob's image must have been found, or the knob would cost nothing to draw.
    if (mUI->NControls() < 2 || mUI->GetControl(1)->GetRECT().W() < 1.f)
    {
      mUI = nullptr;
      return;
    }
    mUI->SetClock([this] { return mNow; });
    mUI->Resize(mUI->Width(), mUI->Height(), drawScale, false);
    IRECT drawn;
    mUI->OnTick(drawn);
  }
  ~openEditor()
  {
    if (mPlug)
    {
      mPlug->CloseWindow();
      mPlug->release();
    }
  }

  IGraphics* ui() const { return mUI; }
  void advance(double seconds) { mNow += seconds; }

private:
  Tovrak* mPlug = nullptr;
  IGraphics* mUI = nullptr;
  double mNow = 0.0;
};

void report(benchmark::State& state, const openEditor& editor, double drawnPx, int64_t ticks)
{
  const double surfacePx = double(editor.ui()->WindowWidthPx()) * editor.ui()->WindowHeightPx();
  state.counters["drawn_share"] = ticks ? drawnPx / ticks / surfacePx : 0.0;
}

void BM_FullRedraw(benchmark::State& state)
{
  openEditor editor(static_cast<float>(state.range(0)));
  if (!editor.ui())
    return state.SkipWithError("the editor did not open");
  double drawnPx = 0.0;
  for (auto _ : state)
  {
    editor.ui()->SetAllControlsDirty();
    IRECT drawn;
    benchmark::DoNotOptimize(editor.ui()->OnTick(drawn));
    drawnPx += double(drawn.W()) * drawn.H();
  }
  report(state, editor, drawnPx, state.iterations());
}

// The user holds the knob and moves it one point per tick, up and down: each tick redraws
// the knob and the bubble that shows its value.
void BM_OneKnobRedraw(benchmark::State& state)
{
  openEditor editor(static_cast<float>(state.range(0)));
  if (!editor.ui())
    return state.SkipWithError("the editor did not open");
  IGraphics& ui = *editor.ui();
  const IMouseMod none;
  ui.OnMouseDown(kKnobX, kKnobY, none);
  ui.OnMouseDrag(kKnobX, kKnobY - 1.f, 0.f, -1.f, none);
  // The bubble faded in completely; the clock then stands still within its showing time.
  editor.advance(0.5);
  IRECT drawn;
  ui.OnTick(drawn);
  float dY = 1.f;
  double drawnPx = 0.0;
  for (auto _ : state)
  {
    ui.OnMouseDrag(kKnobX, kKnobY, 0.f, dY, none);
    dY = -dY;
    benchmark::DoNotOptimize(ui.OnTick(drawn));
    drawnPx += double(drawn.W()) * drawn.H();
  }
  ui.OnMouseUp(kKnobX, kKnobY, none);
  report(state, editor, drawnPx, state.iterations());
}

// Host automation of one knob: the knob's rectangle alone, no bubble.
void BM_HostKnobRedraw(benchmark::State& state)
{
  openEditor editor(static_cast<float>(state.range(0)));
  if (!editor.ui())
    return state.SkipWithError("the editor did not open");
  iplug::igraphics::IGEditorDelegate& delegate = *editor.ui()->GetDelegate();
  double value = 0.25;
  double drawnPx = 0.0;
  for (auto _ : state)
  {
    delegate.SendParameterValueFromDelegate(kParamGate, value, true);
    value = 1.0 - value; // 0.25 and 0.75 in turn: another frame each time
    IRECT drawn;
    benchmark::DoNotOptimize(editor.ui()->OnTick(drawn));
    drawnPx += double(drawn.W()) * drawn.H();
  }
  report(state, editor, drawnPx, state.iterations());
}

void BM_IdleTick(benchmark::State& state)
{
  openEditor editor(static_cast<float>(state.range(0)));
  if (!editor.ui())
    return state.SkipWithError("the editor did not open");
  int64_t draws = 0;
  for (auto _ : state)
  {
    IRECT drawn;
    draws += editor.ui()->OnTick(drawn) ? 1 : 0;
  }
  state.counters["draws"] = double(draws);
}

BENCHMARK(BM_FullRedraw)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneKnobRedraw)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostKnobRedraw)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
