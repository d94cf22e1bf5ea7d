// The test host's own doubles: the shell's tests lean on these answers, so they are pinned.

#include <gtest/gtest.h>

#include "HostApplication.h"
#include "MemoryStream.h"
#include "ParameterChanges.h"
#include "RunLoop.h"

#include <unistd.h>

using namespace Steinberg;
using namespace vst3host;

namespace {

// Fills the buffer with 1 to n, so a byte's value is its index plus one: bytes(10) ends in 10, and
// a test can tell from a value where in the stream it came from.
std::vector<std::uint8_t> bytes(int n) {
  std::vector<std::uint8_t> b(n);
  for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

}  // namespace

TEST(MemoryStream, ReadsDeliverWhatIsLeftThenNothing) {
  MemoryStream s(bytes(10));
  std::uint8_t buf[16] = {};
  int32 got = -1;
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 8);
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 2);
  // The second read delivers 9 and 10 into the front of buf, so buf[1] is the stream's last byte;
  // the bytes behind it are still those of the first read.
  EXPECT_EQ(buf[1], 10);
  // The position now equals the size. By default that is no error: the result stays kResultOk and
  // only the count of 0 tells the caller that the stream is at its end.
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 0);
  s.setReadPastEndResult(kResultFalse);
  s.rewind();
  // Ten bytes are left and eight are asked for, but the limit cuts the call to 3.
  s.setReadLimit(3);
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 3);
  // From the end no byte is available, so the configured end result is given instead of the
  // default.
  s.seek(0, IBStream::kIBSeekEnd, nullptr);
  EXPECT_EQ(s.read(buf, 8, &got), kResultFalse);
  EXPECT_EQ(got, 0);
  // Calls that delivered nothing count as well: three before the rewind, two after it.
  EXPECT_EQ(s.readCalls(), 5);
}

TEST(MemoryStream, ReadFaultsApplyOnlyInsideTheirWindow) {
  // One faulty window that starts at from and has no upper end, with the result and byte count
  // expected of a first 4-byte read at position 0.
  struct Case {
    MemoryStream::ReadFault fault;
    std::int64_t from;
    tresult first;
    int32 firstGot;
  };
  // In the last row the window starts at 4 while the read starts at 0, so it succeeds: the
  // position where a read begins decides, and bytes 0 to 3 lie before the window.
  const Case cases[] = {
      {MemoryStream::ReadFault::NoBytes, 0, kResultFalse, 0},
      {MemoryStream::ReadFault::WithBytes, 0, kResultFalse, 4},
      {MemoryStream::ReadFault::NoBytes, 4, kResultOk, 4},
  };
  for (const Case& c : cases) {
    MemoryStream s(bytes(8));
    s.setReadFault(c.fault, c.from);
    std::uint8_t buf[4];
    int32 got = -1;
    EXPECT_EQ(s.read(buf, 4, &got), c.first);
    EXPECT_EQ(got, c.firstGot);
  }
  // A read inside the window that starts later still fails.
  MemoryStream s(bytes(8));
  s.setReadFault(MemoryStream::ReadFault::NoBytes, 4);
  std::uint8_t buf[4];
  int32 got = -1;
  ASSERT_EQ(s.read(buf, 4, &got), kResultOk);
  // The first read moved the position to 4, which is the first position inside the window.
  EXPECT_EQ(s.read(buf, 4, &got), kResultFalse);
  EXPECT_EQ(got, 0);
  // A NoBytes fault leaves the position alone, so the same bytes could be read again once the
  // fault is switched off.
  EXPECT_EQ(s.position(), 4);
}

