// The host's call sequence taken the long way round: re-initialisation, activation without
// processing, processing switched on and off, state calls between blocks, teardown.

#include <cmath>

#include "ShellTest.h"

namespace shelltest {
namespace {

using LifecycleTest = ShellTest;

// Feeds the blocks with sines whose last argument moves on by 128 samples each time, 0, 128, 256,
// so the signal continues from block to block. The assertions return from this helper alone: after
// a failure the test is marked as failed, but the calling test runs on.
void processSome(PlugInstance& plug, int blocks, int32 size = kSample64, int channels = 2) {
  AudioBlock block(size, channels, channels, 128);
  for (int n = 0; n < blocks; ++n) {
    feed(block, sine(1000.0, 0.3, 128, 48000.0, n * 128), sine(150.0, 0.3, 128, 48000.0, n * 128));
    ASSERT_EQ(plug.process(block), kResultOk);
    ASSERT_TRUE(allFinite(block.output(0)));
    ASSERT_TRUE(silenceFlagsTruthful(block));
  }
}

TEST_F(LifecycleTest, TerminateThenInitializeAgain) {
  auto plug = start();
  ASSERT_TRUE(plug);
  processSome(*plug, 2);
  ASSERT_EQ(plug->controller()->setParamNormalized(kTagGate, 0.25), kResultOk);
  // Also from the processing side: Mix through a block's queue.
  ParameterChanges mix;
  mix.add(kTagMix, 0, 0.0);
  AudioBlock block(kSample64, 2, 2, 16);
  block.setInputChanges(&mix);
  ASSERT_EQ(plug->process(block), kResultOk);
  ASSERT_EQ(plug->terminate(), kResultOk);
  EXPECT_EQ(mHost.refCount(), 0) << "terminate gives the host context back";

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(plug->initialize(&mHost), kResultOk);
    // The count has to be 6 in every round. An initialize that added its parameters to a list left
    // over from the round before would give 12.
    EXPECT_EQ(plug->controller()->getParameterCount(), 6);
    ParameterInfo info{};
    ASSERT_EQ(plug->controller()->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(kTagHostBypass));
    // The order follows the VST 3 call sequence: bus arrangement and set-up while the instance is
    // inactive, then activation, then processing. Mono is chosen here, so processSome below is
    // told to use one channel.
    ASSERT_EQ(plug->setBusArrangements(SpeakerArr::kMono, SpeakerArr::kMono), kResultOk);
    ProcessSetupSpec spec;
    spec.sampleRate = 44100.0;
    ASSERT_EQ(plug->setupProcessing(spec), kResultOk);
    ASSERT_EQ(plug->setActive(true), kResultOk);
    plug->setProcessing(true);
    processSome(*plug, 2, kSample64, 1);
    // Gate runs from 0 to 100, so the 0.25 set before the first terminate is stored as 25.0, and
    // it must still be there in all three rounds.
    EXPECT_EQ(saved(*plug).values[kTagGate], 25.0) << "values live as long as the instance";
    ASSERT_EQ(plug->terminate(), kResultOk);
  }
}

// After terminate and a second initialize the host's parameter objects show the values
// the processing goes on with, not the defaults.
TEST_F(LifecycleTest, AfterReinitialisationTheHostSeesWhatTheProcessingUses) {
  auto plug = start();
  ASSERT_TRUE(plug);
  ParameterChanges changes;
  changes.add(kTagMix, 0, 0.0);
  changes.add(kTagHold, 0, 0.5);
  changes.add(kTagHostBypass, 0, 1.0);
  AudioBlock block(kSample64, 2, 2, 16);
  block.setInputChanges(&changes);
  ASSERT_EQ(plug->process(block), kResultOk);
  // Gate is set through the controller and the other three through the block's queue, so values
  // from both ways in have to outlast the terminate that follows.
  ASSERT_EQ(plug->controller()->setParamNormalized(kTagGate, 0.25), kResultOk);
  ASSERT_EQ(plug->terminate(), kResultOk);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);

