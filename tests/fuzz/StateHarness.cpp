/*
 * Puts arbitrary bytes into a new plug-in instance as its saved state and reports the first check
 * that fails. restoreAndCheck gets the factory and passes it to run, which brings up one instance,
 * restores the bytes and then checks in turn the gate's settings, one processed block and the
 * state saved again. A check answers null or a static text, and a text ends the run early, with
 * Instance undoing the steps reached so far. The host and the two streams are stack objects whose
 * reference counts must be back at zero, the streams' before teardown, the host's after it.
 */
#include "StateHarness.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Tovrak.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace statefuzz {
namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kMaxBlock = 256;
constexpr int32 kFrames = 64;
// 12 bytes ahead of the first value, five doubles (40 bytes) and a 4-byte host-bypass flag: 12 +
// 40 + 4 = 56. A new parameter moves the flag and changes this size.
constexpr std::size_t kStateSize = 56;
constexpr std::size_t kFirstValueOffset = 12;

struct Range {
  double min;
  double max;
};
// Plain ranges of "Gate", "Hold", "Filter", "Mix", "Bypass" as stored in the state.
constexpr Range kParamRanges[kParamCount] = {
    {0.0, 100.0}, {10.0, 1000.0}, {0.0, 100.0}, {0.0, 100.0}, {0.0, 1.0}};

// Both ends belong to the range, so 0.0 and 100.0 pass for {0.0, 100.0}; NaN and the infinities
// fail whatever the bounds are.
bool within(double v, Range r) { return std::isfinite(v) && v >= r.min && v <= r.max; }

// The objects handed to the plug-in live on the harness's stack: their counts only count.
template <class Interface>
class StackObject : public Interface {
public:
  // A hit counts one reference, which the caller has to release; an unknown id clears *obj, so no
  // stale pointer is left behind.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Interface::iid)) {
      *obj = static_cast<Interface*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The count starts at 0, not 1, since the harness's own hold is not counted. Balanced use ends
  // at 0, a kept reference leaves 1, and one release too many leaves -1; both fail the checks
  // against 0.
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++mRefs); }
  uint32 PLUGIN_API release() override { return static_cast<uint32>(--mRefs); }
  int references() const { return mRefs.load(); }

private:
  std::atomic<int> mRefs{0};
};

class FuzzHost : public StackObject<IHostApplication> {
public:
  tresult PLUGIN_API getName(String128 name) override {
    const char text[] = "Tovrak Fuzz Host";
    // sizeof counts the terminating null, so 17 units are written for 16 characters.
    for (std::size_t i = 0; i < sizeof(text); ++i) name[i] = static_cast<char16>(text[i]);
    return kResultOk;
  }
  // No host-made objects are on offer, so the plug-in has to get through its whole life here
  // without one.
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
    if (obj != nullptr) *obj = nullptr;
    return kResultFalse;
  }
};

// Reads see exactly the fuzzer's bytes, in place, so that a read past them is caught;
// writes go to a buffer of their own. A seek before the start is refused and leaves the
// position (the SDK's memory stream does the same); a read at the end delivers nothing.
class FuzzStream : public StackObject<IBStream> {
public:
  FuzzStream(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

  const std::vector<std::uint8_t>& written() const { return mWritten; }

  // A short read is still kResultOk: with 56 bytes and the position at 50, a request for 8 copies
  // 6, and only numBytesRead tells the caller.
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // A seek may have left mPos beyond the end; the unsigned difference would then wrap to a huge
    // count, so it is taken as 0.
    const std::size_t available = mPos < mSize ? mSize - mPos : 0;
    const std::size_t count =
        static_cast<std::size_t>(numBytes) < available ? static_cast<std::size_t>(numBytes) : available;
    // mData may be null when the size is 0, as for the save stream, and memcpy must not be given a
    // null pointer even for no bytes.
    if (count > 0) std::memcpy(buffer, mData + mPos, count);
    mPos += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Bytes are appended in call order; mPos is neither used nor moved, so a seek does not change
    // where they land.
    mWritten.insert(mWritten.end(), bytes, bytes + numBytes);
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
    int64 base = 0;
    if (mode == kIBSeekCur)
      base = static_cast<int64>(mPos);
    else if (mode == kIBSeekEnd)
      base = static_cast<int64>(mSize);
    else if (mode != kIBSeekSet)
      return kInvalidArgument;
    // Both operands are far from the limits: sizes come from a fuzzer, pos from an int.
    const int64 target = base + pos;
    // A target past the end is accepted, and later reads there deliver nothing. From the end of 56
    // bytes, -4 leads to 52 and -57 is refused, with result reporting the unchanged position.
    if (target < 0) {
      if (result != nullptr) *result = static_cast<int64>(mPos);
      return kInvalidArgument;
    }
    mPos = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(mPos);
    return kResultOk;
  }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mPos = 0;
  std::vector<std::uint8_t> mWritten;
};

