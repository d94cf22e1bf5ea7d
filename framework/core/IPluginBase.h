#pragma once
// The format-independent plug-in: its identity from the configuration record,
// its parameters and the parameter part of its state.
#include <string>

#include "Config.h"
#include "graphics/IGEditorDelegate.h"

namespace iplug
{

class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  IPluginBase(int nParams, const Config& config);

  // thread of the host's state call. The defaults store the parameters only.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

  // Appends every parameter's plain value as a float64, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads the values back from startPos, then reports every parameter through
  // OnParamChange; returns the next position, or -1 when the data ran short.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  bool IsInstrument() const { return mPlugType == kPlugTypeInstrument; }
  bool DoesStateChunks() const { return mStateChunks; }
  bool HasUI() const { return mHasUI; }
  int GetEditorDefaultWidth() const { return mEditorWidth; }
  int GetEditorDefaultHeight() const { return mEditorHeight; }
  int GetMinWidth() const override { return mMinWidth; }
  int GetMaxWidth() const override { return mMaxWidth; }
  int GetMinHeight() const override { return mMinHeight; }
  int GetMaxHeight() const override { return mMaxHeight; }
  bool GetHostResizeEnabled() const { return mHostResize; }
  int NPresets() const { return mNPresets; }

  // The host's name, lower-cased, as identified once at initialisation.
  const std::string& GetHostName() const { return mHostName; }
  void SetHostName(const char* name);
  // Only this host's stream may report an error on a read that still delivered data.
  bool HostIsWaveLab() const { return mHostName == "wavelab"; }

private:
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  std::string mHostName;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  int mPlugType;
  int mNPresets;
  bool mStateChunks;
  bool mHasUI;
  int mEditorWidth;
  int mEditorHeight;
  int mMinWidth;
  int mMaxWidth;
  int mMinHeight;
  int mMaxHeight;
  bool mHostResize;
};

} // namespace iplug
