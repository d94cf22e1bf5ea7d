/*
 * Checks the base behaviour that TestEffect gets as an object that is component, processor and
 * edit controller in one. The tests query its interfaces, add buses and parameters, and look at
 * reference counts, bounds checks, termination and the answers given when nothing is overridden.
 * EffectTest creates one effect per test and confirms at the end that no effect is left alive.
 * Interfaces obtained through query carry a reference that the test has to release.
 */
#include <gtest/gtest.h>

#include <climits>

#include "TestEffect.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using sdktest::TestEffect;

namespace
{

// Returns null when the interface is refused. The source type is a template parameter, so the
// effect and its interface pointers can be asked alike.
template <class Interface, class From>
Interface* query(From* from)
{
  void* obj = nullptr;
  return from->queryInterface(Interface::iid, &obj) == kResultOk ? static_cast<Interface*>(obj) : nullptr;
}

// A host context the effect may keep while initialised.
class HostContext : public FObject
{
};

struct EffectTest : ::testing::Test
{
  void SetUp() override
  {
    TestEffect::resetCounts();
    effect = new TestEffect;
  }
  void TearDown() override
  {
    // A test that drops the last reference itself sets effect to null, so that it is not released
    // twice.
    if (effect)
      effect->release();
    EXPECT_EQ(TestEffect::live(), 0);
  }

  void addStereoBuses()
  {
    // A failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_NE(effect->addAudioInput(STR16("In"), SpeakerArr::kStereo), nullptr);
    ASSERT_NE(effect->addAudioOutput(STR16("Out"), SpeakerArr::kStereo), nullptr);
  }

  TestEffect* effect = nullptr;
};

TEST_F(EffectTest, EveryInterfaceSharesOneReferenceCount)
{
  auto* component = query<IComponent>(effect);
  auto* processor = query<IAudioProcessor>(effect);
  auto* controller = query<IEditController>(effect);
  auto* controller2 = query<IEditController2>(effect);
  auto* pluginBase = query<IPluginBase>(effect);
  auto* unitInfo = query<IUnitInfo>(effect);
  auto* connection = query<IConnectionPoint>(effect);
  ASSERT_TRUE(component && processor && controller && controller2 && pluginBase && unitInfo && connection);
  // One reference from creation plus seven from the queries.
  EXPECT_EQ(effect->getRefCount(), 8);

  // Every interface leads back to the same object.
  FUnknown* identity = query<FUnknown>(effect);
  for (FUnknown* part : std::initializer_list<FUnknown*>{component, processor, controller, controller2, pluginBase,
                                                         unitInfo, connection})
  {
    // Asking any part for FUnknown must give the same address, which is how a caller tells that
    // two interfaces belong to one object.
    FUnknown* other = query<FUnknown>(part);
    EXPECT_EQ(other, identity);
    other->release();
  }
  identity->release();

  // Adding through one interface and releasing through another moves the same counter: 8, 9, then
  // 8. The six releases that follow leave 2.
  EXPECT_EQ(component->addRef(), 9u);
  EXPECT_EQ(processor->release(), 8u);
  for (FUnknown* part : std::initializer_list<FUnknown*>{controller, controller2, pluginBase, unitInfo, connection,
                                                         processor})
    part->release();
  EXPECT_EQ(effect->getRefCount(), 2);
  EXPECT_EQ(component->release(), 1u);

  // The last reference dropped through the component part destroys the whole subclass.
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(TestEffect::sDestroyed, 1);
  effect = nullptr;
}

TEST_F(EffectTest, QueryInterfaceRefusesUnknownIdsAndNullSlots)
{
  void* obj = &obj;
  EXPECT_EQ(effect->queryInterface(IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(effect->queryInterface(IComponent::iid, nullptr), kInvalidArgument);
  // Neither refused query has added a reference.
  EXPECT_EQ(effect->getRefCount(), 1);
}

TEST_F(EffectTest, BusQueriesAreBoundsChecked)
{
  addStereoBuses();
  // An auxiliary bus with flags 0, to contrast with the stereo buses, which take the defaults of
  // main type and active by default.
  ASSERT_NE(effect->addAudioOutput(STR16("Side"), SpeakerArr::kMono, kAux, 0), nullptr);
  EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 2);
  EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
  // kNumMediaTypes is one past the last valid media type and counts as having no buses.
  EXPECT_EQ(effect->getBusCount(kNumMediaTypes, kInput), 0);

  BusInfo info{};
  ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 1, info), kResultTrue);
  EXPECT_EQ(info.mediaType, kAudio);
  EXPECT_EQ(info.direction, kOutput);
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_EQ(std::u16string(info.name), u"Side");
  EXPECT_EQ(info.busType, kAux);
  EXPECT_EQ(info.flags, 0u);
  ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));

  struct Case
  {
    MediaType type;
    BusDirection dir;
    int32 index;
  };
  // Covers the first index past the end, negative indices, a media type without buses, an unknown
  // media type and a direction, 2, that is neither input nor output.
  const Case outOfRange[] = {
    {kAudio, kInput, 1}, {kAudio, kInput, -1}, {kAudio, kOutput, 2}, {kAudio, kOutput, INT_MIN},
    {kEvent, kInput, 0}, {kNumMediaTypes, kInput, 0}, {kAudio, 2, 0},
  };
  for (const Case& c : outOfRange)
  {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.dir << "/" << c.index);
    EXPECT_EQ(effect->getBusInfo(c.type, c.dir, c.index, info), kInvalidArgument);
    EXPECT_EQ(effect->activateBus(c.type, c.dir, c.index, true), kInvalidArgument);
    // getBusArrangement takes no media type and looks at audio buses only. The event case, input
    // 0, would therefore name a valid audio bus and succeed.
    if (c.type == kAudio)
    {
      SpeakerArrangement arr = SpeakerArr::kEmpty;
      EXPECT_EQ(effect->getBusArrangement(c.dir, c.index, arr), kInvalidArgument);
    }
  }

  EXPECT_EQ(effect->activateBus(kAudio, kOutput, 1, true), kResultTrue);
  EXPECT_TRUE(effect->getBusList(kAudio, kOutput)->at(1)->isActive());
  // Activation touches only the bus that was named. Bus 0 stays inactive although its flags say
  // active by default, since that flag is only advice to the host.
  EXPECT_FALSE(effect->getBusList(kAudio, kOutput)->at(0)->isActive());
}

