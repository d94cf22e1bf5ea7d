/*
 * Stores parameter changes in fixed arrays: one queue per id in order of first use, and in each
 * queue points sorted by offset. Host code and plug-in code end in the same two places, queue for
 * finding or opening a queue and addPoint for inserting. Only the first mCount entries of either
 * array are valid.
 */
#include "ParameterChanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vst3host {

bool ParamValueQueue::add(int32 sampleOffset, ParamValue value) {
  int32 index = 0;
  return addPoint(sampleOffset, value, index) == kResultOk;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= mCount) return kResultFalse;
  sampleOffset = mPoints[index].offset;
  value = mPoints[index].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  int32 at = 0;
  while (at < mCount && mPoints[at].offset < sampleOffset) ++at;
  // Tested before the capacity, so a full queue still accepts a new value for an offset it holds.
  if (at < mCount && mPoints[at].offset == sampleOffset) {
    mPoints[at].value = value;
    index = at;
    return kResultOk;
  }
  if (mCount == kMaxPoints) return kResultFalse;
  // Moves the tail from the back so that nothing is overwritten: inserting 10 into 0, 20 shifts 20
  // to index 2, then fills index 1.
  for (int32 i = mCount; i > at; --i) mPoints[i] = mPoints[i - 1];
  mPoints[at] = Point{sampleOffset, value};
  ++mCount;
  index = at;
  return kResultOk;
}

ParamValueQueue* ParameterChanges::queue(ParamID id) {
  for (int32 i = 0; i < mCount; ++i)
    if (mQueues[i].getParameterId() == id) return &mQueues[i];
  if (mCount == kMaxQueues) return nullptr;
  // clear only sets the count to 0, so a reused slot still holds its former id and points.
  mQueues[mCount].reset(id);
  return &mQueues[mCount++];
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
  ParamValueQueue* q = queue(id);
  return q != nullptr && q->add(sampleOffset, value);
}

bool ParameterChanges::lastValue(ParamID id, ParamValue& value) const {
  for (int32 i = 0; i < mCount; ++i) {
    // The interface's getters are not const; the calls here only read.
    auto& q = const_cast<ParamValueQueue&>(mQueues[i]);
    if (q.getParameterId() != id || q.getPointCount() == 0) continue;
    int32 offset = 0;
    return q.getPoint(q.getPointCount() - 1, offset, value) == kResultOk;
  }
  return false;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= mCount) return nullptr;
  return &mQueues[index];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (int32 i = 0; i < mCount; ++i) {
    if (mQueues[i].getParameterId() == id) {
      index = i;
      return &mQueues[i];
    }
  }
  ParamValueQueue* q = queue(id);
  if (q == nullptr) return nullptr;
  // The search above found nothing, so queue has just appended this one.
  index = mCount - 1;
  return q;
}

}  // namespace vst3host
