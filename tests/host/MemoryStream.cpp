/*
 * Serves reads, writes and seeks from one byte vector and one shared position, and bends the
 * answers according to the switches set beforehand. Read, write, seek and tell are counted before
 * their arguments are checked, so refused calls show up in the counters too. The position may lie
 * beyond the end: a read there finds nothing, and a write fills the gap with zeros.
 */
#include "MemoryStream.h"

#include <algorithm>

using namespace Steinberg;

namespace vst3host {

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  ++mReads;
  if (numBytesRead != nullptr) *numBytesRead = 0;
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;

  // Only the starting position is tested: with a window from 4, an 8-byte read at 0 succeeds
  // although it crosses into the window.
  const bool faulty = mReadFault != ReadFault::None && mPos >= mFaultFrom && mPos < mFaultTo;
  if (faulty && mReadFault == ReadFault::NoBytes) return kResultFalse;

  const std::int64_t size = static_cast<std::int64_t>(mBytes.size());
  // A position beyond the end would make the difference negative.
  std::int64_t available = std::max<std::int64_t>(0, size - mPos);
  if (mReadLimit > 0) available = std::min<std::int64_t>(available, mReadLimit);
  const int32 count = static_cast<int32>(std::min<std::int64_t>(numBytes, available));
  if (count > 0) std::copy_n(mBytes.data() + mPos, count, static_cast<std::uint8_t*>(buffer));
  mPos += count;
  if (numBytesRead != nullptr) *numBytesRead = count;

  // Only WithBytes gets here: the bytes are copied and the position has moved, yet the call
  // reports failure.
  if (faulty) return kResultFalse;
  if (count == 0 && numBytes > 0) return mReadPastEnd;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  // The number is taken before any check, so a call with bad arguments uses one up as well.
  const int call = mWrites++;
  if (numBytesWritten != nullptr) *numBytesWritten = 0;
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
  if (mFailWrite) return kResultFalse;
  if (std::find(mRefusedWrites.begin(), mRefusedWrites.end(), call) != mRefusedWrites.end())
    return kResultFalse;
  // With a capacity of 10 and the position at 8, a write of 5 stores 2; at 10 or beyond it stores
  // 0.
  numBytes = static_cast<int32>(
      std::clamp<std::int64_t>(mWriteCapacity - mPos, 0, static_cast<std::int64_t>(numBytes)));
  const std::size_t end = static_cast<std::size_t>(mPos) + static_cast<std::size_t>(numBytes);
  if (end > mBytes.size()) mBytes.resize(end, 0);
  std::copy_n(static_cast<const std::uint8_t*>(buffer), numBytes, mBytes.data() + mPos);
  mPos += numBytes;
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  ++mSeeks;
  std::int64_t target = 0;
  switch (mode) {
    case IBStream::kIBSeekSet:
      target = pos;
      break;
    case IBStream::kIBSeekCur:
      target = mPos + pos;
      break;
    case IBStream::kIBSeekEnd:
      target = static_cast<std::int64_t>(mBytes.size()) + pos;
      break;
    default:
      if (result != nullptr) *result = mPos;
      return kInvalidArgument;
  }
  mSeekTargets.push_back(target);
  if (mFailSeek) {
    if (result != nullptr) *result = mPos;
    return kResultFalse;
  }
  if (target < 0) {
    if (mNegativeSeek == NegativeSeek::Invalid) {
      if (result != nullptr) *result = mPos;
      return kInvalidArgument;
    }
    target = 0;
  }
  mPos = target;
  if (result != nullptr) *result = mPos;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  ++mTells;
  if (pos == nullptr) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize(int64& size) {
  size = static_cast<int64>(mBytes.size());
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize(int64 size) {
  if (size < 0) return kInvalidArgument;
  // The position is left alone, so after shrinking it can lie beyond the new end.
  mBytes.resize(static_cast<std::size_t>(size), 0);
  return kResultOk;
}

}  // namespace vst3host
