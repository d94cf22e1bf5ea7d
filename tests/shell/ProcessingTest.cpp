// Audio through the host: bus arrangements, 32 and 64 bits, mono, in-place buffers, the
// host bypass, parameter queues, irregular blocks and the real-time rules of process.

#include <cmath>
#include <cstring>

#include "AllocationTrap.h"
#include "ShellTest.h"

namespace shelltest {
namespace {

using ProcessingTest = ShellTest;
using SpeakerArr::kMono;
using SpeakerArr::kStereo;

// Half of the 512 frames that spec() announces by default, so a block of this length stays within
// the announced maximum. Tests that pass n * kFrames as the last argument of sine join their
// blocks without a phase jump: block 2 starts at sample 512.
constexpr int kFrames = 256;

// The sample rate is left at whatever ProcessSetupSpec starts with. A test that needs another rate
// sets s.sampleRate on the result, as the lowest-rate test does.
ProcessSetupSpec spec(int32 sampleSize, SpeakerArrangement arrangement = kStereo,
                      int32 maxBlock = 512) {
  ProcessSetupSpec s;
  s.sampleSize = sampleSize;
  s.arrangement = arrangement;
  s.maxBlock = maxBlock;
  return s;
}

// A block with "Mix" (and optionally the switch) set through the queue.
void setParam(ParameterChanges& changes, ParamID id, double normalized) {
  changes.add(id, 0, normalized);
}

// Feeds two instances the same blocks, the first one with the changes, and hands each
// processed pair to check(n). signal(n) gives block n's left and right input.
template <class Signal, class Check>
void sideBySide(PlugInstance& p, AudioBlock& a, PlugInstance& q, AudioBlock& b,
                ParameterChanges* changes, int blocks, Signal signal, Check check) {
  // The ASSERT lines return from this helper only, which is why it must stay void. The calling
  // test carries on after a failure here, and a failed ASSERT inside check likewise leaves only
  // that lambda.
  for (int n = 0; n < blocks; ++n) {
    // The signal is drawn once per block and fed to both, so the instances see the same numbers
    // even if signal were to compute them differently on a second call.
    const auto [left, right] = signal(n);
    feed(a, left, right);
    feed(b, left, right);
    // Both instances get the same changes, with block 0 only. Later blocks run without any, so a
    // comparison over several blocks also relies on the values being kept from one block to the
    // next.
    a.setInputChanges(n == 0 ? changes : nullptr);
    b.setInputChanges(n == 0 ? changes : nullptr);
    ASSERT_EQ(p.process(a), kResultOk);
    ASSERT_EQ(q.process(b), kResultOk);
    check(n);
  }
}

using Stereo = std::pair<std::vector<double>, std::vector<double>>;

// ---------------------------------------------------------------------------------------
// Buses and set-up

TEST_F(ProcessingTest, BusesAreOneStereoInputAndOutputByDefault) {
  auto plug = create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);
  IComponent* c = plug->component();
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  // Index 1 is the first one past the single audio bus and -1 the one below it, so both ends of
  // the range check are covered for each direction. Event buses do not exist, hence even index 0
  // must be refused there.
  for (BusDirection dir : {kInput, kOutput}) {
    BusInfo info{};
    ASSERT_EQ(c->getBusInfo(kAudio, dir, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(plug->arrangement(dir), kStereo);
    EXPECT_NE(c->getBusInfo(kAudio, dir, 1, info), kResultOk);
    EXPECT_NE(c->getBusInfo(kAudio, dir, -1, info), kResultOk);
    EXPECT_NE(c->getBusInfo(kEvent, dir, 0, info), kResultOk);
    SpeakerArrangement arr = 0;
    EXPECT_NE(plug->processor()->getBusArrangement(dir, 1, arr), kResultOk);
    EXPECT_NE(plug->processor()->getBusArrangement(dir, -1, arr), kResultOk);
    EXPECT_NE(c->activateBus(kAudio, dir, 1, true), kResultOk);
    EXPECT_NE(c->activateBus(kEvent, dir, 0, true), kResultOk);
  }
  // No delay is reported and nothing is announced to ring on after the input stops.
  EXPECT_EQ(plug->processor()->getLatencySamples(), 0u);
  EXPECT_EQ(plug->processor()->getTailSamples(), 0u);
  EXPECT_EQ(plug->processor()->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(plug->processor()->canProcessSampleSize(kSample64), kResultTrue);
}

// Each proposal is made to a fresh instance that already has a known arrangement. An accepted
// proposal must replace it and a refused one must leave it as it was, both in the arrangement and
// in the channel count of the bus info.
TEST_F(ProcessingTest, OnlyMonoToMonoAndStereoToStereoAreAccepted) {
  struct Case {
    const char* name;
    std::vector<SpeakerArrangement> in, out;
    bool accepted;
  };
  const Case cases[] = {
      {"mono to mono", {kMono}, {kMono}, true},
      {"stereo to stereo", {kStereo}, {kStereo}, true},
      {"mono to stereo", {kMono}, {kStereo}, false},
      {"stereo to mono", {kStereo}, {kMono}, false},
      {"5.1", {SpeakerArr::k51}, {SpeakerArr::k51}, false},
      {"empty", {SpeakerArr::kEmpty}, {SpeakerArr::kEmpty}, false},
      {"two input buses", {kStereo, kStereo}, {kStereo}, false},
      {"no buses", {}, {}, false},
      {"no output bus", {kStereo}, {}, false},
  };
  // Starting from mono as well as stereo matters for the refusals. From stereo alone, an instance
  // that fell back to its stereo default would look just like one that kept its old arrangement.
  for (SpeakerArrangement before : {kMono, kStereo}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << " after " << (before == kMono ? "mono" : "stereo"));
      auto plug = create();
      ASSERT_TRUE(plug);
      ASSERT_EQ(plug->initialize(&mHost), kResultOk);
      ASSERT_EQ(plug->setBusArrangements(before, before), kResultOk);
      const tresult result = plug->setBusArrangements(c.in, c.out);
      if (c.accepted) {
        EXPECT_EQ(result, kResultTrue);
        // Reading element 0 is allowed here because both accepted cases list exactly one bus each
        // way. The cases with empty lists end up in the other branch.
        EXPECT_EQ(plug->arrangement(kInput), c.in[0]);
        EXPECT_EQ(plug->arrangement(kOutput), c.out[0]);
      } else {
        EXPECT_NE(result, kResultTrue);
        EXPECT_EQ(plug->arrangement(kInput), before);
        EXPECT_EQ(plug->arrangement(kOutput), before);
        BusInfo info{};
        // The bus info is a second view of the same arrangement. After a refused "5.1" on a mono
        // instance it must still say 1 channel, not 6 and not 2.
        ASSERT_EQ(plug->component()->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
        EXPECT_EQ(info.channelCount, before == kMono ? 1 : 2);
      }
    }
  }
}

TEST_F(ProcessingTest, ProcessingSetUpRefusesOtherSampleSizes) {
  auto plug = create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);
  ProcessSetupSpec bad;
  // The two valid sizes are the constants 0 (kSample32) and 1 (kSample64), so 2 and -1 are the
  // nearest values outside on either side.
  bad.sampleSize = 2;
  EXPECT_NE(plug->setupProcessing(bad), kResultOk);
  bad.sampleSize = -1;
  EXPECT_NE(plug->setupProcessing(bad), kResultOk);
  // A refusal must not block what follows: the same instance still takes a valid set-up.
  EXPECT_EQ(plug->setupProcessing(spec(kSample32)), kResultOk);
}

// A rate or block size no processing can run with would leave the filters NaN or growing
// for good (tan of an infinite angle, or past a quarter turn once 1001 Hz passes half the
// rate): such a set-up is refused and the old one stays.
TEST_F(ProcessingTest, UnusableSetUpsAreRefusedAndTheOldOneStays) {
  // This valid set-up, 64-bit stereo with 512 frames, is the one that has to survive all the
  // refusals below.
  auto plug = start(spec(kSample64, kStereo, 512));
  ASSERT_TRUE(plug);
  // The cutoff's angle is pi * 1001 / rate. At 2001.9 it is just past a quarter turn, where tan
  // turns negative. At 1000 and 800 it is past half a turn, where tan is positive again, so
  // looking at the sign of tan would not be enough. The rates 1e-310 and 2.2e-308 are greater than
  // zero but subnormal, and 1001 divided by either overflows to infinity.
  const std::pair<double, int32> bad[] = {
      {0.0, 512},     {-48000.0, 512}, {std::nan(""), 512}, {INFINITY, 512}, {48000.0, 0},
      {48000.0, -5},  {2001.9, 512},   {1000.0, 512},       {800.0, 512},    {1e-310, 512},
      {2.2e-308, 512}, {-INFINITY, 512}};
  for (auto [rate, maxBlock] : bad) {
    // The fields go in the order mode, sample size, maximum block, rate, so the pair from the
    // table is swapped here. The call goes straight to the processor of the instance that start()
    // has already set up.
    ProcessSetup setup{kRealtime, kSample64, maxBlock, rate};
    EXPECT_NE(plug->processor()->setupProcessing(setup), kResultOk) << rate << " " << maxBlock;
  }
  ParameterChanges filterTop;  // 1001 Hz, the cutoff that needs the highest rate
  setParam(filterTop, kTagFilter, 1.0);
  AudioBlock block(kSample64, 2, 2, 512);
  // A full block of the old maximum length. If one of the refused rates or sizes had been stored
  // after all, this is where it would show as an error or as output that is not finite.
  block.setNumSamples(512);
  block.fillInput(0, 0.25);
  block.fillInput(1, -0.25);
  block.setInputChanges(&filterTop);
  ASSERT_EQ(plug->process(block), kResultOk);
  for (int c = 0; c < 2; ++c)
    for (double v : block.output(c)) ASSERT_TRUE(std::isfinite(v));
}

// From twice the top cutoff on, the filters stay bounded whatever they are fed.
TEST_F(ProcessingTest, TheLowestUsableRateKeepsTheOutputBounded) {
  // 2002 is exactly twice 1001 and so the lowest rate accepted. 2002.5 sits just above that edge,
  // where the angle is still almost a quarter turn and tan is very large.
  for (double rate : {2002.0, 2002.5, 4000.0}) {
    SCOPED_TRACE(rate);
    ProcessSetupSpec s = spec(kSample64);
    s.sampleRate = rate;
    auto plug = start(s);
    ASSERT_TRUE(plug);
    ParameterChanges filterTop;
    setParam(filterTop, kTagFilter, 1.0);
    AudioBlock block(kSample64, 2, 2, kFrames);
    double peak = 0.0;
    for (int n = 0; n < 40; ++n) {
      // A full-scale square wave at a fifth of the rate: energy at every frequency.
      std::vector<double> x(kFrames);
      // Integer division gives five samples at -1, then five at +1, a period of ten samples.
      // Counting with n * kFrames + i keeps the pattern going across blocks: block 1 begins at
      // 256, and 256 / 5 = 51 is odd, so it starts with +1.
      for (int i = 0; i < kFrames; ++i) x[i] = ((n * kFrames + i) / 5) % 2 ? 1.0 : -1.0;
      feed(block, x, x);
      block.setInputChanges(n == 0 ? &filterTop : nullptr);
      ASSERT_EQ(plug->process(block), kResultOk);
      // Both channels are fed the same x, so the left one is enough for the peak.
      for (double v : block.output(0)) peak = std::fmax(peak, std::fabs(v));
    }
    // The input peaks at 1.0, so 4.0 leaves room for overshoot. A filter that grows a little with
    // each sample would have 40 * 256 = 10240 frames to pass the bound.
    EXPECT_LT(peak, 4.0);
  }
}

// NaN is no value; infinities are the ends of the normalised range.
TEST_F(ProcessingTest, ControllerValuesAreLimitedAndNaNIsRefused) {
  auto plug = start();
  ASSERT_TRUE(plug);
  IEditController* controller = plug->controller();
  // Taken before the NaN is sent, so the check does not depend on what the default is.
  const ParamValue before = controller->getParamNormalized(kTagMix);
  EXPECT_NE(controller->setParamNormalized(kTagMix, std::nan("")), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kTagMix), before);
  // Unlike the NaN, an infinity is accepted: the call returns kResultOk and the value is stored as
  // the nearer end, 1.0 or 0.0.
  EXPECT_EQ(controller->setParamNormalized(kTagGate, INFINITY), kResultOk);
  EXPECT_EQ(controller->setParamNormalized(kTagHold, -INFINITY), kResultOk);
  EXPECT_EQ(controller->setParamNormalized(kTagHostBypass, INFINITY), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kTagGate), 1.0);
  EXPECT_EQ(controller->getParamNormalized(kTagHold), 0.0);
  EXPECT_EQ(controller->getParamNormalized(kTagHostBypass), 1.0);
  // No block is processed in between, so the controller's values must reach the saved state
  // without one. It holds plain units: Gate 1.0 is saved as 100, Hold 0.0 as its lower end 10. Mix
  // is still at its default of 100, because the NaN was dropped.
  const StoredState state = saved(*plug);
  EXPECT_EQ(state.values[kTagGate], 100.0);
  EXPECT_EQ(state.values[kTagHold], 10.0);
  EXPECT_EQ(state.values[kTagMix], 100.0);
}

