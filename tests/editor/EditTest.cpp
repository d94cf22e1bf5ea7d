// Edits made with the mouse as the host sees them, and values from the host as the
// controls take them.

#include <thread>

#include "AudioBlock.h"
#include "EditorTest.h"
#include "ParameterChanges.h"

namespace editortest {
namespace {

using Kind = ComponentHandler::Kind;

// Sets one flag and leaves the rest of IMouseMod at its defaults, so a test using it varies a
// single modifier.
IMouseMod shift() {
  IMouseMod m;
  m.S = true;
  return m;
}
IMouseMod ctrlKey() {
  IMouseMod m;
  m.C = true;
  return m;
}

// The comparison adds 1 for a call of the wanted kind and 0 otherwise; an empty list gives 0.
int count(const std::vector<ComponentHandler::Call>& calls, Kind kind) {
  int n = 0;
  for (const auto& c : calls) n += c.kind == kind;
  return n;
}

}  // namespace

TEST_F(EditorTest, DraggingFourFrameHeightsCoversTheRangeFortyWithShiftOrControl) {
  IGraphics* g = open();
  IBKnobControl* gate = knob(kParamGate);
  press(gate);
  EXPECT_TRUE(g->IsCursorHidden());
  // Upward movement is negative and raises the value. Four frames of 128 are 512 units for the
  // whole range, so one unit is 1/512.
  dragBy(gate, -4 * 128);
  EXPECT_DOUBLE_EQ(normalized(kParamGate), 1.0);
  EXPECT_EQ(frameShown(gate), 61);
  dragBy(gate, -50);  // stops at the end
  EXPECT_DOUBLE_EQ(normalized(kParamGate), 1.0);
  // Proves that the 50 units past the end were dropped: 256 units down from 1.0 give exactly 0.5.
  // Had the overshoot been stored, only 206 would count and the value would be near 0.6.
  dragBy(gate, 2 * 128);
  EXPECT_DOUBLE_EQ(normalized(kParamGate), 0.5);
  dragBy(gate, 3 * 128);
  EXPECT_DOUBLE_EQ(normalized(kParamGate), 0.0);
  release(gate);
  EXPECT_FALSE(g->IsCursorHidden());

  // The modifier goes with the drag, not with the press, because a press with control held starts
  // no edit at all.
  for (IMouseMod fine : {shift(), ctrlKey()}) {
    IBKnobControl* filter = knob(kParamFilter);
    // The first pass leaves the knob at 1.0, so the second needs this reset to have room to rise.
    mPlug->controller()->setParamNormalized(kParamFilter, 0.0);
    press(filter);
    dragBy(filter, -4 * 128, fine);
    EXPECT_NEAR(normalized(kParamFilter), 0.1, 1e-12);
    // With the 4 frame heights above this makes 40, or 5120 units, for the full range: a tenth of
    // the plain speed.
    dragBy(filter, -36 * 128, fine);
    EXPECT_NEAR(normalized(kParamFilter), 1.0, 1e-12);
    release(filter);
  }
}

TEST_F(EditorTest, OneWheelUnitIsOnePercentOfTheRangeATenthWithShiftOrControl) {
  open();
  struct Case {
    int paramIdx;
    IMouseMod mod;
    double from;
    double to;
  };
  // "Hold" spans 990 from 10 to 1000, so one unit adds 9.9 and a fine one 0.99. "Gate" spans 100,
  // giving 1 and 0.1.
  const Case cases[] = {
      {kParamGate, {}, 0.0, 1.0},         {kParamHold, {}, 100.0, 109.9},
      {kParamGate, shift(), 0.0, 0.1},    {kParamHold, ctrlKey(), 100.0, 100.99},
      {kParamMix, {}, 100.0, 100.0},  // already at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramIdx);
    mPlug->controller()->setParamNormalized(c.paramIdx,
                                            mTovrak->GetParam(c.paramIdx)->ToNormalized(c.from));
    // Cleared after the starting value is set, so that the three calls counted below can come only
    // from the wheel.
    mHandler.clear();
    wheel(knob(c.paramIdx), 1.f, c.mod);
    EXPECT_NEAR(plain(c.paramIdx), c.to, 1e-9);
    // A wheel step is an edit of its own; at the end it still reaches the host.
    const auto calls = edits();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Kind::BeginEdit);
    EXPECT_EQ(calls[1].kind, Kind::PerformEdit);
    EXPECT_EQ(calls[2].kind, Kind::EndEdit);
  }
  // The last "Gate" case left 0.1, so three units down would pass the lower end; the value must
  // stop at 0.
  wheel(knob(kParamGate), -3.f);
  EXPECT_NEAR(plain(kParamGate), 0.0, 1e-9);
}

