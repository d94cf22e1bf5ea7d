#pragma once
// IParameterChanges / IParamValueQueue with fixed capacity: nothing here allocates, so a
// plug-in that adds output changes on the audio thread does not trip the allocation trap.

#include <array>

#include "HostObject.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace vst3host {

class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue> {
 public:
  static constexpr int kMaxPoints = 64;

  void reset(Steinberg::Vst::ParamID id) {
    mId = id;
    mCount = 0;
  }
  // Host side: keeps the points ordered by offset; a point at an offset already present
  // replaces that point's value. False when the queue is full.
  bool add(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset,
                                         Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

 private:
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };
  Steinberg::Vst::ParamID mId = 0;
  Steinberg::int32 mCount = 0;
  std::array<Point, kMaxPoints> mPoints{};
};

class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges> {
 public:
  static constexpr int kMaxQueues = 32;

  // Host side: the queue of id, added when missing (null when full).
  ParamValueQueue* queue(Steinberg::Vst::ParamID id);
  // Host side: one point for id.
  bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset,
           Steinberg::Vst::ParamValue value);
  // Adds a queue without points (a host may send one).
  void addEmpty(Steinberg::Vst::ParamID id) { queue(id); }
  void clear() { mCount = 0; }

  // The last value of id's queue, if there is a queue with points.
  bool lastValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value) const;

  Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

 private:
  Steinberg::int32 mCount = 0;
  std::array<ParamValueQueue, kMaxQueues> mQueues;
};

}  // namespace vst3host
