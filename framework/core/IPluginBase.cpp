#include "IPluginBase.h"

#include <cctype>
#include <cmath>

#include "graphics/IGraphicsResources.h"

namespace iplug
{
namespace
{
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }
} // namespace

IPluginBase::IPluginBase(int nParams, const Config& config)
  : IGEditorDelegate(nParams)
  , mPluginName(Text(config.pluginName))
  , mProductName(Text(config.productName))
  , mMfrName(Text(config.mfrName))
  , mBundleID(Text(config.bundleID))
  , mVersion(config.vendorVersion)
  , mUniqueID(config.uniqueID)
  , mMfrID(config.mfrID)
  , mPlugType(config.plugType)
  , mNPresets(config.nPresets)
  , mStateChunks(config.plugDoesChunks)
  , mHasUI(config.plugHasUI)
  , mEditorWidth(config.plugWidth)
  , mEditorHeight(config.plugHeight)
  , mMinWidth(config.plugMinWidth)
  , mMaxWidth(config.plugMaxWidth)
  , mMinHeight(config.plugMinHeight)
  , mMaxHeight(config.plugMaxHeight)
  , mHostResize(config.plugHostResize)
{
  // The bundle is known by the record's identifier; the editor's file look-ups compare against it.
  SetModuleBundleID(config.bundleID);
}

void IPluginBase::SetHostName(const char* name)
{
  mHostName = Text(name);
  for (char& c : mHostName)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  bool ok = true;
  for (int i = 0; i < NParams(); ++i)
  {
    const double value = GetParam(i)->Value();
    ok &= chunk.Put(&value) > 0;
  }
  return ok;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i)
  {
    IParam* param = GetParam(i);
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    // A missing value reads as 0.0 and so lands on the minimum. A stored value
    // that is not finite would pass the range limit and reach the processing:
    // that parameter keeps its current value.
    if (std::isfinite(value))
      param->Set(value);
  }
  OnParamReset(kPresetRecall);
  return pos;
}

} // namespace iplug