TEST(MemoryStream, SeekBeforeStartAnswersAsConfigured) {
  MemoryStream invalid(bytes(8));
  invalid.seek(5, IBStream::kIBSeekSet, nullptr);
  int64 at = -7;
  EXPECT_EQ(invalid.seek(-1, IBStream::kIBSeekSet, &at), kInvalidArgument);
  // A refused seek still reports the position, which is unchanged: the -7 is overwritten with 5.
  EXPECT_EQ(at, 5);
  EXPECT_EQ(invalid.position(), 5);

  MemoryStream clamp(bytes(8));
  clamp.setNegativeSeek(MemoryStream::NegativeSeek::Clamp);
  clamp.seek(5, IBStream::kIBSeekSet, nullptr);
  // The target of -1 becomes 0 and the seek counts as a success.
  EXPECT_EQ(clamp.seek(-1, IBStream::kIBSeekSet, &at), kResultOk);
  EXPECT_EQ(at, 0);

  MemoryStream failing(bytes(8));
  failing.setFailSeek(true);
  EXPECT_EQ(failing.seek(2, IBStream::kIBSeekSet, &at), kResultFalse);
  EXPECT_EQ(failing.position(), 0);
  // Targets are logged before the failure is applied, so a test can see where a caller wanted to
  // go even when the seek was refused.
  ASSERT_EQ(failing.seekTargets().size(), 1u);
  EXPECT_EQ(failing.seekTargets()[0], 2);
}

TEST(MemoryStream, WritesGrowTheStreamAndCanBeRefused) {
  MemoryStream s;
  std::uint8_t data[3] = {7, 8, 9};
  int32 put = -1;
  EXPECT_EQ(s.write(data, 3, &put), kResultOk);
  EXPECT_EQ(put, 3);
  // Seeking beyond the end is allowed and does not grow the stream by itself. The write at 5 does:
  // the size goes from 3 to 6, and the skipped bytes 3 and 4 become zeros.
  s.seek(5, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(s.write(data, 1, &put), kResultOk);
  EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{7, 8, 9, 0, 0, 7}));
  s.setFailWrite(true);
  EXPECT_EQ(s.write(data, 3, &put), kResultFalse);
  // The count left at 1 by the previous write must be reset, or a caller would take the refused
  // write for a partial one.
  EXPECT_EQ(put, 0);
  EXPECT_EQ(s.bytes().size(), 6u);
}

