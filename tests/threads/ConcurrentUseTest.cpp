// The built bundle driven from two threads at once, as a host does: an audio thread that
// processes block after block (with automation in the blocks' parameter queues) while the
// main thread sets and reads parameters and saves and restores the state, valid and
// damaged. Built with ThreadSanitizer, any data race between the two is a report; in every
// build the output must stay finite and the state 56 bytes.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioBlock.h"
#include "HostApplication.h"
#include "MemoryStream.h"
#include "Module.h"
#include "ParameterChanges.h"
#include "PlugInstance.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace vst3host;

constexpr int kParamCount = 5;
constexpr ParamID kHostBypassTag = 65536;
constexpr int32 kBlockFrames = 256;
constexpr double kSampleRate = 48000.0;
constexpr std::size_t kStateSize = 56;
constexpr std::size_t kChunkSize = 52;  // the state without the host-bypass flag
// Enough main-thread rounds to keep both threads busy for about a second under
// ThreadSanitizer; a plain build gets through them much faster.
constexpr int kMainRounds = 50000;

// The stored layout: width, height (int32), scale (float32), five float64 plain values,
// the host-bypass flag (int32), little-endian and unaligned.
std::vector<std::uint8_t> stateBytes(const std::array<double, kParamCount>& values,
                                     std::int32_t flag = 0) {
  std::vector<std::uint8_t> b(kStateSize, 0);
  const std::int32_t width = 394, height = 558;
  const float scale = 1.0f;
  std::memcpy(b.data() + 0, &width, 4);
  std::memcpy(b.data() + 4, &height, 4);
  std::memcpy(b.data() + 8, &scale, 4);
  for (int i = 0; i < kParamCount; ++i) std::memcpy(b.data() + 12 + 8 * i, &values[i], 8);
  std::memcpy(b.data() + 52, &flag, 4);
  return b;
}

// Restores in turn: valid states, then the damaged shapes a host may hand over.
std::vector<std::uint8_t> restoreFor(int round) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double t = (round % 101) / 100.0;  // 0..1
  const std::array<double, kParamCount> valid{
      {100.0 * t, 10.0 + 990.0 * t, 100.0 * (1.0 - t), 50.0 + 50.0 * t, double(round % 2)}};
  std::vector<std::uint8_t> bytes = stateBytes(valid, round % 3 == 0 ? 1 : 0);
  switch (round % 6) {
    case 0:
    case 1: return bytes;
    case 2: bytes.resize(12); return bytes;  // editor state only
    case 3: bytes.resize(30); return bytes;  // cut inside "Hold"
    case 4: return stateBytes({{kNaN, -kNaN, 1e300, -1e300, kNaN}}, 7);
    default: bytes.resize(80, 0xA5); return bytes;  // longer than a state
  }
}

// The audio thread's own objects: buffers, the automation it sends, and what it found.
class AudioThread {
public:
  explicit AudioThread(PlugInstance& plug) : mPlug(plug), mBlock(kSample64, 2, 2, kBlockFrames) {
    mBlock.setInputChanges(&mChanges);
  }

  void start() { mThread = std::thread([this] { run(); }); }
  void stop() {
    mStop.store(true);
    if (mThread.joinable()) mThread.join();
  }

  std::int64_t blocks() const { return mBlocks.load(); }
  std::int64_t nonFiniteBlocks() const { return mNonFinite.load(); }
  std::int64_t refusedBlocks() const { return mRefused.load(); }

private:
  void run() {
    std::int64_t n = 0;
    std::vector<double> left(kBlockFrames), right(kBlockFrames);
    while (!mStop.load()) {
      for (int i = 0; i < kBlockFrames; ++i) {
        const double phase = 2.0 * 3.141592653589793 * (n * kBlockFrames + i) / kSampleRate;
        // Alternating loud and quiet stretches keep the gate opening and closing.
        const double level = (n / 16) % 2 == 0 ? 0.5 : 1e-4;
        left[i] = level * std::sin(440.0 * phase);
        right[i] = level * std::sin(1250.0 * phase);
      }
      mBlock.setInput(0, left);
      mBlock.setInput(1, right);

      mChanges.clear();
      if (n % 4 == 0) {
        const ParamID tag = static_cast<ParamID>((n / 4) % kParamCount);
        mChanges.add(tag, 0, ((n / 4) % 17) / 16.0);
        mChanges.add(tag, kBlockFrames / 2, ((n / 4) % 13) / 12.0);
      }
      // The host's bypass now and then, always lifted again a few blocks later.
      if (n % 64 == 32) mChanges.add(kHostBypassTag, 0, 1.0);
      if (n % 64 == 36) mChanges.add(kHostBypassTag, 0, 0.0);

      if (mPlug.process(mBlock) != kResultOk) mRefused.fetch_add(1);
      bool finite = true;
      for (int c = 0; c < 2; ++c)
        for (double v : mBlock.output(c)) finite = finite && std::isfinite(v);
      if (!finite) mNonFinite.fetch_add(1);
      mBlocks.store(++n);
    }
    // Leave the host bypass off, so that the test's last save reads a known flag.
    mChanges.clear();
    mChanges.add(kHostBypassTag, 0, 0.0);
    mPlug.process(mBlock);
  }

  PlugInstance& mPlug;
  AudioBlock mBlock;
  ParameterChanges mChanges;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::atomic<std::int64_t> mBlocks{0};
  std::atomic<std::int64_t> mNonFinite{0};
  std::atomic<std::int64_t> mRefused{0};
};