// Fixed, finite stereo input: two sines well above the gate's default threshold.
struct TestSignal {
  double left[kFrames];
  double right[kFrames];
  // At 48 kHz the 64 frames hold four full periods of the 3000 Hz sine (16 samples each) but
  // little more than half a period of the 440 Hz one, so the channels differ in shape as well as
  // level.
  TestSignal() {
    for (int i = 0; i < kFrames; ++i) {
      left[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / kSampleRate);
      right[i] = 0.25 * std::sin(2.0 * 3.141592653589793 * 3000.0 * i / kSampleRate);
    }
  }
};

// These are the values after the plug-in's own conversion, so their ranges differ from
// kParamRanges: the mix is stored as 0 to 100 but must arrive here as 0 to 1. Run before the audio
// block, this names the bad setting instead of a bad sample.
const char* checkSettings(const gateProcessor& gate) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  if (!within(gate.mThresholdDepth.load(kRelaxed), {0.0, 100.0})) return "threshold depth out of range";
  if (!within(gate.mReleaseMs.load(kRelaxed), {10.0, 1000.0})) return "release time out of range";
  if (!within(gate.mCutoffHz.load(kRelaxed), {1.0, 1001.0})) return "filter cutoff out of range";
  if (!within(gate.mMixAmount.load(kRelaxed), {0.0, 1.0})) return "mix amount out of range";
  const int32 bypass = gate.mBypassSwitch.load(kRelaxed);
  if (bypass != 0 && bypass != 1) return "bypass switch neither 0 nor 1";
  return nullptr;
}

const char* processOneBlock(IAudioProcessor& processor) {
  static const TestSignal kSignal;
  // The plug-in gets writable copies, so whatever it does to its inputs, the shared static signal
  // stays the same for the next call.
  double inL[kFrames], inR[kFrames], outL[kFrames], outR[kFrames];
  std::memcpy(inL, kSignal.left, sizeof(inL));
  std::memcpy(inR, kSignal.right, sizeof(inR));
  double* inputs[2] = {inL, inR};
  double* outputs[2] = {outL, outR};
  AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers64 = inputs;
  AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers64 = outputs;
  // Zeroed fields pass no parameter changes, events or context, so the block runs on what the
  // restore left. The sample size and mode must match the setup made in run, and 64 frames stay
  // within its maximum of 256.
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample64;
  data.numSamples = kFrames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  if (processor.process(data) != kResultOk) return "process refused a regular block";
  for (int i = 0; i < kFrames; ++i)
    if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return "non-finite output sample";
  return nullptr;
}

// The host-bypass flag a save must write after a restore of `data`: the flag the data
// carry behind the 52-byte chunk (a short flag counts with the bytes there are), when the
// restore succeeded; else still off, as the host never sent its bypass parameter.
int32 expectedFlag(const std::uint8_t* data, std::size_t size, bool restored) {
  constexpr std::size_t kChunkSize = kStateSize - 4;
  if (!restored || size <= kChunkSize) return 0;
  // Starting from 0 gives missing bytes the value zero. On a little-endian machine 53 bytes ending
  // in 01 give 1, while 55 bytes ending in FF FF FF give 16777215, which counts as on; a full FF
  // FF FF FF is -1 and counts as off.
  int32 flag = 0;
  std::memcpy(&flag, data + kChunkSize, size - kChunkSize < 4 ? size - kChunkSize : 4);
  return flag >= 1 ? 1 : 0;
}