TEST(MemoryStream, CountsReferencesWithoutOwningItself) {
  MemoryStream s;
  void* obj = nullptr;
  ASSERT_EQ(s.queryInterface(ISizeableStream::iid, &obj), kResultOk);
  // A stream on the stack starts with no references, so the one handed out by queryInterface makes
  // 1.
  EXPECT_EQ(s.refCount(), 1);
  // The void pointer holds an ISizeableStream pointer and has to be cast back to that type first;
  // FUnknown is reachable through both interfaces of the stream.
  EXPECT_EQ(static_cast<FUnknown*>(static_cast<ISizeableStream*>(obj))->release(), 0u);
  EXPECT_EQ(s.queryInterface(Vst::IHostApplication::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // One release more than references were taken, which the stream has to remember.
  s.release();
  EXPECT_TRUE(s.overReleased());
}

TEST(ParameterChanges, QueuesKeepPointsInOffsetOrder) {
  ParameterChanges changes;
  // The offsets arrive as 20, 0, 10, 10 and must end up as 0, 10, 20, with the second value for 10
  // in place of the first.
  changes.add(3, 20, 0.6);
  changes.add(3, 0, 0.2);
  changes.add(3, 10, 0.4);
  changes.add(3, 10, 0.45);  // same offset: replaces
  changes.add(1, 0, 0.9);
  // Queues keep the order in which their ids first appeared, not the order of the ids: index 0 is
  // id 3 and index 1 is id 1.
  ASSERT_EQ(changes.getParameterCount(), 2);
  Vst::IParamValueQueue* q = changes.getParameterData(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->getParameterId(), 3u);
  ASSERT_EQ(q->getPointCount(), 3);
  int32 offset = -1;
  Vst::ParamValue value = -1;
  ASSERT_EQ(q->getPoint(1, offset, value), kResultOk);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(value, 0.45);
  // With three points, index 3 is the first one out of range.
  EXPECT_EQ(q->getPoint(3, offset, value), kResultFalse);
  EXPECT_EQ(changes.getParameterData(2), nullptr);
  // Last means the highest offset, not the latest call: 0.6 was added first, but at offset 20.
  ASSERT_TRUE(changes.lastValue(3, value));
  EXPECT_EQ(value, 0.6);

  int32 index = -1;
  // Asking for an id that already has a queue must return that queue and its index, not open a
  // third one.
  EXPECT_EQ(changes.addParameterData(1, index), changes.getParameterData(1));
  EXPECT_EQ(index, 1);
}

TEST(HostApplication, ReportsItsNameInUtf16) {
  HostApplication host("WaveLab");
  Vst::String128 name;
  ASSERT_EQ(host.getName(name), kResultOk);
  EXPECT_EQ(toUtf8(name), "WaveLab");
  // Two letters that take two bytes each in UTF-8 must survive the way to UTF-16 and back.
  EXPECT_EQ(toUtf8(reinterpret_cast<const char16*>(toUtf16("Gr\xC3\xBC\xC3\x9F").c_str())),
            "Gr\xC3\xBC\xC3\x9F");
  // Starts as a non-null pointer, so the null check below proves that createInstance itself
  // cleared it.
  void* obj = reinterpret_cast<void*>(1);
  TUID any{};
  EXPECT_NE(host.createInstance(any, any, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

namespace {

// Counts its calls; unregisters itself from the loop after a given number of them.
class CountingHandler : public HostObject<Linux::IEventHandler, Linux::ITimerHandler> {
 public:
  // With the default of -1 the handler stays registered, because ticks counts up from 1 and does
  // not meet that value.
  CountingHandler(RunLoop& loop, int stopAfter = -1) : mLoop(loop), mStopAfter(stopAfter) {}
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
    char byte;
    // Takes one byte per call, so a pipe holding two bytes stays readable and needs a second call.
    if (::read(fd, &byte, 1) == 1) ++events;
  }
  void PLUGIN_API onTimer() override {
    // Unregisters from inside the loop's own callback, so the loop has to cope with its timers
    // changing while it calls them.
    if (++ticks == mStopAfter) mLoop.unregisterTimer(this);
  }
  int events = 0;
  int ticks = 0;

 private:
  RunLoop& mLoop;
  int mStopAfter;
};

}  // namespace

TEST(RunLoop, CallsReadableDescriptorsAndTimersByInterval) {
  RunLoop loop;
  CountingHandler fast(loop), slow(loop), once(loop, 1), reader(loop);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(loop.registerTimer(&fast, 10), kResultTrue);
  ASSERT_EQ(loop.registerTimer(&slow, 50), kResultTrue);
  ASSERT_EQ(loop.registerTimer(&once, 10), kResultTrue);
  ASSERT_EQ(loop.registerEventHandler(&reader, fds[0]), kResultTrue);
  // Refused registrations must leave no trace; the timer and reference counts checked below would
  // show one.
  EXPECT_EQ(loop.registerTimer(&fast, 0), kInvalidArgument);
  EXPECT_EQ(loop.registerEventHandler(&reader, -1), kInvalidArgument);

  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  EXPECT_TRUE(loop.runUntil([&] { return reader.events == 2; }, 1000));
  loop.runFor(210);
  // 210 / 10 gives 21 ticks and 210 / 50 gives 4. The bounds are wide because a busy machine may
  // delay ticks.
  EXPECT_GE(fast.ticks, 10);
  EXPECT_LE(fast.ticks, 23);
  EXPECT_GE(slow.ticks, 2);
  EXPECT_LE(slow.ticks, 5);
  EXPECT_EQ(once.ticks, 1) << "a timer that unregistered itself was called again";
  EXPECT_EQ(loop.timerCount(), 2);

  // The loop holds one reference per registration, and gives each back.
  EXPECT_EQ(fast.refCount(), 1);
  // The reference went back when the handler unregistered itself during its first tick.
  EXPECT_EQ(once.refCount(), 0);
  EXPECT_EQ(loop.unregisterTimer(&fast), kResultTrue);
  // The handler is no longer registered, so a second removal is an error, not a silent success.
  EXPECT_EQ(loop.unregisterTimer(&fast), kInvalidArgument);
  EXPECT_EQ(loop.unregisterTimer(&slow), kResultTrue);
  EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultTrue);
  EXPECT_EQ(loop.eventHandlerCount() + loop.timerCount(), 0);
  EXPECT_EQ(fast.refCount() + slow.refCount() + reader.refCount(), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}
