// The factory as a host's scanner sees it: records, class identifier, reference counts,
// creation of instances, including from two threads at once.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <thread>

#include "ShellTest.h"
#include "pluginterfaces/gui/iplugview.h"

namespace shelltest {
namespace {

// The bytes are unsigned because values such as 0xF2 do not fit a signed char inside a braced
// initialiser. The records are compared with them by memcmp over all 16 bytes, and the calls to
// createInstance cast them to the char pointer that the factory's interface takes.
const std::uint8_t kClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                   'M',  'q',  'r',  'v',  'T',  'V',  'K',  '7'};

// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF, which a plain char above 0x7F becomes where char is signed. The string is taken by
// value, so the caller's copy keeps its case.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A text field holds its text, then zeros to the end of the field.
::testing::AssertionResult zeroFilledText(const char* field, std::size_t width,
                                          const std::string& text) {
  // strncmp also compares the terminator, so a field holding "Tovrak2" fails against "Tovrak" at
  // the seventh character. The size check refuses a text that would leave no room for a terminator
  // in the field, and strnlen keeps the failure message inside the field.
  if (std::strncmp(field, text.c_str(), width) != 0 || text.size() >= width)
    return ::testing::AssertionFailure()
           << "holds \"" << std::string(field, strnlen(field, width)) << "\"";
  // The loop starts at the terminator itself: for "Tovrak" it checks from byte 6 to the last byte
  // of the field.
  for (std::size_t i = text.size(); i < width; ++i)
    if (field[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " not zero";
  return ::testing::AssertionSuccess();
}

using FactoryTest = ShellTest;

TEST_F(FactoryTest, FactoryInfoNamesTheVendorAndAnswersInUnicode) {
  PFactoryInfo info;
  // Filling the record with a non-zero byte first makes a tail that the factory did not write
  // visible to zeroFilledText. Without it, zeros left by the record's own constructor could pass
  // for zeros written by the factory. The other record tests do the same.
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(mFactory->getFactoryInfo(&info), kResultOk);
  EXPECT_TRUE(zeroFilledText(info.vendor, PFactoryInfo::kNameSize, "Morvalenquistor"));
  // Placeholders made from the vendor's name, naming no real person.
  const std::string url(info.url, strnlen(info.url, PFactoryInfo::kURLSize));
  const std::string email(info.email, strnlen(info.email, PFactoryInfo::kEmailSize));
  EXPECT_NE(lower(url).find("morvalenquistor"), std::string::npos) << url;
  EXPECT_NE(lower(email).find("morvalenquistor"), std::string::npos) << email;
  EXPECT_NE(email.find('@'), std::string::npos) << email;
  // The whole flag word is compared, not masked, so any further flag beside kUnicode fails here.
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_NE(mFactory->getFactoryInfo(nullptr), kResultOk);
}

TEST_F(FactoryTest, OneAudioModuleClassWithItsIdentifierBytes) {
  ASSERT_EQ(mFactory->countClasses(), 1);
  PClassInfo info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(mFactory->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId, 16), 0);
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  // The literal pins the number a host receives, the largest int32, even if the header's constant
  // were to change and the line above still held.
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_TRUE(zeroFilledText(info.category, PClassInfo::kCategorySize, "Audio Module Class"));
  EXPECT_TRUE(zeroFilledText(info.name, PClassInfo::kNameSize, "Tovrak"));
}

TEST_F(FactoryTest, ClassInfo2CarriesFlagsSubCategoriesAndVersions) {
  // The fixture holds the base factory interface, so the extended record has to be asked for by
  // query. The assertion after it stops the test before a null pointer is used.
  auto factory2 = queryInterface<IPluginFactory2>(mFactory.get());
  ASSERT_TRUE(factory2);
  PClassInfo2 info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId, 16), 0);
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  EXPECT_TRUE(zeroFilledText(info.category, PClassInfo::kCategorySize, "Audio Module Class"));
  EXPECT_TRUE(zeroFilledText(info.name, PClassInfo::kNameSize, "Tovrak"));
  // Simple mode supported, not distributable: processor and controller are one object.
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_TRUE(zeroFilledText(info.subCategories, PClassInfo2::kSubCategoriesSize, "Fx|Dynamics"));
  EXPECT_TRUE(zeroFilledText(info.vendor, PClassInfo2::kVendorSize, ""));
  EXPECT_TRUE(zeroFilledText(info.version, PClassInfo2::kVersionSize, "1.0.0"));
  EXPECT_TRUE(zeroFilledText(info.sdkVersion, PClassInfo2::kVersionSize, "VST 3.7.6"));
}

