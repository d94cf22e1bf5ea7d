#pragma once
// IBStream over a byte vector, with switches that make it behave like the streams of the
// hosts met in practice: failing reads, reads that report an error but deliver their bytes,
// failing seeks, two answers to a seek before the start, two answers to a read at the end.

#include <cstdint>
#include <limits>
#include <vector>

#include "HostObject.h"
#include "pluginterfaces/base/ibstream.h"

namespace vst3host {

class MemoryStream : public HostObject<Steinberg::IBStream, Steinberg::ISizeableStream> {
 public:
  enum class ReadFault {
    None,
    NoBytes,    // the read answers kResultFalse and delivers nothing
    WithBytes,  // the read answers kResultFalse yet delivers its bytes and moves on
  };
  enum class NegativeSeek {
    Invalid,  // kInvalidArgument, position unchanged (the SDK's MemoryStream)
    Clamp,    // position 0, kResultOk (a file stream that stops at the start)
  };

  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

  // Reads that start at a position in [from, to) get the fault.
  void setReadFault(ReadFault fault, std::int64_t from = 0,
                    std::int64_t to = std::numeric_limits<std::int64_t>::max()) {
    mReadFault = fault;
    mFaultFrom = from;
    mFaultTo = to;
  }
  void setFailSeek(bool fail) { mFailSeek = fail; }
  void setFailWrite(bool fail) { mFailWrite = fail; }
  // Refuses the write calls with these numbers (0 is the first): kResultFalse, nothing
  // stored, as a full disk or a closed archive does.
  void refuseWriteCalls(std::vector<int> calls) { mRefusedWrites = std::move(calls); }
  // Stores at most this many bytes in all: a write beyond takes what fits, reports that
  // count and kResultOk (a short write).
  void setWriteCapacity(std::int64_t bytes) { mWriteCapacity = bytes; }
  void setNegativeSeek(NegativeSeek mode) { mNegativeSeek = mode; }
  // Each read delivers at most this many bytes (0: no limit), as pipes and some hosts'
  // archive streams do.
  void setReadLimit(Steinberg::int32 bytes) { mReadLimit = bytes; }
  // The answer of a read that starts at or after the end and so delivers 0 bytes.
  void setReadPastEndResult(Steinberg::tresult result) { mReadPastEnd = result; }

  const std::vector<std::uint8_t>& bytes() const { return mBytes; }
  std::int64_t position() const { return mPos; }
  void rewind() { mPos = 0; }

  int readCalls() const { return mReads; }
  int writeCalls() const { return mWrites; }
  int seekCalls() const { return mSeeks; }
  int tellCalls() const { return mTells; }
  // Every seek target asked for, in order (before clamping or refusal).
  const std::vector<std::int64_t>& seekTargets() const { return mSeekTargets; }

  // IBStream
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                     Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                     Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

  // ISizeableStream
  Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
  Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;

 private:
  std::vector<std::uint8_t> mBytes;
  std::int64_t mPos = 0;

  ReadFault mReadFault = ReadFault::None;
  std::int64_t mFaultFrom = 0;
  std::int64_t mFaultTo = 0;
  bool mFailSeek = false;
  bool mFailWrite = false;
  std::vector<int> mRefusedWrites;
  std::int64_t mWriteCapacity = std::numeric_limits<std::int64_t>::max();
  NegativeSeek mNegativeSeek = NegativeSeek::Invalid;
  Steinberg::tresult mReadPastEnd = Steinberg::kResultOk;
  Steinberg::int32 mReadLimit = 0;

  int mReads = 0;
  int mWrites = 0;
  int mSeeks = 0;
  int mTells = 0;
  std::vector<std::int64_t> mSeekTargets;
};

}  // namespace vst3host