TEST_F(EditorTest, DoubleClickingAKnobSetsItsDefault) {
  open();
  struct Case {
    int paramIdx;
    double plainDefault;
    int frame;
    const char* text;
  };
  // Frames run from 1 to 61. "Hold" at 100 is 90/990 of its range, about 5.45 of the 60 steps,
  // which shows as frame 6.
  const Case cases[] = {{kParamGate, 0.0, 1, "0 %"},
                        {kParamHold, 100.0, 6, "100 ms"},
                        {kParamFilter, 0.0, 1, "0 %"},
                        {kParamMix, 100.0, 61, "100 %"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramIdx);
    // 0.37 is no knob's default, so a double click that did nothing would fail here.
    mPlug->controller()->setParamNormalized(c.paramIdx, 0.37);
    doubleClick(knob(c.paramIdx));
    EXPECT_DOUBLE_EQ(plain(c.paramIdx), c.plainDefault);
    EXPECT_EQ(frameShown(knob(c.paramIdx)), c.frame);
    EXPECT_NE(bubble()->GetState(), IBubbleControl::EState::Hidden);
    EXPECT_STREQ(bubble()->GetText(), c.text);
  }
}

TEST_F(EditorTest, TheSwitchTogglesAndADoubleClickEndsWhereItStarted) {
  open();
  IBSwitchControl* s = toggle();
  EXPECT_EQ(frameShown(s), 2);  // "Bypass" 1: engaged
  mHandler.clear();
  press(s);
  release(s);
  EXPECT_EQ(plain(kParamBypass), 0.0);
  EXPECT_EQ(frameShown(s), 1);
  press(s);
  release(s);
  EXPECT_EQ(plain(kParamBypass), 1.0);
  EXPECT_EQ(frameShown(s), 2);

  auto calls = edits();
  // Two clicks of begin, perform and end each: the values sit at indices 1 and 4.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].kind, Kind::PerformEdit);
  EXPECT_EQ(calls[1].id, static_cast<ParamID>(kParamBypass));
  EXPECT_EQ(calls[1].value, 0.0);
  EXPECT_EQ(calls[4].value, 1.0);

  mHandler.clear();
  doubleClick(s);
  EXPECT_EQ(plain(kParamBypass), 1.0);
  EXPECT_EQ(frameShown(s), 2);
  calls = edits();
  // The two clicks of a double click toggle separately, 1 to 0 and back to 1, and the host gets
  // two complete edits instead of none.
  EXPECT_EQ(count(calls, Kind::PerformEdit), 2);
  EXPECT_EQ(count(calls, Kind::BeginEdit), 2);
  EXPECT_EQ(count(calls, Kind::EndEdit), 2);
  EXPECT_EQ(bubble()->GetState(), IBubbleControl::EState::Hidden) << "the switch shows no bubble";
}

TEST_F(EditorTest, ADragIsOneEditOfManyValuesThatTheProcessingFollows) {
  open();
  IBKnobControl* gate = knob(kParamGate);
  mHandler.clear();
  press(gate);
  dragBy(gate, -10);
  release(gate);
  const auto calls = edits();
  // One begin, ten values and one end: a drag of 10 units reports every unit on the way, with the
  // values 1/512 to 10/512.
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(calls.front().kind, Kind::BeginEdit);
  EXPECT_EQ(calls.back().kind, Kind::EndEdit);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(calls[i].kind, Kind::PerformEdit);
    EXPECT_EQ(calls[i].id, static_cast<ParamID>(kParamGate));
    EXPECT_DOUBLE_EQ(calls[i].value, i / 512.0);
  }
  // OnParamChange ran with each value: the threshold follows "Gate".
  EXPECT_DOUBLE_EQ(mTovrak->GetGate().mThresholdDepth.load(), 100.0 - plain(kParamGate));
  ParamValue hostValue = -1;
  hostValue = mPlug->controller()->getParamNormalized(kParamGate);
  EXPECT_DOUBLE_EQ(hostValue, 10 / 512.0);
}