TEST_F(FactoryTest, UnicodeClassInfoHasTheSameTextsInUtf16) {
  auto factory3 = queryInterface<IPluginFactory3>(mFactory.get());
  ASSERT_TRUE(factory3);
  PClassInfoW info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId, 16), 0);
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  EXPECT_TRUE(zeroFilledText(info.category, PClassInfo::kCategorySize, "Audio Module Class"));
  // The name is a UTF-16 field here, so it is converted before comparing. The category and the
  // subcategories stay char fields in this record too, which is why zeroFilledText can still check
  // those.
  EXPECT_EQ(toUtf8(info.name, PClassInfo::kNameSize), "Tovrak");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_TRUE(zeroFilledText(info.subCategories, PClassInfoW::kSubCategoriesSize, "Fx|Dynamics"));
  EXPECT_EQ(toUtf8(info.vendor, PClassInfoW::kVendorSize), "");
  EXPECT_EQ(toUtf8(info.version, PClassInfoW::kVersionSize), "1.0.0");
  EXPECT_EQ(toUtf8(info.sdkVersion, PClassInfoW::kVersionSize), "VST 3.7.6");
}

TEST_F(FactoryTest, ClassQueriesRefuseEveryOtherIndex) {
  auto factory2 = queryInterface<IPluginFactory2>(mFactory.get());
  auto factory3 = queryInterface<IPluginFactory3>(mFactory.get());
  ASSERT_TRUE(factory2 && factory3);
  // With one class registered, 1 is the first index past the end. The negative values catch a
  // check that looks at the upper bound alone, and the last two are the ends of the int32 range.
  // The cast is needed because 0x80000000 is an unsigned literal and the list must have a single
  // type.
  for (int32 index : {1, 2, -1, 0x7FFFFFFF, static_cast<int32>(0x80000000)}) {
    SCOPED_TRACE(index);
    PClassInfo info{};
    PClassInfo2 info2{};
    PClassInfoW infoW{};
    EXPECT_EQ(mFactory->getClassInfo(index, &info), kInvalidArgument);
    EXPECT_EQ(factory2->getClassInfo2(index, &info2), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfoUnicode(index, &infoW), kInvalidArgument);
  }
  // No place to write to is a wrong argument, not a crash.
  EXPECT_NE(mFactory->getClassInfo(0, nullptr), kResultOk);
  EXPECT_NE(factory2->getClassInfo2(0, nullptr), kResultOk);
  EXPECT_NE(factory3->getClassInfoUnicode(0, nullptr), kResultOk);
}

