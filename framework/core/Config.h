#pragma once
// The configuration record a plug-in hands its framework base, and the per-instance
// creation record.

namespace iplug
{

enum EPlugType
{
  kPlugTypeEffect = 0,
  kPlugTypeInstrument = 1,
  kPlugTypeMidiEffect = 2
};

struct Config
{
  int nParams;
  int nPresets;
  const char* channelIOStr;   // blank-separated "in-out" pairs, e.g. "1-1 2-2"
  const char* pluginName;
  const char* productName;
  const char* mfrName;
  int vendorVersion;          // major << 16 | minor << 8 | revision
  int uniqueID;               // four-character code, first character in the top byte
  int mfrID;
  int latency;                // samples
  bool plugDoesMidiIn;
  bool plugDoesMidiOut;
  bool plugDoesMPE;
  bool plugDoesChunks;
  int plugType;               // EPlugType
  bool plugHasUI;
  int plugWidth;
  int plugHeight;
  int plugMinWidth;
  int plugMaxWidth;
  int plugMinHeight;
  int plugMaxHeight;
  bool plugHostResize;
  const char* bundleID;
};

// The VST3 format passes nothing per instance.
struct InstanceInfo
{
};

} // namespace iplug
