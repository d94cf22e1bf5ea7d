#include "pluginfactory.h"

#include <cstddef>
#include <cstring>

namespace Steinberg
{

IPluginFactory* gPluginFactory = nullptr;

namespace
{

constexpr char16 kReplacementCharacter = 0xFFFD;

// A record filled to the last byte of a field has no terminator; hosts read these
// texts as C strings, so the stored copy always ends in one.
template <std::size_t N>
void terminateText(char8 (&text)[N])
{
  text[N - 1] = 0;
}

// Decodes the UTF-8 text of one record field (at most srcSize bytes, up to its NUL)
// into a UTF-16 field of dstSize units. Malformed sequences become U+FFFD; a character
// that no longer fits whole is dropped with everything after it; the result is always
// terminated.
void utf8ToUtf16(const char8* src, std::size_t srcSize, char16* dst, std::size_t dstSize)
{
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < srcSize && src[in] != 0)
  {
    const auto lead = static_cast<unsigned char>(src[in]);
    std::size_t length = 1;
    uint32 minimum = 0;
    uint32 codePoint = lead;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
      length = 2;
      minimum = 0x80;
      codePoint = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
      length = 3;
      minimum = 0x800;
      codePoint = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
      length = 4;
      minimum = 0x10000;
      codePoint = lead & 0x07;
    }
    else if (lead >= 0x80)
    {
      codePoint = kReplacementCharacter;
    }

    std::size_t used = 1;
    while (used < length)
    {
      if (in + used >= srcSize || (static_cast<unsigned char>(src[in + used]) & 0xC0) != 0x80)
        break;
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(src[in + used]) & 0x3F);
      ++used;
    }
    // Truncated, overlong, surrogate or beyond U+10FFFF.
    if (used < length || codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      codePoint = kReplacementCharacter;
    in += used;

    const std::size_t units = codePoint >= 0x10000 ? 2 : 1;
    if (out + units >= dstSize)
      break;
    if (units == 2)
    {
      codePoint -= 0x10000;
      dst[out++] = static_cast<char16>(0xD800 + (codePoint >> 10));
      dst[out++] = static_cast<char16>(0xDC00 + (codePoint & 0x3FF));
    }
    else
    {
      dst[out++] = static_cast<char16>(codePoint);
    }
  }
  std::memset(dst + out, 0, (dstSize - out) * sizeof(char16));
}

template <std::size_t N, std::size_t M>
void convertText(const char8 (&src)[N], char16 (&dst)[M])
{
  utf8ToUtf16(src, N, dst, M);
}

template <std::size_t N>
void copyText(const char8 (&src)[N], char8 (&dst)[N])
{
  std::memcpy(dst, src, N);
}

PClassInfoW unicodeCopy(const PClassInfo2& info)
{
  PClassInfoW w;
  std::memcpy(w.cid, info.cid, sizeof(TUID));
  w.cardinality = info.cardinality;
  copyText(info.category, w.category);
  convertText(info.name, w.name);
  w.classFlags = info.classFlags;
  copyText(info.subCategories, w.subCategories);
  convertText(info.vendor, w.vendor);
  convertText(info.version, w.version);
  convertText(info.sdkVersion, w.sdkVersion);
  return w;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mFactoryInfo(info)
{
  terminateText(mFactoryInfo.vendor);
  terminateText(mFactoryInfo.url);
  terminateText(mFactoryInfo.email);
}

CPluginFactory::~CPluginFactory()
{
  if (gPluginFactory == static_cast<IPluginFactory*>(this))
    gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
  if (!info || !createFunc)
    return false;
  ClassEntry entry{*info, PClassInfoW(), createFunc, context};
  terminateText(entry.info.category);
  terminateText(entry.info.name);
  terminateText(entry.info.subCategories);
  terminateText(entry.info.vendor);
  terminateText(entry.info.version);
  terminateText(entry.info.sdkVersion);
  entry.infoW = unicodeCopy(entry.info);
  try
  {
    mClasses.push_back(entry);
  }
  catch (...)
  {
    // Only std::bad_alloc can come from here; no exception may reach the host.
    return false;
  }
  return true;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID interfaceId, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!interfaceId)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(interfaceId, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(interfaceId, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(interfaceId, IPluginFactory3::iid))
  {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API CPluginFactory::release()
{
  // acq_rel: every use of the factory by other holders happens before its deletion.
  const uint32 remaining = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0)
    delete this;
  return remaining;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  *info = mFactoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
  return static_cast<int32>(mClasses.size());
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= mClasses.size())
    return nullptr;
  return &mClasses[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const ClassEntry* entry = entryAt(index);
  if (!entry || !info)
    return kInvalidArgument;
  std::memcpy(info->cid, entry->info.cid, sizeof(TUID));
  info->cardinality = entry->info.cardinality;
  copyText(entry->info.category, info->category);
  copyText(entry->info.name, info->name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const ClassEntry* entry = entryAt(index);
  if (!entry || !info)
    return kInvalidArgument;
  *info = entry->info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const ClassEntry* entry = entryAt(index);
  if (!entry || !info)
    return kInvalidArgument;
  *info = entry->infoW;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString interfaceId, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !interfaceId)
    return kInvalidArgument;

  const ClassEntry* match = nullptr;
  for (const ClassEntry& entry : mClasses)
  {
    if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) == 0)
    {
      match = &entry;
      break;
    }
  }
  if (!match)
    return kNoInterface;

  // Nothing may leave through the host's call: a creation that throws counts as a null.
  FUnknown* instance = nullptr;
  try
  {
    instance = match->create(match->context);
  }
  catch (...)
  {
    instance = nullptr;
  }
  if (!instance)
    return kNoInterface;

  // The query adds the caller's reference; the release drops the creation reference,
  // and destroys the object when the query failed.
  const tresult result = instance->queryInterface(interfaceId, obj);
  instance->release();
  if (result != kResultOk || !*obj)
  {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/)
{
  return kResultOk;
}

} // namespace Steinberg
