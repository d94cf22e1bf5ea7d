/*
 * Exercises CPluginFactory as a host would: reading its records, creating objects by class
 * identifier and querying its interfaces. Records built by makeId and makeClass are registered
 * with a creation function, and the tests then compare the answers with what went in. TestEffect
 * counts constructions and destructions, which shows whether a failed request built or leaked an
 * object. The last tests cover the factory's own lifetime and the global pointer gPluginFactory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "TestEffect.h"
#include "pluginfactory.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;
using sdktest::TestEffect;

namespace
{

const PFactoryInfo kFactoryInfo("Vendor Name", "https://vendor.invalid", "mail@vendor.invalid", PFactoryInfo::kUnicode);

struct ClassId
{
  TUID bytes;
};

// Builds a repeatable 16-byte identifier from a seed. Seed 1 gives the bytes 1, 18, 35 and so on
// up to 1 + 15 * 17 = 256, which wraps to 0. Two different seeds differ in all 16 bytes, since
// both add the same steps.
ClassId makeId(unsigned char seed)
{
  ClassId id{};
  for (int i = 0; i < 16; ++i)
    id.bytes[i] = static_cast<char>(seed + i * 17);
  return id;
}

// The defaults give a complete audio effect record, so a test names only the texts it checks. A
// null vendor stands for a class without a vendor text of its own.
PClassInfo2 makeClass(const ClassId& id, const char* name = "Effect", const char* vendor = nullptr)
{
  return PClassInfo2(id.bytes, PClassInfo::kManyInstances, "Audio Module Class", name, 2, "Fx|Dynamics", vendor,
                     "1.0.0", "VST 3.7.6");
}

// Copies up to the terminator, so that UTF-16 fields compare by content and not by address.
std::u16string text16(const char16* text)
{
  return std::u16string(text);
}

// A factory whose destruction the test can observe.
class TrackedFactory : public CPluginFactory
{
public:
  explicit TrackedFactory(bool& destroyed) : CPluginFactory(kFactoryInfo), mDestroyed(destroyed) {}
  ~TrackedFactory() override { mDestroyed = true; }

private:
  // Refers to a flag in the test, which must outlive the factory because the destructor writes to
  // it.
  bool& mDestroyed;
};

// Owns one reference of a factory for the length of a test.
struct FactoryFixture : ::testing::Test
{
  void SetUp() override { TestEffect::resetCounts(); }
  void TearDown() override { factory->release(); }
  // The test framework builds a new fixture object for each test, so no registered class carries
  // over to the next one.
  CPluginFactory* factory = new CPluginFactory(kFactoryInfo);
};

using FactoryTest = FactoryFixture;

TEST_F(FactoryTest, FactoryInfoIsACopyOfTheRecord)
{
  PFactoryInfo source("Vendor Name", "https://vendor.invalid", "mail@vendor.invalid", PFactoryInfo::kUnicode);
  auto* own = new CPluginFactory(source);
  // Changing the source after construction shows whether the factory kept its own copy or still
  // reads from the caller's record.
  std::strcpy(source.vendor, "Changed");
  source.flags = 0;

  PFactoryInfo info;
  ASSERT_EQ(own->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Vendor Name");
  EXPECT_STREQ(info.url, "https://vendor.invalid");
  EXPECT_STREQ(info.email, "mail@vendor.invalid");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(own->getFactoryInfo(nullptr), kInvalidArgument);
  own->release();
}

TEST_F(FactoryTest, ClassQueriesAnswerTheRegisteredRecords)
{
  const ClassId first = makeId(1);
  const ClassId second = makeId(2);
  const PClassInfo2 firstClass = makeClass(first, "First");
  const PClassInfo2 secondClass = makeClass(second, "Second", "Other Vendor");
  ASSERT_TRUE(factory->registerClass(&firstClass, TestEffect::create));
  ASSERT_TRUE(factory->registerClass(&secondClass, TestEffect::create));
  ASSERT_EQ(factory->countClasses(), 2);

  PClassInfo info;
  ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, second.bytes, sizeof(TUID)), 0);
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Second");

  PClassInfo2 info2;
  ASSERT_EQ(factory->getClassInfo2(1, &info2), kResultOk);
  // Compares the whole record byte for byte, including what lies behind the terminators of the
  // text fields.
  EXPECT_EQ(std::memcmp(&info2, &secondClass, sizeof(PClassInfo2)), 0);

  PClassInfoW infoW;
  ASSERT_EQ(factory->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(std::memcmp(infoW.cid, first.bytes, sizeof(TUID)), 0);
  EXPECT_EQ(infoW.cardinality, PClassInfo::kManyInstances);
  EXPECT_STREQ(infoW.category, "Audio Module Class");
  EXPECT_EQ(text16(infoW.name), u"First");
  EXPECT_EQ(infoW.classFlags, 2u);
  EXPECT_STREQ(infoW.subCategories, "Fx|Dynamics");
  // The class was registered without a vendor, and the answer is an empty text and not the
  // factory's "Vendor Name".
  EXPECT_EQ(text16(infoW.vendor), u"");
  EXPECT_EQ(text16(infoW.version), u"1.0.0");
  EXPECT_EQ(text16(infoW.sdkVersion), u"VST 3.7.6");

  ASSERT_EQ(factory->getClassInfoUnicode(1, &infoW), kResultOk);
  EXPECT_EQ(text16(infoW.vendor), u"Other Vendor");
}

TEST_F(FactoryTest, IndicesOutOfRangeAndNullRecordsAreInvalidArguments)
{
  const PClassInfo2 record = makeClass(makeId(1));
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  // With one class registered, 1 is the first index past the end; the extreme values would expose
  // a check that overflows or tests only one side.
  for (const int32 index : {1, -1, INT_MAX, INT_MIN})
  {
    SCOPED_TRACE(index);
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
  }
  EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
  EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, RegisterClassCopiesTheRecordAndRefusesNulls)
{
  PClassInfo2 record = makeClass(makeId(1), "Kept");
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));
  std::strcpy(record.name, "Overwritten");
  // The first byte was 1 from makeId(1), so a factory that kept only the pointer would now answer
  // 0.
  record.cid[0] = 0;

  PClassInfo2 info2;
  ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
  EXPECT_STREQ(info2.name, "Kept");
  EXPECT_EQ(info2.cid[0], makeId(1).bytes[0]);

  EXPECT_FALSE(factory->registerClass(nullptr, TestEffect::create));
  EXPECT_FALSE(factory->registerClass(&record, nullptr));
  // The two refused registrations leave the count as it was.
  EXPECT_EQ(factory->countClasses(), 1);
}

// The 8-bit texts are UTF-8; the Unicode query carries them as UTF-16.
struct Utf16Case
{
  const char* utf8;
  std::u16string utf16;
};

TEST_F(FactoryTest, UnicodeTextsAreDecodedFromUtf8)
{
  // Characters above U+FFFF become a surrogate pair: F0 9F 8E B8 is U+1F3B8 and turns into D83C
  // DFB8. A malformed sequence becomes one U+FFFD as a whole, so the three bytes E0 80 AF give one
  // replacement and not three. In "a\xFF" "b" decoding goes on after the bad byte.
  const Utf16Case cases[] = {
    {"Gr\xC3\xBC\xC3\x9F", u"Gr\u00FC\u00DF"},
    {"\xE2\x82\xAC" "5", u"\u20AC5"},
    {"\xF0\x9F\x8E\xB8", u"\U0001F3B8"},
    {"a\xFF" "b", u"a\uFFFDb"},           // byte that never starts a character
    {"a\xC3", u"a\uFFFD"},                // sequence cut short by the end
    {"\xE0\x80\xAF", u"\uFFFD"},          // overlong encoding of '/'
    {"\xED\xA0\x80", u"\uFFFD"},          // UTF-16 surrogate written as UTF-8
  };
  for (const Utf16Case& c : cases)
  {
    SCOPED_TRACE(c.utf8);
    // A new factory per case keeps the record under test at index 0.
    auto* own = new CPluginFactory(kFactoryInfo);
    const PClassInfo2 record = makeClass(makeId(1), c.utf8);
    ASSERT_TRUE(own->registerClass(&record, TestEffect::create));
    PClassInfoW infoW;
    ASSERT_EQ(own->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_EQ(text16(infoW.name), c.utf16);
    own->release();
  }
}

TEST_F(FactoryTest, TextsThatFillTheirFieldAreTerminated)
{
  PClassInfo2 record = makeClass(makeId(1));
  // Fills the name to its last byte and leaves no room for a terminator, which the factory has to
  // supply at the cost of the last character.
  std::memset(record.name, 'n', sizeof(record.name));
  // A four-byte character in the last four bytes loses its last byte to the terminator.
  std::memset(record.version, 'v', sizeof(record.version));
  std::memcpy(record.version + 60, "\xF0\x9F\x8E\xB8", 4);
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  PClassInfo2 info2;
  ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::string(info2.name), std::string(sizeof(info2.name) - 1, 'n'));

  PClassInfoW infoW;
  ASSERT_EQ(factory->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(text16(infoW.name), std::u16string(sizeof(infoW.name) / sizeof(char16) - 1, u'n'));
  // Bytes 0 to 59 are 'v', bytes 60 to 62 keep F0 9F 8E and byte 63 is the terminator. The cut
  // sequence decodes to a single U+FFFD after the 60 letters.
  EXPECT_EQ(text16(infoW.version), std::u16string(60, u'v') + u"\uFFFD");
}

TEST_F(FactoryTest, UnknownClassConstructsNothing)
{
  const PClassInfo2 record = makeClass(makeId(1));
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  // Starts as a non-null pointer, so that the null check below proves createInstance cleared the
  // slot. Other tests here use the same trick.
  void* obj = &obj;
  EXPECT_EQ(factory->createInstance(makeId(9).bytes, Vst::IComponent::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(TestEffect::sConstructed, 0);
}

TEST_F(FactoryTest, MissingInterfaceDestroysTheNewObjectBeforeReturning)
{
  const ClassId id = makeId(1);
  const PClassInfo2 record = makeClass(id);
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  void* obj = &obj;
  // The effect does not offer IPluginFactory, so the object is built first and only then fails the
  // query. The counts of 1 and 1 show that it was destroyed again and not leaked.
  EXPECT_EQ(factory->createInstance(id.bytes, IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(TestEffect::sConstructed, 1);
  EXPECT_EQ(TestEffect::sDestroyed, 1);
}

TEST_F(FactoryTest, CreatedInterfaceCarriesExactlyOneReference)
{
  const ClassId id = makeId(1);
  const PClassInfo2 record = makeClass(id);
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  for (const FUID* iid : {&Vst::IAudioProcessor::iid, &Vst::IComponent::iid, &Vst::IEditController::iid})
  {
    FUnknown* obj = nullptr;
    ASSERT_EQ(factory->createInstance(id.bytes, *iid, reinterpret_cast<void**>(&obj)), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(TestEffect::live(), 1);
    // An answer of 2 means the caller held exactly one reference before. The two releases then go
    // back through 1 to 0, which destroys the object.
    EXPECT_EQ(obj->addRef(), 2u);
    EXPECT_EQ(obj->release(), 1u);
    EXPECT_EQ(obj->release(), 0u);
    EXPECT_EQ(TestEffect::live(), 0);
  }
}

// Counts creation calls. The creation functions below reach it through the context pointer given
// to registerClass.
struct CreationLog
{
  int calls = 0;
};

FUnknown* createNull(void* context)
{
  ++static_cast<CreationLog*>(context)->calls;
  return nullptr;
}

FUnknown* createThrowing(void* context)
{
  ++static_cast<CreationLog*>(context)->calls;
  throw std::runtime_error("construction failed");
}

// Ignores no call and still yields a real object, so a test can tell which of several
// registrations did the creating.
FUnknown* createCounted(void* context)
{
  ++static_cast<CreationLog*>(context)->calls;
  return TestEffect::create(nullptr);
}

TEST_F(FactoryTest, FailedCreationGivesANullSlot)
{
  // A creation function that returns null and one that throws must look the same to the host: no
  // exception leaves createInstance, the slot is null and the function was called once, without a
  // retry.
  for (const CPluginFactory::CreateFunction create : {createNull, createThrowing})
  {
    auto* own = new CPluginFactory(kFactoryInfo);
    const ClassId id = makeId(1);
    const PClassInfo2 record = makeClass(id);
    CreationLog log;
    ASSERT_TRUE(own->registerClass(&record, create, &log));

    void* obj = &obj;
    EXPECT_EQ(own->createInstance(id.bytes, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(log.calls, 1);
    own->release();
  }
}

TEST_F(FactoryTest, FirstMatchingClassCreatesWithItsContext)
{
  const ClassId id = makeId(1);
  const PClassInfo2 record = makeClass(id);
  CreationLog first;
  CreationLog second;
  ASSERT_TRUE(factory->registerClass(&record, createCounted, &first));
  // A second registration under the same identifier is accepted, but creation uses the earlier
  // one.
  ASSERT_TRUE(factory->registerClass(&record, createCounted, &second));

  FUnknown* obj = nullptr;
  ASSERT_EQ(factory->createInstance(id.bytes, FUnknown::iid, reinterpret_cast<void**>(&obj)), kResultOk);
  obj->release();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
}

TEST_F(FactoryTest, CreateInstanceRefusesNullArguments)
{
  const ClassId id = makeId(1);
  const PClassInfo2 record = makeClass(id);
  ASSERT_TRUE(factory->registerClass(&record, TestEffect::create));

  // Without a slot there is nothing to clear, so only the error is checked. In the two calls below
  // the slot is valid and must be nulled although another argument is missing.
  EXPECT_EQ(factory->createInstance(id.bytes, Vst::IComponent::iid, nullptr), kInvalidArgument);
  void* obj = &obj;
  EXPECT_EQ(factory->createInstance(nullptr, Vst::IComponent::iid, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // Set again because the call before has just cleared it, which would make the next null check
  // prove nothing.
  obj = &obj;
  EXPECT_EQ(factory->createInstance(id.bytes, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(TestEffect::sConstructed, 0);
}

TEST_F(FactoryTest, QueryInterfaceAnswersTheFactoryInterfaces)
{
  for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid})
  {
    void* obj = nullptr;
    ASSERT_EQ(factory->queryInterface(*iid, &obj), kResultOk);
    // The slot holds a plain address, so it is compared with the factory's IPluginFactory3 part;
    // all four identifiers lead to that one pointer.
    EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
    // The fixture owns one reference and the query added one, so the release answers 1.
    EXPECT_EQ(factory->release(), 1u);
  }
  void* obj = &obj;
  EXPECT_EQ(factory->queryInterface(Vst::IComponent::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
  EXPECT_EQ(factory->setHostContext(nullptr), kResultOk);
}

TEST(FactoryLifetimeTest, LastReleaseDestroysAndClearsTheGlobal)
{
  bool destroyed = false;
  auto* factory = new TrackedFactory(destroyed);
  gPluginFactory = factory;
  // The answer of 2 shows that storing the pointer in the global took no reference of its own.
  EXPECT_EQ(factory->addRef(), 2u);
  EXPECT_EQ(factory->release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(gPluginFactory, factory);
  EXPECT_EQ(factory->release(), 0u);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(gPluginFactory, nullptr);
}

TEST(FactoryLifetimeTest, AnotherFactoryLeavesTheGlobalAlone)
{
  auto* published = new CPluginFactory(kFactoryInfo);
  gPluginFactory = published;
  auto* other = new CPluginFactory(kFactoryInfo);
  // Destroying a factory may clear the global only when it points at that same factory; otherwise
  // the published one would be lost to later callers.
  other->release();
  EXPECT_EQ(gPluginFactory, published);
  published->release();
  EXPECT_EQ(gPluginFactory, nullptr);
}

} // namespace
