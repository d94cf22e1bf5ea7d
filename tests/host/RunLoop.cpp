/*
 * Plays a host's event loop on Linux by polling file descriptors and firing repeating timers on
 * the calling thread. runFor and runUntil repeat pumpOnce, which waits, calls the handlers whose
 * descriptors have events and then the timers that are due. Callbacks may change the registrations
 * while a round is running, so a round walks copies of the lists and looks a handler up again
 * before calling it.
 */
#include "RunLoop.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Linux;

namespace vst3host {

RunLoop::~RunLoop() {
  for (auto& h : mHandlers) h.handler->release();
  for (auto& t : mTimers) t.handler->release();
}

tresult PLUGIN_API RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  handler->addRef();
  mHandlers.push_back({handler, fd});
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(IEventHandler* handler) {
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(),
                         [&](const Handler& h) { return h.handler == handler; });
  if (it == mHandlers.end()) return kInvalidArgument;
  // Erased before the release, because the release may destroy the handler, and code run by that
  // must not find it still registered. Only the first match goes, so a handler registered for two
  // descriptors needs two calls.
  mHandlers.erase(it);
  handler->release();
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  // A zero interval would always be due, so poll would never wait.
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  handler->addRef();
  const Clock::duration interval = std::chrono::milliseconds(milliseconds);
  mTimers.push_back({handler, interval, Clock::now() + interval});
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer(ITimerHandler* handler) {
  auto it = std::find_if(mTimers.begin(), mTimers.end(),
                         [&](const Timer& t) { return t.handler == handler; });
  if (it == mTimers.end()) return kInvalidArgument;
  mTimers.erase(it);
  handler->release();
  return kResultTrue;
}

std::vector<TimerInterval> RunLoop::timerIntervals() const {
  std::vector<TimerInterval> out;
  for (const auto& t : mTimers)
    out.push_back(static_cast<TimerInterval>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.interval).count()));
  return out;
}

bool RunLoop::stillRegistered(IEventHandler* handler) const {
  return std::any_of(mHandlers.begin(), mHandlers.end(),
                     [&](const Handler& h) { return h.handler == handler; });
}

bool RunLoop::stillRegistered(ITimerHandler* handler) const {
  return std::any_of(mTimers.begin(), mTimers.end(),
                     [&](const Timer& t) { return t.handler == handler; });
}

void RunLoop::pumpOnce(Clock::time_point deadline) {
  Clock::time_point wake = deadline;
  for (const auto& t : mTimers) wake = std::min(wake, t.due);
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
  // A wake time already past gives a negative wait, which poll would take as no time limit; 0
  // makes it return at once.
  const int timeout = static_cast<int>(std::max<long long>(0, wait.count()));

  std::vector<pollfd> fds;
  std::vector<Handler> polled = mHandlers;
  for (const auto& h : polled) fds.push_back({h.fd, POLLIN, 0});
  const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);

  // A handler may unregister itself or another one while it runs: each call checks the
  // registration again, and holds a reference across the call.
  if (ready > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // The copied pointer is only compared here, not followed, since an earlier callback may have
      // destroyed the handler.
      if (!stillRegistered(polled[i].handler)) continue;
      polled[i].handler->addRef();
      ++mEventCalls;
      polled[i].handler->onFDIsSet(polled[i].fd);
      polled[i].handler->release();
    }
  }

  const Clock::time_point now = Clock::now();
  std::vector<ITimerHandler*> due;
  for (auto& t : mTimers) {
    if (t.due > now) continue;
    // Collected now and called later, as onTimer may change mTimers. With a 10 ms interval, due at
    // 100 and now at 135, the next due time is max(110, 135) = 135, so the following round fires
    // it again.
    due.push_back(t.handler);
    // A late round fires a timer once, not once per missed interval.
    t.due = std::max(t.due + t.interval, now);
  }
  for (ITimerHandler* handler : due) {
    if (!stillRegistered(handler)) continue;
    handler->addRef();
    ++mTimerCalls;
    handler->onTimer();
    handler->release();
  }
}

void RunLoop::runFor(int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  // One round runs even for 0 milliseconds.
  do {
    pumpOnce(deadline);
  } while (Clock::now() < deadline);
}

bool RunLoop::runUntil(const std::function<bool()>& pred, int timeoutMilliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (!pred()) {
    // A last look, for a condition that came true since the loop's own check.
    if (Clock::now() >= deadline) return pred();
    // Short rounds, so that the predicate is looked at often.
    pumpOnce(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
  }
  return true;
}

}  // namespace vst3host
