#pragma once
// A fixed-size lock-free queue of small plain messages, for values that travel from
// the audio thread or a worker thread to the main thread. Any number of threads may
// push; pops come from one thread. Neither allocates, locks nor waits: a push into a
// full queue fails at once and the caller decides what that means.
//
// Each cell carries a sequence number: a cell is free for the push of ticket t when its
// number is t, and holds that push's message once its number is t + 1 (bounded queue
// after D. Vyukov).
#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace iplug
{

template <class T, std::size_t N>
class IPlugQueue
{
  static_assert(N >= 2 && (N & (N - 1)) == 0, "the size must be a power of two");
  static_assert(std::is_trivially_copyable<T>::value, "messages are copied as plain bytes");

public:
  IPlugQueue() noexcept
  {
    for (std::size_t i = 0; i < N; ++i)
      mCells[i].sequence.store(i, std::memory_order_relaxed);
  }
  IPlugQueue(const IPlugQueue&) = delete;
  IPlugQueue& operator=(const IPlugQueue&) = delete;

  // any thread. False when the queue is full.
  bool Push(const T& message) noexcept
  {
    std::size_t ticket = mPushPos.load(std::memory_order_relaxed);
    for (;;)
    {
      Cell& cell = mCells[ticket & (N - 1)];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const std::ptrdiff_t diff = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(ticket);
      if (diff == 0)
      {
        if (mPushPos.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed))
        {
          cell.message = message;
          cell.sequence.store(ticket + 1, std::memory_order_release);
          return true;
        }
      }
      else if (diff < 0)
      {
        return false;
      }
      else
      {
        ticket = mPushPos.load(std::memory_order_relaxed);
      }
    }
  }

  // the one consuming thread. False when the queue is empty.
  bool Pop(T& message) noexcept
  {
    const std::size_t ticket = mPopPos.load(std::memory_order_relaxed);
    Cell& cell = mCells[ticket & (N - 1)];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(ticket + 1) < 0)
      return false;
    message = cell.message;
    cell.sequence.store(ticket + N, std::memory_order_release);
    mPopPos.store(ticket + 1, std::memory_order_relaxed);
    return true;
  }

  static constexpr std::size_t Capacity() noexcept { return N; }

private:
  struct Cell
  {
    std::atomic<std::size_t> sequence{0};
    T message{};
  };

  std::array<Cell, N> mCells;
  alignas(64) std::atomic<std::size_t> mPushPos{0};
  alignas(64) std::atomic<std::size_t> mPopPos{0};
};

} // namespace iplug