// Hosts built on the current SDK ask the processor which parts of the process context it
// reads; it reads none.
TEST_F(ProcessingTest, TheProcessorNeedsNothingFromTheProcessContext) {
  auto plug = create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->initialize(&mHost), kResultOk);
  // The component and the processor are asked separately, since a host may hold either pointer
  // when it looks for this interface. Both must lead to an object that shares one reference count.
  for (FUnknown* side : {static_cast<FUnknown*>(plug->component()),
                         static_cast<FUnknown*>(plug->processor())}) {
    auto requirements = queryInterface<IProcessContextRequirements>(side);
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    // The same object with the same count: three wrapper references and this one.
    EXPECT_EQ(requirements->addRef(), 5u);
    // This takes back the addRef above and leaves 4. The smart pointer drops its own reference at
    // the end of the pass, so the second pass starts from the wrapper's three again and expects
    // the same numbers.
    EXPECT_EQ(requirements->release(), 4u);
  }
}

// ---------------------------------------------------------------------------------------
// What comes out

TEST_F(ProcessingTest, SilenceInGivesTheTinyAlternatingOffsetOut) {
  // The offset is so small that it would vanish beside an ordinary sample, but on silence a 32-bit
  // float still holds it, because floats keep their precision far below 1e-15. The same bounds
  // therefore serve both sizes.
  for (int32 size : {kSample64, kSample32}) {
    SCOPED_TRACE(size == kSample64 ? "64-bit" : "32-bit");
    auto plug = start(spec(size));
    ASSERT_TRUE(plug);
    AudioBlock block(size, 2, 2, kFrames);
    // Bits 0 and 1 stand for left and right. Even with both inputs flagged silent the plug-in must
    // run as usual, otherwise the offset would be missing from the output.
    block.setInputSilenceFlags(3);
    block.setOutputSilenceFlags(3);  // what a host left there must not survive
    // A frame that process failed to write would still read 0.5 and break the 3e-15 bound.
    block.fillOutputs(0.5);
    ASSERT_EQ(plug->process(block), kResultOk);
    for (int c = 0; c < 2; ++c) {
      const std::vector<double> out = block.output(c);
      for (int i = 0; i < kFrames; ++i) {
        ASSERT_NE(out[i], 0.0) << "channel " << c << " frame " << i;
        ASSERT_LT(std::fabs(out[i]), 3e-15) << "channel " << c << " frame " << i;
        if (i > 0) {
          ASSERT_LT(out[i] * out[i - 1], 0.0) << "sign must alternate at " << i;
        }
      }
      EXPECT_GT(out[0], 0.0);
    }
    // Not silent, so the output must not be flagged so.
    EXPECT_EQ(block.outputSilenceFlags(), 0u);
    // The offset is taken from the plug-in's own copy, not from the host's buffers.
    EXPECT_EQ(block.input(0), std::vector<double>(kFrames, 0.0));
    EXPECT_EQ(block.input(1), std::vector<double>(kFrames, 0.0));
  }
}