const char* checkSavedState(const std::vector<std::uint8_t>& bytes, int32 expectedFlagValue) {
  // Has to come first, because the copies below read at fixed offsets up to byte 56 without
  // looking at the size.
  if (bytes.size() != kStateSize) return "saved state is not 56 bytes";
  for (int i = 0; i < kParamCount; ++i) {
    double v = 0.0;
    // Values sit at offsets 12, 20, 28, 36 and 44, where a double need not be aligned, hence
    // memcpy instead of a cast.
    std::memcpy(&v, bytes.data() + kFirstValueOffset + 8 * i, sizeof(v));
    if (!within(v, kParamRanges[i])) return "saved parameter value out of range";
  }
  // The range check above would let 0.5 through for the bypass, so it is compared with its two
  // legal values too.
  double bypass = 0.0;
  std::memcpy(&bypass, bytes.data() + kFirstValueOffset + 8 * kParamBypass, sizeof(bypass));
  if (bypass != 0.0 && bypass != 1.0) return "saved bypass neither 0 nor 1";
  int32 flag = -1;
  std::memcpy(&flag, bytes.data() + kFirstValueOffset + 8 * kParamCount, sizeof(flag));
  if (flag != expectedFlagValue) return "saved host-bypass flag is not the restored one";
  return nullptr;
}

// The instance's interfaces, given back in reverse order on every path.
struct Instance {
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  bool initialized = false;
  bool processing = false;

  // Each step is undone before the one it rests on: processing, activation, initialization, then
  // the references. The flags keep terminate away from an instance whose initialize failed or was
  // not reached.
  ~Instance() {
    if (processing) processor->setProcessing(false);
    if (initialized) {
      component->setActive(false);
      component->terminate();
    }
    if (processor != nullptr) processor->release();
    if (component != nullptr) component->release();
  }
};

const char* run(IPluginFactory& factory, FuzzHost& host, const std::uint8_t* data, std::size_t size) {
  PClassInfo info{};
  if (factory.countClasses() != 1 || factory.getClassInfo(0, &info) != kResultOk)
    return "factory offers no class";

  Instance plug;
  void* object = nullptr;
  if (factory.createInstance(info.cid, IComponent::iid, &object) != kResultOk || object == nullptr)
    return "createInstance failed";
  // Stored at once, so that the destructor gives the reference back on every return below.
  // queryInterface adds a second one for the processor, released separately.
  plug.component = static_cast<IComponent*>(object);
  object = nullptr;
  if (plug.component->queryInterface(IAudioProcessor::iid, &object) != kResultOk || object == nullptr)
    return "no IAudioProcessor";
  plug.processor = static_cast<IAudioProcessor*>(object);

  if (plug.component->initialize(&host) != kResultOk) return "initialize failed";
  plug.initialized = true;
  // Buses start inactive; a host switches on the ones it connects.
  if (plug.component->activateBus(kAudio, kInput, 0, true) != kResultOk ||
      plug.component->activateBus(kAudio, kOutput, 0, true) != kResultOk)
    return "activateBus failed";
  ProcessSetup setup{};
  setup.processMode = kRealtime;
  setup.symbolicSampleSize = kSample64;
  setup.maxSamplesPerBlock = kMaxBlock;
  setup.sampleRate = kSampleRate;
  if (plug.processor->setupProcessing(setup) != kResultOk) return "setupProcessing failed";
  if (plug.component->setActive(true) != kResultOk) return "setActive failed";
  plug.processing = true;
  plug.processor->setProcessing(true);

  // Any answer is fine; only what the restore leaves behind is checked.
  FuzzStream restore(data, size);
  // Kept for expectedFlag: after a refused restore, the save must carry the flag 0 whatever the
  // data held.
  const bool restored = plug.component->setState(&restore) == kResultOk;

  // In-process, the processor is the plug-in object itself.
  const Tovrak& tovrak = *static_cast<Tovrak*>(plug.processor);
  if (const char* fault = checkSettings(tovrak.GetGate())) return fault;
  if (const char* fault = processOneBlock(*plug.processor)) return fault;

  FuzzStream save(nullptr, 0);
  if (plug.component->getState(&save) != kResultOk) return "getState failed";
  if (const char* fault = checkSavedState(save.written(), expectedFlag(data, size, restored))) return fault;
  // Both streams are destroyed before plug, which was declared first, so a reference kept past
  // this point would be left dangling during teardown.
  if (restore.references() != 0 || save.references() != 0) return "stream references kept";
  return nullptr;
}

}  // namespace

// Since this is noexcept, an exception from the plug-in ends the process through std::terminate
// instead of passing for a result.
const char* restoreAndCheck(const std::uint8_t* data, std::size_t size) noexcept {
  FuzzHost host;
  IPluginFactory* factory = GetPluginFactory();
  if (factory == nullptr) return "no factory";
  const char* fault = run(*factory, host, data, size);
  factory->release();
  // Asked only now, because the instance and the factory may hold the host until they are
  // released. A fault found earlier is kept.
  if (fault == nullptr && host.references() != 0) fault = "host context references kept";
  return fault;
}

}  // namespace statefuzz