TEST_F(EffectTest, BusArrangementsMustMatchTheBusCounts)
{
  addStereoBuses();
  SpeakerArrangement mono = SpeakerArr::kMono;
  SpeakerArrangement twoMono[] = {SpeakerArr::kMono, SpeakerArr::kMono};

  // Well-formed arguments with the wrong number of buses answer kResultFalse, and a null array is
  // acceptable when its count is 0. A negative count, or a null array with a count of 1, is an
  // invalid argument instead.
  EXPECT_EQ(effect->setBusArrangements(&mono, 1, twoMono, 2), kResultFalse);
  EXPECT_EQ(effect->setBusArrangements(&mono, 1, nullptr, 0), kResultFalse);
  EXPECT_EQ(effect->setBusArrangements(&mono, -1, &mono, 1), kInvalidArgument);
  EXPECT_EQ(effect->setBusArrangements(nullptr, 1, &mono, 1), kInvalidArgument);
  EXPECT_EQ(effect->setBusArrangements(&mono, 1, nullptr, 1), kInvalidArgument);
  SpeakerArrangement arr = SpeakerArr::kEmpty;
  // The output still reports stereo, so the refused calls did not apply part of their
  // arrangements.
  ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::kStereo);

  // Input and output may differ; with matching counts the arrangements are taken over as given.
  SpeakerArrangement in = SpeakerArr::kMono;
  SpeakerArrangement out = SpeakerArr::k51;
  ASSERT_EQ(effect->setBusArrangements(&in, 1, &out, 1), kResultTrue);
  ASSERT_EQ(effect->getBusArrangement(kInput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::kMono);
  ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::k51);
}

TEST_F(EffectTest, TerminateDropsBusesAndParameters)
{
  auto* context = new HostContext;
  ASSERT_EQ(effect->initialize(context), kResultOk);
  // A second initialize without terminate is refused.
  EXPECT_EQ(effect->initialize(context), kResultFalse);
  EXPECT_EQ(effect->getHostContext(), context);
  addStereoBuses();
  effect->parameterList().addParameter(STR16("Gain"), nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 7);
  ASSERT_EQ(effect->getParameterCount(), 1);

  IEditController* controller = query<IEditController>(effect);
  // Terminating through the controller part ends the whole object, so buses, parameters and host
  // context go together.
  ASSERT_EQ(controller->terminate(), kResultOk);
  controller->release();
  EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
  EXPECT_EQ(effect->getParameterCount(), 0);
  EXPECT_EQ(effect->getHostContext(), nullptr);
  // Only the test's own reference is left, so the effect has given back the one it held on the
  // context.
  EXPECT_EQ(context->getRefCount(), 1);

  // Once terminated, the object can be initialised again.
  IComponent* component = query<IComponent>(effect);
  EXPECT_EQ(component->initialize(context), kResultOk);
  component->release();
  EXPECT_EQ(effect->terminate(), kResultOk);
  context->release();
}

TEST_F(EffectTest, DefaultsOfTheComponentAndProcessor)
{
  TUID classId = {};
  EXPECT_EQ(effect->getControllerClassId(classId), kNotImplemented);
  EXPECT_EQ(effect->setIoMode(kSimple), kNotImplemented);
  RoutingInfo in{};
  RoutingInfo out{};
  EXPECT_EQ(effect->getRoutingInfo(in, out), kNotImplemented);
  EXPECT_EQ(effect->setActive(true), kResultOk);
  // Both IComponent and IEditController declare setState and getState, so the cast chooses the
  // interface through which the call goes.
  EXPECT_EQ(static_cast<IComponent*>(effect)->setState(nullptr), kNotImplemented);
  EXPECT_EQ(static_cast<IComponent*>(effect)->getState(nullptr), kNotImplemented);
  EXPECT_EQ(static_cast<IEditController*>(effect)->setState(nullptr), kNotImplemented);
  EXPECT_EQ(static_cast<IEditController*>(effect)->getState(nullptr), kNotImplemented);

  EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(effect->canProcessSampleSize(-1), kResultFalse);
  EXPECT_EQ(effect->getLatencySamples(), 0u);
  EXPECT_EQ(effect->getTailSamples(), kNoTail);
  // Unlike setActive, which answers kResultOk by default, setProcessing reports that it is not
  // implemented.
  EXPECT_EQ(effect->setProcessing(true), kNotImplemented);
  ProcessData data;
  EXPECT_EQ(effect->process(data), kNotImplemented);

  // The set-up is stored as given: 64-bit samples are accepted here although canProcessSampleSize
  // answered kResultFalse for them.
  ProcessSetup setup{kOffline, kSample64, 512, 96000.0};
  ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
  EXPECT_EQ(effect->processSetup.processMode, kOffline);
  EXPECT_EQ(effect->processSetup.symbolicSampleSize, kSample64);
  EXPECT_EQ(effect->processSetup.maxSamplesPerBlock, 512);
  EXPECT_EQ(effect->processSetup.sampleRate, 96000.0);
}

} // namespace