// A host may read its input again after the call (a dry path, meters, the next plug-in on
// the same buffer): it finds it as it was, in every layout. In place, the buffer holds the
// output, the same as with separate buffers.
TEST_F(ProcessingTest, TheHostsInputsAreLeftAsTheyCame) {
  for (int32 size : {kSample64, kSample32}) {
    for (SpeakerArrangement arr : {kStereo, kMono}) {
      SCOPED_TRACE(testing::Message() << (size == kSample64 ? "64-bit " : "32-bit ")
                                      << (arr == kMono ? "mono" : "stereo"));
      const int channels = arr == kMono ? 1 : 2;
      // The two instances get the same blocks, one with separate buffers and one with output over
      // input. The first shows that the input is left alone, the second that overwriting it does
      // not change the result.
      auto apart = start(spec(size, arr));
      auto shared = start(spec(size, arr));
      ASSERT_TRUE(apart && shared);
      AudioBlock a(size, channels, channels, kFrames);
      AudioBlock b(size, channels, channels, kFrames, /*inPlace=*/true);
      for (int n = 0; n < 3; ++n) {
        // The signal is rounded to the host's sample size first. Without that the exact comparison
        // with a.input() would fail at 32 bits, where a value such as 0.3 has no exact form.
        const std::vector<double> left = asSamples(size, sine(2500.0, 0.3, kFrames, 48000.0, n * kFrames));
        const std::vector<double> right = asSamples(size, sine(90.0, 0.2, kFrames, 48000.0, n * kFrames));
        feed(a, left, right);
        feed(b, left, right);
        ASSERT_EQ(apart->process(a), kResultOk);
        ASSERT_EQ(shared->process(b), kResultOk);
        EXPECT_EQ(a.input(0), left);
        // A mono block has no second input channel to read.
        if (channels == 2) {
          EXPECT_EQ(a.input(1), right);
        }
        for (int c = 0; c < channels; ++c) {
          // This keeps the test meaningful: if the plug-in merely passed the signal on, an input
          // that had been overwritten with the output could not be told from an untouched one.
          EXPECT_NE(a.output(c), a.input(c));
          EXPECT_EQ(b.output(c), a.output(c)) << "block " << n << " channel " << c;
        }
      }
    }
  }
}