class ConcurrentUse : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    mModule = Module::load(TOVRAK_BUNDLE, error);
    ASSERT_TRUE(mModule) << error;
    mFactory = mModule->factory();
    ASSERT_TRUE(mFactory);
    mPlug = PlugInstance::create(mFactory.get(), error);
    ASSERT_TRUE(mPlug) << error;

    ProcessSetupSpec spec;
    spec.sampleRate = kSampleRate;
    spec.maxBlock = kBlockFrames;
    spec.sampleSize = kSample64;
    ASSERT_EQ(mPlug->initialize(&mHost), kResultOk);
    ASSERT_EQ(mPlug->setComponentHandler(&mHandler), kResultOk);
    ASSERT_EQ(mPlug->setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    // Buses start inactive; a host switches on the ones it connects, before activation.
    ASSERT_EQ(mPlug->component()->activateBus(kAudio, kInput, 0, true), kResultOk);
    ASSERT_EQ(mPlug->component()->activateBus(kAudio, kOutput, 0, true), kResultOk);
    ASSERT_EQ(mPlug->setupProcessing(spec), kResultOk);
    ASSERT_EQ(mPlug->setActive(true), kResultOk);
    mPlug->setProcessing(true);
  }

  void TearDown() override {
    mPlug.reset();
    EXPECT_EQ(mHost.refCount(), 0);
    EXPECT_EQ(mHandler.refCount(), 0);
    mFactory = nullptr;
    mModule.reset();
  }

  std::unique_ptr<Module> mModule;
  IPtr<IPluginFactory> mFactory;
  HostApplication mHost;
  ComponentHandler mHandler;
  std::unique_ptr<PlugInstance> mPlug;
};

TEST_F(ConcurrentUse, MainThreadEditsAndRestoresWhileTheAudioThreadProcesses) {
  AudioThread audio(*mPlug);
  audio.start();
  // The first block is under way before the main thread starts.
  while (audio.blocks() == 0) std::this_thread::yield();
  const std::int64_t blocksBefore = audio.blocks();

  IEditController& controller = *mPlug->controller();
  int badSaves = 0;
  int outOfRangeReads = 0;
  int refusedRestores = 0;
  for (int round = 0; round < kMainRounds; ++round) {
    const ParamID tag = static_cast<ParamID>(round % kParamCount);
    controller.setParamNormalized(tag, (round % 29) / 28.0);
    const double seen = controller.getParamNormalized(static_cast<ParamID>((round + 2) % kParamCount));
    if (!(seen >= 0.0 && seen <= 1.0)) ++outOfRangeReads;

    if (mPlug->getState().size() != kStateSize) ++badSaves;
    // Every shape is restored through a stream that answers a read at its end with
    // success, so none of the restores reports an error.
    if (mPlug->setState(restoreFor(round)) != kResultOk) ++refusedRestores;
  }
  const std::int64_t blocksDuring = audio.blocks() - blocksBefore;
  audio.stop();

  EXPECT_EQ(badSaves, 0) << "saves that were not 56 bytes";
  EXPECT_EQ(outOfRangeReads, 0) << "normalised values outside 0..1";
  EXPECT_EQ(refusedRestores, 0);
  EXPECT_EQ(audio.refusedBlocks(), 0);
  EXPECT_EQ(audio.nonFiniteBlocks(), 0) << "blocks with a non-finite output sample";
  // Both threads really ran side by side.
  EXPECT_GT(blocksDuring, 10) << "the audio thread hardly ran while the main thread worked";

  // Nothing was left half-written: a restore now reads back exactly.
  const std::vector<std::uint8_t> known = stateBytes({{25.0, 333.5, 40.0, 75.0, 1.0}});
  ASSERT_EQ(mPlug->setState(known), kResultOk);
  const std::vector<std::uint8_t> saved = mPlug->getState();
  ASSERT_EQ(saved.size(), kStateSize);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + kChunkSize),
            std::vector<std::uint8_t>(known.begin(), known.begin() + kChunkSize));
  std::int32_t flag = -1;
  std::memcpy(&flag, saved.data() + kChunkSize, sizeof(flag));
  EXPECT_EQ(flag, 0) << "the host bypass was lifted by the last block";
}

// Hosts that scan from several threads may make their first GetPluginFactory calls at
// once. Round after round, with no factory left from the round before, every thread
// gets the same factory with its own reference.
TEST_F(ConcurrentUse, FirstFactoryCallsFromManyThreadsShareOneFactory) {
  // Give back the fixture's instance and factory: the module then holds no factory.
  mPlug.reset();
  mFactory = nullptr;
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> waiting{kThreads};
    std::array<IPluginFactory*, kThreads> seen{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        seen[t] = mModule->rawFactory();
      });
    for (std::thread& thread : threads) thread.join();
    IPluginFactory* factory = seen[0];
    ASSERT_NE(factory, nullptr);
    for (IPluginFactory* f : seen) EXPECT_EQ(f, factory);
    EXPECT_EQ(factory->countClasses(), 1);
    // One reference per call: the last of the threads' releases destroys it.
    EXPECT_EQ(factory->addRef(), static_cast<uint32>(kThreads + 1));
    EXPECT_EQ(factory->release(), static_cast<uint32>(kThreads));
    for (IPluginFactory* f : seen) f->release();
  }
}

}  // namespace