TEST_F(EditorTest, AControlClickAsksForTheHostsMenuAndEditsNothing) {
  open();
  mHandler.clear();
  press(knob(kParamGate), ctrlKey());
  // The drag itself carries no modifier, so it would move the value if the control press had taken
  // hold of the knob.
  dragBy(knob(kParamGate), -100);
  release(knob(kParamGate));
  EXPECT_TRUE(edits().empty());
  EXPECT_EQ(plain(kParamGate), 0.0);
  IMouseMod right;
  right.R = true;
  ui()->OnMouseDown(197, 278, right);
  // "Bypass" starts at 1, so a right press that toggled the switch would show as 0.
  EXPECT_EQ(plain(kParamBypass), 1.0);
  EXPECT_TRUE(edits().empty());
}

TEST_F(EditorTest, HostValuesMoveTheControlsWithoutABubble) {
  open();
  mHandler.clear();
  // From the controller on the main thread: at once.
  mPlug->controller()->setParamNormalized(kParamGate, 0.7);
  EXPECT_DOUBLE_EQ(knob(kParamGate)->GetValue(), 0.7);

  // Automation on the audio thread: queued, taken up by the next tick.
  ParameterChanges changes;
  changes.add(kParamHold, 0, 0.1);
  // The later point in the block wins: 0.25 at sample 31 replaces 0.1 at sample 0, giving 257.5
  // ms.
  changes.add(kParamHold, 31, 0.25);
  changes.add(kParamBypass, 0, 0.0);
  AudioBlock block(kSample64, 2, 2, 64);
  block.setNumSamples(64);
  block.setInputChanges(&changes);
  std::thread audio([&] { mPlug->process(block); });
  // Joining first means the block is finished before the checks, so a knob still showing its old
  // value is waiting for the tick and not for the thread.
  audio.join();
  EXPECT_DOUBLE_EQ(plain(kParamHold), 10.0 + 0.25 * 990.0);
  EXPECT_NE(knob(kParamHold)->GetValue(), 0.25);
  tick();
  EXPECT_DOUBLE_EQ(knob(kParamHold)->GetValue(), 0.25);
  EXPECT_EQ(toggle()->GetValue(), 0.0);
  EXPECT_EQ(frameShown(toggle()), 1);

  // A state restored on a worker thread: the same road.
  std::vector<std::uint8_t> state = mPlug->getState();
  // The state holds the plain value, so 25.0 written over the eight bytes at offset 36 must reach
  // the knob as 0.25.
  const double mix = 25.0;
  std::memcpy(state.data() + 36, &mix, sizeof(mix));
  std::thread worker([&] { EXPECT_EQ(mPlug->setState(state), kResultOk); });
  worker.join();
  tick();
  EXPECT_DOUBLE_EQ(knob(kParamMix)->GetValue(), 0.25);

  EXPECT_EQ(bubble()->GetState(), IBubbleControl::EState::Hidden);
  EXPECT_EQ(count(edits(), Kind::PerformEdit), 0) << "controls never echo host values";
}

TEST_F(EditorTest, AKnobHeldByTheMouseIgnoresHostValues) {
  open();
  IBKnobControl* gate = knob(kParamGate);
  press(gate);
  // 64 of 512 units puts the knob at 0.125, well away from the 0.9 and 0.8 the host sends next.
  dragBy(gate, -64);
  const double held = gate->GetValue();
  // Both roads are tried while the button is down: directly through the controller, then through a
  // processed block and a tick.
  mPlug->controller()->setParamNormalized(kParamGate, 0.9);
  ParameterChanges changes;
  changes.add(kParamGate, 0, 0.8);
  AudioBlock block(kSample64, 2, 2, 64);
  block.setNumSamples(64);
  block.setInputChanges(&changes);
  mPlug->process(block);
  tick();
  EXPECT_EQ(gate->GetValue(), held);
  release(gate);
  // The same value that was ignored during the drag is taken at once after the release, so the
  // hold ends with the button.
  mPlug->controller()->setParamNormalized(kParamGate, 0.9);
  EXPECT_DOUBLE_EQ(gate->GetValue(), 0.9);
}

}  // namespace editortest