TEST_F(ProcessingTest, MixZeroAndTheDrySwitchGiveTheDcBlockedInput) {
  struct Case {
    const char* name;
    double mix;
    double bypassSwitch;
    OffsetDcReference::Path path;
  };
  // The last case sets both controls to 0 and expects the Dry path, so the switch decides before
  // Mix does. The first case needs the switch at 1 to reach the path that Mix 0 % takes.
  const Case cases[] = {
      {"Mix 0 %", 0.0, 1.0, OffsetDcReference::Path::MixZero},
      {"switch at 0", 1.0, 0.0, OffsetDcReference::Path::Dry},
      {"switch at 0 with Mix 0 %", 0.0, 0.0, OffsetDcReference::Path::Dry},
  };
  for (const Case& c : cases) {
    for (int32 size : {kSample64, kSample32}) {
      SCOPED_TRACE(testing::Message() << c.name << (size == kSample64 ? ", 64-bit" : ", 32-bit"));
      auto plug = start(spec(size));
      ASSERT_TRUE(plug);
      // The reference carries its state from block to block as the plug-in does, so it is made
      // once per instance and run once for each block.
      OffsetDcReference reference(c.path);
      AudioBlock block(size, 2, 2, kFrames);
      ParameterChanges changes;
      setParam(changes, kTagMix, c.mix);
      setParam(changes, kTagBypass, c.bypassSwitch);
      for (int n = 0; n < 4; ++n) {
        // These are not const because reference.run() replaces them with the expected output.
        // Rounding them first gives the reference the same input that a 32-bit host delivers.
        std::vector<double> left = asSamples(size, sine(997.0, 0.5, kFrames, 48000.0, n * kFrames));
        std::vector<double> right =
            asSamples(size, sine(61.0, 0.25, kFrames, 48000.0, n * kFrames));
        // The block must be fed before reference.run(), while left and right still hold the input.
        feed(block, left, right);
        block.setInputChanges(n == 0 ? &changes : nullptr);
        ASSERT_EQ(plug->process(block), kResultOk);
        // From here on left and right hold the expected output in 64 bits. It is rounded to the
        // host's size only in the comparison, so the calculation itself has to be done in double
        // at both sizes.
        reference.run(left, right);
        for (int i = 0; i < kFrames; ++i) {
          ASSERT_EQ(block.output(0)[i], asSample(size, left[i])) << "block " << n << " frame " << i;
          ASSERT_EQ(block.output(1)[i], asSample(size, right[i]))
              << "block " << n << " frame " << i;
        }
        EXPECT_TRUE(silenceFlagsTruthful(block));
      }
    }
  }
}

// Gate 100 % puts the threshold at 0 dB; Filter 100 % the cutoff at 1001 Hz.
TEST_F(ProcessingTest, AClosedGateTakesTheHighBandAndKeepsTheLowOne) {
  struct Case {
    const char* name;
    double freq;
    double gate;
    double minRatio, maxRatio;
  };
  // The sine's amplitude of 0.1 is -20 dB, below the 0 dB threshold, so the gate closes. 5 kHz
  // lies above the 1001 Hz cutoff and loses at least half its level, while 100 Hz lies below and
  // passes within 5 %. The middle case shows that the gate causes the loss, not the filter.
  const Case cases[] = {
      {"5 kHz, gate closed", 5000.0, 1.0, 0.0, 0.5},
      {"5 kHz, gate open", 5000.0, 0.0, 0.95, 1.05},
      {"100 Hz, gate closed", 100.0, 1.0, 0.95, 1.05},
  };
  // 20 blocks of 480 frames, or 0.2 seconds at 48 kHz.
  constexpr int kTotal = 9600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = start();
    ASSERT_TRUE(plug);
    ParameterChanges changes;
    setParam(changes, kTagGate, c.gate);
    setParam(changes, kTagFilter, 1.0);
    AudioBlock block(kSample64, 2, 2, 480);
    std::vector<double> in, out;
    for (int n = 0; n < kTotal / 480; ++n) {
      const std::vector<double> x = sine(c.freq, 0.1, 480, 48000.0, n * 480);
      feed(block, x, x);
      block.setInputChanges(n == 0 ? &changes : nullptr);
      ASSERT_EQ(plug->process(block), kResultOk);
      in.insert(in.end(), x.begin(), x.end());
      const std::vector<double> y = block.output(0);
      out.insert(out.end(), y.begin(), y.end());
      // With the same signal on both sides the two channels must agree to the bit.
      EXPECT_EQ(block.output(1), y);
    }
    // Both levels are measured over the same half of the run, 4800 frames. That is ten whole
    // cycles at 100 Hz and 500 at 5 kHz, so the ratio does not depend on where a cycle is cut.
    const double ratio = rms(out, kTotal / 2) / rms(in, kTotal / 2);
    EXPECT_GE(ratio, c.minRatio);
    EXPECT_LE(ratio, c.maxRatio);
  }
}

TEST_F(ProcessingTest, ThirtyTwoBitHostsGetTheSixtyFourBitResultRounded) {
  for (SpeakerArrangement arr : {kStereo, kMono}) {
    SCOPED_TRACE(arr == kMono ? "mono" : "stereo");
    // The comparison is exact, which only works if the narrow instance calculates in double and
    // rounds once at the end. Rounding in between, for example in the filter state, would soon
    // show as a different last bit.
    auto wide = start(spec(kSample64, arr));
    auto narrow = start(spec(kSample32, arr));
    ASSERT_TRUE(wide && narrow);
    const int channels = arr == kMono ? 1 : 2;
    AudioBlock a(kSample64, channels, channels, kFrames);
    AudioBlock b(kSample32, channels, channels, kFrames);
    ParameterChanges changes;
    setParam(changes, kTagGate, 0.8);
    setParam(changes, kTagFilter, 0.3);
    setParam(changes, kTagMix, 0.7);
    // The left amplitude is 0.2 * n, so it climbs from silence in block 0 to full scale in block 5
    // and the gate sees very different levels. Rounding both signals to 32 bits gives the 64-bit
    // instance exactly the input that the other one can represent.
    auto signal = [](int n) {
      return Stereo{asSamples(kSample32, sine(3000.0, 0.2 * n, kFrames, 48000.0, n * kFrames)),
                    asSamples(kSample32, sine(440.0, 0.05, kFrames, 48000.0, n * kFrames))};
    };
    sideBySide(*wide, a, *narrow, b, &changes, 6, signal, [&](int n) {
      for (int ch = 0; ch < channels; ++ch) {
        const std::vector<double> ya = a.output(ch);
        const std::vector<double> yb = b.output(ch);
        for (int i = 0; i < kFrames; ++i)
          ASSERT_EQ(yb[i], asSample(kSample32, ya[i]))
              << "block " << n << " channel " << ch << " frame " << i;
      }
    });
  }
}

TEST_F(ProcessingTest, MonoIsTheLeftChannelOfAStereoInstanceWithASilentRight) {
  auto mono = start(spec(kSample64, kMono));
  auto stereo = start(spec(kSample64, kStereo));
  ASSERT_TRUE(mono && stereo);
  AudioBlock m(kSample64, 1, 1, kFrames);
  AudioBlock s(kSample64, 2, 2, kFrames);
  auto signal = [](int n) {
    return Stereo{sine(2500.0, 0.3, kFrames, 48000.0, n * kFrames),
                  std::vector<double>(kFrames, 0.0)};
  };
  // No changes are sent, so both instances run with their defaults.
  sideBySide(*mono, m, *stereo, s, nullptr, 4, signal, [&](int n) {
    const std::vector<double> ym = m.output(0);
    const std::vector<double> ys = s.output(0);
    EXPECT_TRUE(allFinite(ym));
    EXPECT_TRUE(silenceFlagsTruthful(m));
    // In the first block the framework's silent right channel and the host's one are alike
    // to the bit; later the scratch channel carries the offsets of the blocks before.
    for (int i = 0; i < kFrames; ++i) {
      if (n == 0)
        ASSERT_EQ(ym[i], ys[i]) << "frame " << i;
      else
        ASSERT_NEAR(ym[i], ys[i], 1e-9) << "block " << n << " frame " << i;
    }
  });
}

