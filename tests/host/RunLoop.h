#pragma once
// The host's Linux run loop as a plug-in's editor meets it: event handlers on file
// descriptors and repeating timers, all called on the thread that pumps the loop (the
// test's, standing in for a host's UI thread).
//
// The loop holds a reference to every registered handler until it is unregistered, as
// hosts do; the counts let a test prove that an editor leaves nothing registered.

#include <chrono>
#include <functional>
#include <vector>

#include "HostObject.h"
#include "pluginterfaces/gui/iplugview.h"

namespace vst3host {

class RunLoop : public HostObject<Steinberg::Linux::IRunLoop> {
 public:
  using Clock = std::chrono::steady_clock;

  ~RunLoop() override;

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Pumps for this long: waits in poll on the registered descriptors, calls the handler
  // of each readable one and every timer whose interval has passed.
  void runFor(int milliseconds);
  // Pumps until pred() holds (checked after every round) or the time is up; returns pred().
  bool runUntil(const std::function<bool()>& pred, int timeoutMilliseconds = 5000);

  int eventHandlerCount() const { return static_cast<int>(mHandlers.size()); }
  int timerCount() const { return static_cast<int>(mTimers.size()); }
  std::vector<Steinberg::Linux::TimerInterval> timerIntervals() const;
  // Calls of any timer or handler so far.
  int timerCalls() const { return mTimerCalls; }
  int eventCalls() const { return mEventCalls; }

 private:
  struct Handler {
    Steinberg::Linux::IEventHandler* handler;
    int fd;
  };
  struct Timer {
    Steinberg::Linux::ITimerHandler* handler;
    Clock::duration interval;
    Clock::time_point due;
  };

  // One round: waits at most until the deadline or the next timer.
  void pumpOnce(Clock::time_point deadline);
  bool stillRegistered(Steinberg::Linux::IEventHandler* handler) const;
  bool stillRegistered(Steinberg::Linux::ITimerHandler* handler) const;

  std::vector<Handler> mHandlers;
  std::vector<Timer> mTimers;
  int mTimerCalls = 0;
  int mEventCalls = 0;
};

}  // namespace vst3host
