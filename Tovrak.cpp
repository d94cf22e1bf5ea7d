#include "Tovrak.h"

#include <new>

#include "editor/EditorGraphicsFactory.h"
#include "editor/EditorLayout.h"
#include "mutex.h"
#include "pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace
{

constexpr int FourCC(char a, char b, char c, char d)
{
  return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(a)) << 24) |
                          (static_cast<unsigned>(static_cast<unsigned char>(b)) << 16) |
                          (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8) |
                          static_cast<unsigned>(static_cast<unsigned char>(d)));
}

constexpr int kUniqueID = FourCC('T', 'V', 'K', '7');
constexpr int kMfrID = FourCC('M', 'q', 'r', 'v');

iplug::Config MakeConfig()
{
  return iplug::Config{
    kParamCount,                        // parameters
    1,                                  // presets
    "1-1 2-2",                          // channel configurations
    "Tovrak",                           // plug-in name
    "Tovrak",                           // product name
    "Morvalenquistor",                  // manufacturer
    0x10000,                            // version 1.0.0
    kUniqueID,
    kMfrID,
    0,                                  // latency
    false,                              // MIDI in
    false,                              // MIDI out
    false,                              // MPE
    true,                               // state as one chunk
    iplug::kPlugTypeEffect,
    true,                               // has an editor
    394,                                // editor width
    558,                                // editor height
    197,                                // minimum width
    788,                                // maximum width
    279,                                // minimum height
    1116,                               // maximum height
    false,                              // host may resize
    "com.Morvalenquistor.vst3.Tovrak",  // bundle identifier
  };
}

} // namespace

Tovrak::Tovrak(const iplug::InstanceInfo& info)
  : iplug::IPlugVST3(info, MakeConfig())
{
  using iplug::IParam;
  GetParam(kParamGate)->InitDouble("Gate", 0., 0., 100., 1., "%", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  GetParam(kParamHold)->InitDouble("Hold", 100., 10., 1000., 1., "ms", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  GetParam(kParamFilter)->InitDouble("Filter", 0., 0., 100., 1., "%", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  GetParam(kParamMix)->InitDouble("Mix", 100., 0., 100., 1., "%", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  GetParam(kParamBypass)->InitInt("Bypass", 1, 0, 1, "", 0, "");

  // The factory makes the graphics at each opening; the layout then fills it.
  mMakeGraphicsFunc = EditorGraphicsFactory(*this);
  mLayoutFunc = EditorLayout;
}

Tovrak::~Tovrak() = default;

void Tovrak::OnParamChange(int paramIdx)
{
  if (static_cast<unsigned>(paramIdx) >= static_cast<unsigned>(kParamCount))
    return;
  mGate.paramChange(paramIdx, GetParam(paramIdx)->Value());
}

bool Tovrak::SerializeState(iplug::IByteChunk& chunk) const
{
  SerializeEditorState(chunk);
  SerializeParams(chunk);
  return true;
}

int Tovrak::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  const int pos = UnserializeEditorState(chunk, startPos);
  return UnserializeParams(chunk, pos);
}

void Tovrak::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  mGate.processBlock(inputs, outputs, nFrames, GetSampleRate());
}

void Tovrak::OnReset()
{
  mGate.reset(GetSampleRate());
}

// Module, factory and instance creation.

bool InitModule() { return true; }
bool DeinitModule() { return true; }

namespace iplug
{

Tovrak* MakePlug(const InstanceInfo& info)
{
  // Constructions in this module run one after the other.
  static WDL_Mutex sMutex;
  WDL_MutexLock lock(&sMutex);
  return new Tovrak(info);
}

} // namespace iplug

namespace
{

Steinberg::FUnknown* createInstance(void* /*context*/)
{
  // Nothing may throw across the host boundary: a failed construction is a null.
  try
  {
    iplug::InstanceInfo info;
    Tovrak* plug = iplug::MakePlug(info);
    return static_cast<Steinberg::Vst::IAudioProcessor*>(plug);
  }
  catch (...)
  {
    return nullptr;
  }
}

} // namespace

extern "C" __attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
  using namespace Steinberg;
  if (gPluginFactory)
  {
    gPluginFactory->addRef();
    return gPluginFactory;
  }

  static const PFactoryInfo factoryInfo("Morvalenquistor", "https://morvalenquistor.invalid",
                                        "info@morvalenquistor.invalid", PFactoryInfo::kUnicode);

  auto* factory = new (std::nothrow) CPluginFactory(factoryInfo);
  if (!factory)
    return nullptr;
  gPluginFactory = factory;

  // Each word of the identifier goes in most significant byte first, whatever the
  // platform's COM byte order.
  const FUID classID(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(kMfrID), static_cast<uint32>(kUniqueID));
  const uint32 words[4] = {classID.getLong1(), classID.getLong2(), classID.getLong3(), classID.getLong4()};
  TUID cid;
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b)
      cid[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  static const PClassInfo2 componentClass(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, "Tovrak",
                                          Vst::kSimpleModeSupported, "Fx|Dynamics", nullptr, "1.0.0",
                                          "VST 3.7.6");
  factory->registerClass(&componentClass, createInstance, nullptr);
  return factory;
}