TEST_F(ProcessingTest, InPlaceBuffersGiveTheSameOutput) {
  for (int32 size : {kSample64, kSample32}) {
    SCOPED_TRACE(size == kSample64 ? "64-bit" : "32-bit");
    auto apart = start(spec(size));
    auto shared = start(spec(size));
    ASSERT_TRUE(apart && shared);
    AudioBlock a(size, 2, 2, kFrames);
    // With shared memory each input frame must be read before the output for it is written, on
    // both channels. A wrong order would make the two instances drift apart.
    AudioBlock b(size, 2, 2, kFrames, /*inPlace=*/true);
    ParameterChanges changes;
    setParam(changes, kTagGate, 0.7);
    setParam(changes, kTagFilter, 0.5);
    // No rounding is needed here: both blocks have the same sample size, and one output is
    // compared with the other rather than with the signal.
    auto signal = [](int n) {
      return Stereo{sine(4000.0, 0.1 * (n + 1), kFrames, 48000.0, n * kFrames),
                    sine(150.0, 0.4, kFrames, 48000.0, n * kFrames)};
    };
    sideBySide(*apart, a, *shared, b, &changes, 4, signal, [&](int n) {
      EXPECT_EQ(a.output(0), b.output(0)) << "block " << n;
      EXPECT_EQ(a.output(1), b.output(1)) << "block " << n;
    });
  }
}

// ---------------------------------------------------------------------------------------
// Host bypass

TEST_F(ProcessingTest, HostBypassAboveOneHalfPassesTheInputUntouched) {
  struct Case {
    double value;
    bool bypassed;
  };
  // The limit itself is tested: 0.5 exactly does not bypass, 0.51 does.
  const Case cases[] = {{1.0, true}, {0.51, true}, {0.5, false}, {0.0, false}};
  for (const Case& c : cases) {
    for (int32 size : {kSample64, kSample32}) {
      SCOPED_TRACE(testing::Message()
                   << "host bypass " << c.value << (size == kSample64 ? ", 64-bit" : ", 32-bit"));
      auto plug = start(spec(size));
      ASSERT_TRUE(plug);
      AudioBlock block(size, 2, 2, kFrames);
      ParameterChanges changes;
      setParam(changes, kTagHostBypass, c.value);
      for (int n = 0; n < 2; ++n) {
        const std::vector<double> left =
            asSamples(size, sine(700.0, 0.5, kFrames, 48000.0, n * kFrames));
        const std::vector<double> right =
            asSamples(size, sine(7000.0, 0.01, kFrames, 48000.0, n * kFrames));
        feed(block, left, right);
        // The value 9.0 is found nowhere in the input, so a bypass that returned without copying
        // would be noticed.
        block.fillOutputs(9.0);
        block.setInputChanges(n == 0 ? &changes : nullptr);  // the flag holds on
        ASSERT_EQ(plug->process(block), kResultOk);
        if (c.bypassed) {
          EXPECT_EQ(block.output(0), left);
          EXPECT_EQ(block.output(1), right);
          EXPECT_EQ(block.input(0), left) << "a bypassed block leaves the input alone";
        } else {
          // Without bypass even the default settings alter the signal a little, so an exact match
          // would mean that the block had been passed through.
          EXPECT_NE(block.output(0), left);
        }
        EXPECT_TRUE(silenceFlagsTruthful(block));
      }
      // The bypass is saved as a flag of its own, apart from the parameter values, and as 0 or 1
      // whatever number the host sent.
      EXPECT_EQ(saved(*plug).flag, c.bypassed ? 1 : 0);
    }
  }
}

TEST_F(ProcessingTest, NothingAdvancesWhileTheHostBypasses) {
  auto plug = start();
  ASSERT_TRUE(plug);
  OffsetDcReference reference(OffsetDcReference::Path::MixZero);
  AudioBlock block(kSample64, 2, 2, kFrames);
  ParameterChanges mixZero, bypassOn, bypassOff;
  setParam(mixZero, kTagMix, 0.0);
  setParam(bypassOn, kTagHostBypass, 1.0);
  setParam(bypassOff, kTagHostBypass, 0.0);
  struct Step {
    ParameterChanges* changes;
    bool bypassed;
  };
  // The bypass covers steps 1 and 2, the second without any changes, to show that it holds. Mix 0
  // % is sent once in step 0 and must still apply when the bypass ends in step 3.
  const Step steps[] = {
      {&mixZero, false}, {&bypassOn, true}, {nullptr, true}, {&bypassOff, false}, {nullptr, false}};
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n);
    std::vector<double> left = sine(1200.0, 0.4, kFrames, 48000.0, n * kFrames);
    std::vector<double> right = sine(90.0, 0.3, kFrames, 48000.0, n * kFrames);
    feed(block, left, right);
    block.setInputChanges(step.changes);
    ASSERT_EQ(plug->process(block), kResultOk);
    // The reference stands still for the bypassed blocks. Had the plug-in's filters or offset
    // moved on meanwhile, steps 3 and 4 would no longer match it. When it is skipped, left and
    // right still hold the raw input, so the same two checks serve both kinds of step.
    if (!step.bypassed) reference.run(left, right);
    EXPECT_EQ(block.output(0), left);
    EXPECT_EQ(block.output(1), right);
    ++n;
  }
  EXPECT_EQ(saved(*plug).flag, 0);
}

// ---------------------------------------------------------------------------------------
// Parameter queues

TEST_F(ProcessingTest, OnlyTheLastPointOfAQueueCounts) {
  auto plug = start();
  ASSERT_TRUE(plug);
  ParameterChanges changes;
  // Three points of one queue. The first would be saved as 20, an average as 40, and the last one
  // as 60.
  changes.add(kTagMix, 0, 0.2);
  changes.add(kTagMix, 100, 0.4);
  changes.add(kTagMix, 200, 0.6);
  AudioBlock block(kSample64, 2, 2, kFrames);
  block.setInputChanges(&changes);
  ASSERT_EQ(plug->process(block), kResultOk);
  // The tolerance allows for the conversion from 0.6 to percent being off in the last bits.
  EXPECT_NEAR(saved(*plug).values[kTagMix], 60.0, 1e-12);
}