TEST_F(FactoryTest, EveryFactoryCallHandsOverOneReferenceToTheSameFactory) {
  mFactory = nullptr;  // this test counts the references itself
  IPluginFactory* first = mModule->rawFactory();
  ASSERT_NE(first, nullptr);
  IPluginFactory* second = mModule->rawFactory();
  EXPECT_EQ(first, second);
  // Two calls gave two references, so addRef answers 3 and the releases count down 2, 1, 0. This
  // comes out only if nobody else still holds the factory, hence the fixture's reference is
  // dropped first. After the last release neither pointer may be used.
  EXPECT_EQ(first->addRef(), 3u);
  EXPECT_EQ(first->release(), 2u);
  EXPECT_EQ(second->release(), 1u);
  EXPECT_EQ(first->release(), 0u);  // the factory is gone

  // The next call builds a new factory with the class registered again.
  IPluginFactory* fresh = mModule->rawFactory();
  ASSERT_NE(fresh, nullptr);
  // Adding and releasing one reference is how the test reads the count: 2 and then 1 means that
  // the call handed over exactly one.
  EXPECT_EQ(fresh->addRef(), 2u);
  EXPECT_EQ(fresh->release(), 1u);
  ASSERT_EQ(fresh->countClasses(), 1);
  PClassInfo info{};
  ASSERT_EQ(fresh->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId, 16), 0);
  void* obj = nullptr;
  ASSERT_EQ(fresh->createInstance(info.cid, IComponent::iid, &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(static_cast<IComponent*>(obj)->release(), 0u);
  EXPECT_EQ(fresh->release(), 0u);
}

TEST_F(FactoryTest, ACreatedInterfaceCarriesExactlyOneReference) {
  struct Case {
    const char* name;
    // TUID is an array type, which a struct cannot take as an initialiser, so the member refers to
    // the interface's static identifier instead.
    const TUID& iid;
  };
  const Case cases[] = {
      {"IAudioProcessor", IAudioProcessor::iid},
      {"IComponent", IComponent::iid},
      {"IEditController", IEditController::iid},
      {"FUnknown", FUnknown::iid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* obj = nullptr;
    ASSERT_EQ(mFactory->createInstance(reinterpret_cast<const char*>(kClassId), c.iid, &obj),
              kResultOk);
    ASSERT_NE(obj, nullptr);
    // The pointer is really of the interface asked for, handed out as void. Every interface of
    // this kind starts with the FUnknown methods, so the count can be worked through this type
    // whichever case is running.
    auto* unknown = static_cast<FUnknown*>(obj);
    EXPECT_EQ(unknown->addRef(), 2u);
    EXPECT_EQ(unknown->release(), 1u);
    EXPECT_EQ(unknown->release(), 0u);
  }
}

TEST_F(FactoryTest, AllInterfacesOfAnInstanceShareOneCount) {
  auto plug = create();
  ASSERT_TRUE(plug);
  // The wrapper holds three references: component, processor and controller.
  IComponent* component = plug->component();
  EXPECT_EQ(component->addRef(), 4u);
  // The reference added through the component is released through the controller. With a count of
  // its own the controller could not answer 4 - 1 = 3. The pair also leaves the wrapper with as
  // many references as it had.
  EXPECT_EQ(plug->controller()->release(), 3u);
  TUID cid{};
  // This answer tells a host that there is no separate controller class to create and that it
  // should ask the component itself for IEditController.
  EXPECT_EQ(component->getControllerClassId(cid), kNotImplemented);
}

TEST_F(FactoryTest, UnknownClassOrInterfaceGivesNoObject) {
  // Differs from kClassId in the last byte alone, '8' for '7', so a comparison that stops short of
  // 16 bytes would wrongly find the class.
  const std::uint8_t otherClass[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                       'M',  'q',  'r',  'v',  'T',  'V',  'K',  '8'};
  // A non-null marker that is never dereferenced. It shows that a failing createInstance writes
  // null itself instead of leaving the caller's pointer as it was.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      mFactory->createInstance(reinterpret_cast<const char*>(otherClass), IComponent::iid, &obj),
      kNoInterface);
  EXPECT_EQ(obj, nullptr);

  obj = reinterpret_cast<void*>(1);
  // The class is known here and the interface is a real one, but the instance does not offer it,
  // so creation has to fail at the interface query rather than at the class lookup.
  EXPECT_EQ(mFactory->createInstance(reinterpret_cast<const char*>(kClassId), IPlugView::iid, &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);

  const TUID madeUp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(mFactory->createInstance(reinterpret_cast<const char*>(kClassId), madeUp, &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreationRefusesMissingArguments) {
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(mFactory->createInstance(nullptr, IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_NE(mFactory->createInstance(reinterpret_cast<const char*>(kClassId), nullptr, &obj),
            kResultOk);
  EXPECT_EQ(obj, nullptr);
  EXPECT_NE(
      mFactory->createInstance(reinterpret_cast<const char*>(kClassId), IComponent::iid, nullptr),
      kResultOk);
}

TEST_F(FactoryTest, TwoThreadsCreatingAtOnceEachGetTheirOwnInstance) {
  constexpr int kRounds = 25;
  // Counts the arrivals of both threads over all rounds and is not reset: round 0 waits for 2,
  // round 1 for 4, round 24 for 50. Neither thread can therefore start a creation before the other
  // has reached the same round.
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  // Each worker publishes its live instance in its own slot and reads the other's. The pointers
  // are compared but not followed across threads, since the other instance may be released at any
  // moment.
  std::atomic<IComponent*> seen[2] = {{nullptr}, {nullptr}};
  std::atomic<int> sameObject{0};

  auto worker = [&](int self) {
    for (int round = 0; round < kRounds; ++round) {
      // Both threads enter createInstance together in every round.
      ready.fetch_add(1);
      while (ready.load() < 2 * (round + 1)) std::this_thread::yield();
      void* obj = nullptr;
      if (mFactory->createInstance(reinterpret_cast<const char*>(kClassId), IComponent::iid,
                                   &obj) != kResultOk ||
          obj == nullptr) {
        failures.fetch_add(1);
        // The worker goes on to the next round instead of returning. A thread that left the loop
        // would stop adding to the ready counter, and the other one would wait for it for ever.
        continue;
      }
      auto* component = static_cast<IComponent*>(obj);
      seen[self].store(component);
      // Each round has a host of its own, so the count checked at the end of the round covers this
      // one instance and not the other thread's.
      HostApplication host;
      if (component->initialize(&host) != kResultOk) failures.fetch_add(1);
      auto controller = queryInterface<IEditController>(component);
      if (!controller || controller->getParameterCount() != 6) failures.fetch_add(1);
      MemoryStream stream;
      if (component->getState(&stream) != kResultOk || stream.bytes().size() != kStateSize)
        failures.fetch_add(1);
      if (seen[1 - self].load() == component) sameObject.fetch_add(1);
      // The smart pointer holds a reference to the same object, so it must be dropped before the
      // release below can answer 0.
      controller = nullptr;
      component->terminate();
      // The slot is cleared before the release, not after it. Once the memory is freed, the other
      // thread's next instance may get the same address, and a stale entry would then count as a
      // shared object.
      seen[self].store(nullptr);
      if (component->release() != 0) failures.fetch_add(1);
      if (host.refCount() != 0) failures.fetch_add(1);
    }
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  // Both joins come before the counters are read, and before the locals that the workers use by
  // reference go out of scope.
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sameObject.load(), 0);
}

}  // namespace
}  // namespace shelltest