  IEditController* ctl = plug->controller();
  const StoredState state = saved(*plug);
  EXPECT_EQ(state.flag, 1);
  EXPECT_EQ(ctl->getParamNormalized(kTagHostBypass), 1.0);
  // The state holds plain values, so they are converted back before comparing. Hold was sent as
  // 0.5, is stored as 10 + 0.5 * 990 = 505 and comes back as 495 / 990 = 0.5. The small tolerance
  // allows for rounding in that round trip.
  for (int i = 0; i < kParamCount; ++i)
    EXPECT_NEAR(ctl->getParamNormalized(static_cast<ParamID>(i)), normalizedOf(i, state.values[i]), 1e-15)
        << "parameter " << i;
  EXPECT_EQ(ctl->getParamNormalized(kTagGate), 0.25);
  EXPECT_EQ(ctl->getParamNormalized(kTagMix), 0.0);

  // The processing agrees: bypassed until the host lifts it.
  ASSERT_EQ(plug->setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultOk);
  ASSERT_EQ(plug->activateDefaultBuses(), kResultOk);
  ASSERT_EQ(plug->setupProcessing(ProcessSetupSpec()), kResultOk);
  ASSERT_EQ(plug->setActive(true), kResultOk);
  plug->setProcessing(true);
  AudioBlock a(kSample64, 2, 2, 128);
  std::vector<double> x = sine(4000.0, 0.4, 128);
  feed(a, x, x);
  ASSERT_EQ(plug->process(a), kResultOk);
  // The vectors are compared for exact equality: under the host's bypass each sample must come
  // through unchanged, not merely close.
  EXPECT_EQ(a.output(0), x);
  ParameterChanges lift;
  // The block is processed again with this as its one parameter change, so a different output is
  // put down to the lifted bypass.
  lift.add(kTagHostBypass, 0, 0.0);
  a.setInputChanges(&lift);
  ASSERT_EQ(plug->process(a), kResultOk);
  EXPECT_NE(a.output(0), x);
  EXPECT_EQ(saved(*plug).flag, 0);
}

// A host that releases the instance without terminate gets back every reference the
// instance took: the host context and the component handler.
TEST_F(LifecycleTest, ReleasingWithoutTerminateGivesBackTheHostsObjects) {
  TUID cid{};
  ASSERT_TRUE(findAudioModuleClass(mFactory.get(), cid));
  void* obj = nullptr;
  ASSERT_EQ(mFactory->createInstance(cid, IComponent::iid, &obj), kResultOk);
  // The test works on the raw interface instead of the PlugInstance wrapper so that it decides
  // itself which calls are made and when the last reference goes.
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_EQ(component->initialize(&mHost), kResultOk);
  auto controller = queryInterface<IEditController>(component);
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->setComponentHandler(&mHandler), kResultOk);
  // These two checks give the zeros at the end their meaning, as an instance that took no
  // reference at all would pass those as well. The exact number is left open.
  EXPECT_GT(mHost.refCount(), 0);
  EXPECT_GT(mHandler.refCount(), 0);
  // The controller is another reference to the same object. If it were still held, the release
  // below would answer 1 and nothing would be torn down.
  controller = nullptr;
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(mHost.refCount(), 0);
  EXPECT_EQ(mHandler.refCount(), 0);
}

TEST_F(LifecycleTest, ReleasingWithoutEverInitialisingIsClean) {
  for (int i = 0; i < 3; ++i) {
    // The instance goes out of scope at the end of each pass, so it is created and destroyed
    // without any call between.
    auto plug = create();
    ASSERT_TRUE(plug);
  }
  auto plug = create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);
  // Torn down from the initialised state without set-up or activation.
}

TEST_F(LifecycleTest, ActivationWithoutProcessing) {
  auto plug = create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);
  ASSERT_EQ(plug->setupProcessing(ProcessSetupSpec()), kResultOk);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plug->setActive(true), kResultOk);
    EXPECT_EQ(plug->setActive(false), kResultOk);
  }
  // The instance stays active from here, so its state is read, and its teardown begins, in an
  // active instance that has not seen a single block.
  EXPECT_EQ(plug->setActive(true), kResultOk);
  EXPECT_EQ(plug->getState().size(), kStateSize);
}

TEST_F(LifecycleTest, ProcessingSwitchedOnAndOffRepeatedly) {
  auto plug = start();
  ASSERT_TRUE(plug);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    plug->setProcessing(false);
    plug->setProcessing(true);
    if (i % 2 == 0) processSome(*plug, 1);  // also without a block in between
  }
  // Hosts may repeat a call, so switching off twice and on twice has to leave the instance able to
  // process.
  plug->setProcessing(false);
  plug->setProcessing(false);
  plug->setProcessing(true);
  plug->setProcessing(true);
  processSome(*plug, 2);
}