TEST_F(ProcessingTest, TheLastPointAppliesFromTheBlocksFirstFrame) {
  auto plug = start();
  ASSERT_TRUE(plug);
  ParameterChanges changes;
  changes.add(kTagMix, 0, 1.0);
  // The point sits on the last frame, 255, yet its value must rule the whole block. If it were
  // applied at its own offset, the first 255 frames would run at Mix 100 % and differ from the
  // reference.
  changes.add(kTagMix, kFrames - 1, 0.0);
  OffsetDcReference reference(OffsetDcReference::Path::MixZero);
  AudioBlock block(kSample64, 2, 2, kFrames);
  std::vector<double> left = sine(6000.0, 0.2, kFrames);
  std::vector<double> right = sine(300.0, 0.2, kFrames);
  feed(block, left, right);
  block.setInputChanges(&changes);
  ASSERT_EQ(plug->process(block), kResultOk);
  reference.run(left, right);
  EXPECT_EQ(block.output(0), left);
  EXPECT_EQ(block.output(1), right);
}

// The last point's value counts as a normalised value: beyond 0..1 (infinities included)
// it is limited, a NaN changes nothing.
TEST_F(ProcessingTest, QueueValuesAreLimitedAndNaNIsDropped) {
  struct Case {
    ParamID id;
    double value;
    double plain;  // as saved; for the host bypass the saved flag
  };
  // The infinities show the plain ranges: 0 to 100 for Gate and 10 to 1000 for Hold. A NaN leaves
  // Hold at its default of 100 and the host bypass off. The values around 1e308 are finite, so a
  // check for infinity alone would let them through.
  const Case cases[] = {
      {kTagGate, INFINITY, 100.0},     {kTagGate, -INFINITY, 0.0},   {kTagHold, INFINITY, 1000.0},
      {kTagHold, -INFINITY, 10.0},     {kTagHold, std::nan(""), 100.0}, {kTagMix, 1e308, 100.0},
      {kTagMix, -1e308, 0.0},          {kTagBypass, -INFINITY, 0.0}, {kTagHostBypass, INFINITY, 1.0},
      {kTagHostBypass, -INFINITY, 0.0}, {kTagHostBypass, std::nan(""), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.id << " value " << c.value);
    auto plug = start();
    ASSERT_TRUE(plug);
    ParameterChanges changes;
    changes.add(c.id, 0, c.value);
    AudioBlock block(kSample64, 2, 2, kFrames);
    feed(block, sine(1000.0, 0.3, kFrames), sine(100.0, 0.3, kFrames));
    block.setInputChanges(&changes);
    ASSERT_EQ(plug->process(block), kResultOk);
    EXPECT_TRUE(allFinite(block.output(0)));
    const StoredState state = saved(*plug);
    // The host bypass has no place in state.values, so its tag must not be used as an index there.
    if (c.id == kTagHostBypass)
      EXPECT_EQ(state.flag, c.plain);
    else
      EXPECT_EQ(state.values[c.id], c.plain);
  }
}

TEST_F(ProcessingTest, OddQueuesChangeNothingElse) {
  auto plug = start();
  ASSERT_TRUE(plug);
  ParameterChanges changes;
  // All four oddities come in one block, so one of them must not keep the others from being
  // handled. Gate stays at its default 0, tag 99 is passed over, Hold 1.7 is limited to 1.0 and
  // saved as 1000, and Filter -0.3 is limited to 0.
  changes.addEmpty(kTagGate);     // a queue without points
  changes.add(99, 0, 0.5);        // no such parameter
  changes.add(kTagHold, 0, 1.7);  // beyond the normalised range
  changes.add(kTagFilter, 0, -0.3);
  AudioBlock block(kSample64, 2, 2, kFrames);
  feed(block, sine(1000.0, 0.3, kFrames), sine(1000.0, 0.3, kFrames));
  block.setInputChanges(&changes);
  ASSERT_EQ(plug->process(block), kResultOk);
  StoredState state = saved(*plug);
  EXPECT_EQ(state.values[kTagGate], 0.0);
  EXPECT_EQ(state.values[kTagHold], 1000.0);
  EXPECT_EQ(state.values[kTagFilter], 0.0);
  // Mix was not in the changes and must keep its default.
  EXPECT_EQ(state.values[kTagMix], 100.0);
  EXPECT_TRUE(allFinite(block.output(0)));
}

// A host sending a value that is not a number must not poison the instance for good.
TEST_F(ProcessingTest, ANonFiniteValueFromTheHostLeavesTheOutputFinite) {
  for (ParamID id : {kTagGate, kTagHold, kTagFilter, kTagMix, kTagBypass, kTagHostBypass}) {
    SCOPED_TRACE(id);
    auto plug = start();
    ASSERT_TRUE(plug);
    ParameterChanges changes;
    changes.add(id, 0, std::nan(""));
    AudioBlock block(kSample64, 2, 2, kFrames);
    // Three blocks, because a NaN that got into a filter's memory would stay there and spoil every
    // later block, even though only the first one carried it.
    for (int n = 0; n < 3; ++n) {
      feed(block, sine(2000.0, 0.3, kFrames, 48000.0, n * kFrames),
           sine(200.0, 0.3, kFrames, 48000.0, n * kFrames));
      block.setInputChanges(n == 0 ? &changes : nullptr);
      ASSERT_EQ(plug->process(block), kResultOk);
      EXPECT_TRUE(allFinite(block.output(0))) << "block " << n;
      EXPECT_TRUE(allFinite(block.output(1))) << "block " << n;
    }
    StoredState state = saved(*plug);
    // The saved state is checked too, since a NaN stored there would come back whenever the
    // project is loaded.
    for (double v : state.values) EXPECT_TRUE(std::isfinite(v));
  }
}

// ---------------------------------------------------------------------------------------
// Irregular blocks

TEST_F(ProcessingTest, AnEmptyBlockTouchesNothingAndLeavesNoTrace) {
  auto plug = start();
  // This instance never sees the empty block and so shows what the other one should give
  // afterwards.
  auto control = start();
  ASSERT_TRUE(plug && control);
  AudioBlock empty(kSample64, 2, 2, kFrames);
  const std::vector<double> x = sine(1500.0, 0.25, kFrames);
  feed(empty, x, x);
  empty.fillOutputs(7.0);
  // The buffers are filled and marked before the count is set to 0, so reading or writing despite
  // the count would leave traces. The count is put back before the contents are compared in full.
  empty.setNumSamples(0);
  ASSERT_EQ(plug->process(empty), kResultOk);
  empty.setNumSamples(kFrames);
  EXPECT_EQ(empty.input(0), x);
  EXPECT_EQ(empty.output(0), std::vector<double>(kFrames, 7.0));
  EXPECT_EQ(empty.output(1), std::vector<double>(kFrames, 7.0));

  // Two ordinary blocks for both instances. Had the empty one advanced anything, such as the
  // filters or the sign of the alternating offset, the outputs would differ.
  AudioBlock a(kSample64, 2, 2, kFrames), b(kSample64, 2, 2, kFrames);
  for (int n = 0; n < 2; ++n) {
    const std::vector<double> y = sine(1500.0, 0.25, kFrames, 48000.0, n * kFrames);
    feed(a, y, y);
    feed(b, y, y);
    ASSERT_EQ(plug->process(a), kResultOk);
    ASSERT_EQ(control->process(b), kResultOk);
    EXPECT_EQ(a.output(0), b.output(0));
    EXPECT_EQ(a.output(1), b.output(1));
  }
}