TEST_F(LifecycleTest, ANewSetUpWithALargerBlockWhileInactive) {
  auto plug = start(ProcessSetupSpec{48000.0, 64, kSample64, kRealtime, SpeakerArr::kMono});
  ASSERT_TRUE(plug);
  AudioBlock small(kSample64, 1, 1, 64);
  ASSERT_EQ(plug->process(small), kResultOk);
  // Processing is stopped and the instance deactivated first, because VST 3 allows a new set-up
  // only while the component is inactive.
  plug->setProcessing(false);
  ASSERT_EQ(plug->setActive(false), kResultOk);
  // The block size grows from 64 to 4096 samples, the rate doubles and the sample type changes
  // from 64 to 32 bits. A buffer kept at the size of the first set-up would be too small for the
  // block processed below.
  ASSERT_EQ(plug->setupProcessing(
                ProcessSetupSpec{96000.0, 4096, kSample32, kRealtime, SpeakerArr::kMono}),
            kResultOk);
  ASSERT_EQ(plug->setActive(true), kResultOk);
  plug->setProcessing(true);
  AudioBlock large(kSample32, 1, 1, 4096);
  feed(large, sine(1000.0, 0.5, 4096, 96000.0), {});
  ASSERT_EQ(plug->process(large), kResultOk);
  EXPECT_TRUE(allFinite(large.output(0)));
}

TEST_F(LifecycleTest, StateSavedAndRestoredBetweenBlocks) {
  auto plug = start();
  ASSERT_TRUE(plug);
  processSome(*plug, 3);
  const std::vector<std::uint8_t> before = plug->getState();
  ASSERT_EQ(before.size(), kStateSize);

  ParameterChanges changes;
  changes.add(kTagGate, 0, 0.9);
  changes.add(kTagMix, 0, 0.3);
  AudioBlock block(kSample64, 2, 2, 128);
  feed(block, sine(1000.0, 0.3, 128), sine(1000.0, 0.3, 128));
  block.setInputChanges(&changes);
  ASSERT_EQ(plug->process(block), kResultOk);
  // Shows that the two changes really reached the state. Otherwise the restore below could succeed
  // without doing anything.
  EXPECT_NE(plug->getState(), before);

  ASSERT_EQ(plug->setState(before), kResultOk);
  EXPECT_EQ(plug->getState(), before);
  processSome(*plug, 3);
  // Compared again after three more blocks, because a parameter change still waiting on the
  // processing side would overwrite the restored values there and not at once.
  EXPECT_EQ(plug->getState(), before);

  // While processing is off and the instance inactive, too.
  plug->setProcessing(false);
  ASSERT_EQ(plug->setActive(false), kResultOk);
  StoredState other;
  // These are plain values, not normalised ones, and no two are equal, so two parameters swapped
  // on the way in would show up.
  other.values = {10.0, 20.0, 30.0, 40.0, 0.0};
  ASSERT_EQ(plug->setState(other.bytes()), kResultOk);
  ASSERT_EQ(plug->setActive(true), kResultOk);
  plug->setProcessing(true);
  processSome(*plug, 2);
  EXPECT_EQ(saved(*plug).values, other.values);
}

TEST_F(LifecycleTest, TheComponentHandlerIsHeldOnlyWhileNeeded) {
  {
    auto plug = start();
    ASSERT_TRUE(plug);
    ASSERT_EQ(plug->setComponentHandler(nullptr), kResultOk);
    ASSERT_EQ(plug->setComponentHandler(&mHandler), kResultOk);
    ASSERT_EQ(plug->setComponentHandler(&mHandler), kResultOk);
    // Setting the same handler twice must not leave a second reference behind. Zero is accepted
    // too, for an instance that does not hold the handler at all.
    EXPECT_LE(mHandler.refCount(), 1);
    processSome(*plug, 1);
  }
  EXPECT_EQ(mHandler.refCount(), 0);
  EXPECT_EQ(mHost.refCount(), 0);
}

}  // namespace
}  // namespace shelltest