TEST_F(ProcessingTest, AFlushWithoutBuffersStillDeliversTheChanges) {
  auto plug = start();
  ASSERT_TRUE(plug);
  ParameterChanges changes;
  changes.add(kTagMix, 0, 0.0);
  // A VST 3 host may call process with no frames and no buses just to hand over parameters. An
  // early return for an empty block therefore has to come after the queues are read.
  AudioBlock flush(kSample64, 2, 2, 1);
  flush.setNumSamples(0);
  flush.omitInputBus(true);
  flush.omitOutputBus(true);
  flush.setInputChanges(&changes);
  ASSERT_EQ(plug->process(flush), kResultOk);
  EXPECT_EQ(saved(*plug).values[kTagMix], 0.0);

  // The next block already runs with "Mix" at 0 %.
  OffsetDcReference reference(OffsetDcReference::Path::MixZero);
  AudioBlock block(kSample64, 2, 2, kFrames);
  std::vector<double> left = sine(5000.0, 0.3, kFrames), right = sine(50.0, 0.3, kFrames);
  feed(block, left, right);
  ASSERT_EQ(plug->process(block), kResultOk);
  reference.run(left, right);
  EXPECT_EQ(block.output(0), left);
  EXPECT_EQ(block.output(1), right);
}

TEST_F(ProcessingTest, MissingBusesAndNullChannelPointersAreSurvived) {
  struct Case {
    const char* name;
    bool omitIn, omitOut, nullIn, nullOut;
  };
  const Case cases[] = {
      {"no input bus", true, false, false, false},
      {"no output bus", false, true, false, false},
      {"no buses", true, true, false, false},
      {"null input channels", false, false, true, false},
      {"null output channels", false, false, false, true},
      {"null channels both ways", false, false, true, true},
  };
  for (int32 size : {kSample64, kSample32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (size == kSample64 ? ", 64-bit" : ", 32-bit"));
      auto plug = start(spec(size));
      ASSERT_TRUE(plug);
      AudioBlock odd(size, 2, 2, kFrames);
      feed(odd, sine(1000.0, 0.5, kFrames), sine(1000.0, 0.5, kFrames));
      // The marker 3.0 tells an untouched output from a written one in the check below.
      odd.fillOutputs(3.0);
      odd.omitInputBus(c.omitIn);
      odd.omitOutputBus(c.omitOut);
      odd.nullChannelPointers(c.nullIn, c.nullOut);
      plug->process(odd);  // any answer will do; it must not crash
      // The output can only be judged where the plug-in was given somewhere to write it.
      if (!c.omitOut && !c.nullOut) {
        const std::vector<double> out = odd.output(0);
        EXPECT_TRUE(allFinite(out));
        if (c.omitIn || c.nullIn) {
          // Nothing came in: at most the tiny offset, or untouched.
          for (double v : out) EXPECT_TRUE(std::fabs(v) < 1e-13 || v == 3.0) << v;
        }
      }
      // The instance goes on as usual afterwards.
      AudioBlock block(size, 2, 2, kFrames);
      feed(block, sine(1000.0, 0.5, kFrames), sine(1000.0, 0.5, kFrames));
      EXPECT_EQ(plug->process(block), kResultOk);
      EXPECT_TRUE(allFinite(block.output(0)));
      EXPECT_EQ(saved(*plug).values, StoredState{}.values);
    }
  }
}

// A deactivated output bus is not written; a deactivated input bus reads as silence.
TEST_F(ProcessingTest, InactiveBusesAreLeftAlone) {
  for (BusDirection dir : {kOutput, kInput}) {
    SCOPED_TRACE(dir == kOutput ? "output bus off" : "input bus off");
    auto plug = start();
    ASSERT_TRUE(plug);
    // The bus is switched off on the started instance, while the block still offers valid buffers
    // for it. The plug-in has to go by the bus state, not by the pointers.
    ASSERT_EQ(plug->component()->activateBus(kAudio, dir, 0, false), kResultTrue);
    AudioBlock block(kSample64, 2, 2, kFrames);
    feed(block, sine(1000.0, 0.5, kFrames), sine(1000.0, 0.5, kFrames));
    block.fillOutputs(4.0);
    ASSERT_EQ(plug->process(block), kResultOk);
    for (int c = 0; c < 2; ++c) {
      if (dir == kOutput) {
        EXPECT_EQ(block.output(c), std::vector<double>(kFrames, 4.0));
      } else {
        // The input buffers hold a sine of 0.5, so a bound of 1e-13 leaves room for the tiny
        // offset but not for any of that signal.
        for (double v : block.output(c)) ASSERT_LT(std::fabs(v), 1e-13);
      }
    }
  }
}

// The plug-in's buffers have a fixed size however large a maximum the host announces, and
// longer blocks go through in parts: 32-bit blocks still give the 64-bit result rounded,
// a bypassed block still passes whole, and the silence flags still tell the truth.
TEST_F(ProcessingTest, HugeAnnouncedBlocksAreProcessedInParts) {
  // 16401 frames, which go through as 8192 + 8192 + 17. The odd remainder covers a last part much
  // shorter than the buffers.
  constexpr int kLong = 2 * 8192 + 17;  // beyond the plug-in's buffers twice over
  // The first value is the largest int32. Buffers of that length would take about 16 GiB per
  // channel in 64 bits, so sizing them from the announcement could not work. The last value equals
  // the real block length.
  for (int32 maxBlock : {int32(0x7FFFFFFF), int32(1) << 24, kLong}) {
    for (SpeakerArrangement arr : {kStereo, kMono}) {
      SCOPED_TRACE(testing::Message() << "maximum " << maxBlock << (arr == kMono ? " mono" : " stereo"));
      const int channels = arr == kMono ? 1 : 2;
      auto wide = start(spec(kSample64, arr, maxBlock));
      auto narrow = start(spec(kSample32, arr, maxBlock));
      ASSERT_TRUE(wide && narrow);
      AudioBlock a(kSample64, channels, channels, kLong);
      AudioBlock b(kSample32, channels, channels, kLong);
      ParameterChanges changes;
      setParam(changes, kTagGate, 0.6);
      setParam(changes, kTagFilter, 0.4);
      auto signal = [](int n) {
        // Loud and quiet stretches, so that the gate moves across the parts.
        std::vector<double> l = sine(3000.0, 0.3, kLong, 48000.0, n * kLong);
        for (int i = 0; i < kLong; ++i)
          if ((i / 3000) % 2) l[i] *= 1e-3;
        return Stereo{asSamples(kSample32, l),
                      asSamples(kSample32, sine(200.0, 0.05, kLong, 48000.0, n * kLong))};
      };
      sideBySide(*wide, a, *narrow, b, &changes, 2, signal, [&](int n) {
        for (int ch = 0; ch < channels; ++ch) {
          const std::vector<double> ya = a.output(ch);
          const std::vector<double> yb = b.output(ch);
          for (int i = 0; i < kLong; ++i)
            ASSERT_EQ(yb[i], asSample(kSample32, ya[i])) << "block " << n << " channel " << ch << " frame " << i;
        }
        EXPECT_TRUE(silenceFlagsTruthful(a));
        EXPECT_TRUE(silenceFlagsTruthful(b));
      });

      // Bypassed, a long block whose only non-zero sample is its last.
      ParameterChanges bypass;
      setParam(bypass, kTagHostBypass, 1.0);
      for (auto* p : {wide.get(), narrow.get()}) {
        // Each instance needs the block of its own sample size.
        AudioBlock& block = p == wide.get() ? a : b;
        std::vector<double> x(kLong, 0.0);
        // The value 0.5 is exact in both sizes, so x can be compared with the 32-bit output
        // without rounding. Being at index 16400 it falls into the third part.
        x.back() = 0.5;
        feed(block, x, x);
        // The outputs start at zero, so losing the last part would leave 0.0 where 0.5 belongs.
        block.fillOutputs(0.0);
        block.setInputChanges(&bypass);
        ASSERT_EQ(p->process(block), kResultOk);
        for (int ch = 0; ch < channels; ++ch) EXPECT_EQ(block.output(ch), x);
        // The first two parts are silent and only the third is not. The flags must describe the
        // whole block, so the result of a single part must not decide them.
        EXPECT_EQ(block.outputSilenceFlags(), 0u);
      }
    }
  }
}

TEST_F(ProcessingTest, BlocksLongerThanAnnouncedStayInsideTheBuffers) {
  // The host's buffers are long enough; the plug-in's own mono scratch is sized to the
  // announced maximum. Refusing the block or processing it are both fine; writing past the
  // scratch is not (run under AddressSanitizer to see it).
  for (SpeakerArrangement arr : {kMono, kStereo}) {
    SCOPED_TRACE(arr == kMono ? "mono" : "stereo");
    // 64 frames are announced and 1024 are sent, sixteen times as many.
    auto plug = start(spec(kSample64, arr, 64));
    ASSERT_TRUE(plug);
    const int channels = arr == kMono ? 1 : 2;
    AudioBlock block(kSample64, channels, channels, 1024);
    feed(block, sine(1000.0, 0.5, 1024), sine(1000.0, 0.5, 1024));
    plug->process(block);
    EXPECT_TRUE(allFinite(block.output(0)));
    // A negative count has no valid meaning and only has to be survived. Read as an unsigned
    // number it would turn into a huge length.
    block.setNumSamples(-5);
    plug->process(block);
  }
}

// ---------------------------------------------------------------------------------------
// Real-time rules

TEST_F(ProcessingTest, ProcessAllocatesNothing) {
  // Without a working trap the counts below would be zero whatever the plug-in did, so this is
  // checked first.
  ASSERT_TRUE(allocationTrapInstalled());
  {
    // The trap sees what the plug-in allocates: creating an instance does.
    void* obj = nullptr;
    TUID cid{};
    ASSERT_TRUE(findAudioModuleClass(mFactory.get(), cid));
    std::size_t seen = 0;
    {
      // The inner scope ends the trap before the instance is released, which leaves the count to
      // the creation alone.
      ScopedAllocationTrap trap;
      ASSERT_EQ(mFactory->createInstance(cid, IComponent::iid, &obj), kResultOk);
      seen = trap.allocations();
    }
    // createInstance hands over a reference that no smart pointer holds here, so it must be
    // released by hand.
    static_cast<IComponent*>(obj)->release();
    ASSERT_GT(seen, 0u);
  }
  struct Case {
    const char* name;
    int32 size;
    SpeakerArrangement arr;
    bool inPlace;
  };
  const Case cases[] = {
      {"64-bit stereo", kSample64, kStereo, false},
      {"32-bit stereo", kSample32, kStereo, false},
      {"64-bit mono", kSample64, kMono, false},
      {"32-bit mono in place", kSample32, kMono, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = start(spec(c.size, c.arr));
    ASSERT_TRUE(plug);
    const int channels = c.arr == kMono ? 1 : 2;
    AudioBlock block(c.size, channels, channels, kFrames, c.inPlace);
    ParameterChanges changes, bypass, empty;
    for (ParamID id : {kTagGate, kTagHold, kTagFilter, kTagMix, kTagBypass})
      changes.add(id, 10, 0.4);
    bypass.add(kTagHostBypass, 0, 1.0);
    // The order matters: five parameters change, then a block without changes, then the bypass
    // comes on, and the last block, with an empty list, still runs bypassed. The normal path and
    // the bypass path are thus each taken twice.
    ParameterChanges* perBlock[] = {&changes, nullptr, &bypass, &empty};
    feed(block, sine(1000.0, 0.5, kFrames), sine(1000.0, 0.5, kFrames));
    // Run outside the trap, so that one-time costs of a first call do not count.
    plug->process(block);  // first touches out of the way
    for (ParameterChanges* p : perBlock) {
      block.setInputChanges(p);
      // A new trap for each block starts the count at zero, and setting it after setInputChanges()
      // keeps the test's own preparations out of it.
      ScopedAllocationTrap trap;
      ASSERT_EQ(plug->process(block), kResultOk);
      EXPECT_EQ(trap.allocations(), 0u);
    }
    {
      ScopedAllocationTrap trap;
      // Switching off and on again is the whole sequence a host may run between blocks, so
      // whatever is reset there has to reuse the memory it already has.
      plug->setProcessing(false);
      plug->setProcessing(true);
      EXPECT_EQ(trap.allocations(), 0u) << "setProcessing may come on the audio thread";
    }
  }
}

}  // namespace
}  // namespace shelltest
