/*
 * Wraps a pthread mutex and ties locking to a C++ scope, so leaving the scope by return or
 * exception also unlocks.
 */
#pragma once
// A recursive mutex over POSIX threads: the thread that holds it may lock it again.
#include <pthread.h>

class WDL_Mutex
{
public:
  WDL_Mutex() noexcept : mMutex(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
  ~WDL_Mutex() { pthread_mutex_destroy(&mMutex); }
  WDL_Mutex(const WDL_Mutex&) = delete;
  WDL_Mutex& operator=(const WDL_Mutex&) = delete;

  void Enter() noexcept { pthread_mutex_lock(&mMutex); }
  void Leave() noexcept { pthread_mutex_unlock(&mMutex); }

private:
  pthread_mutex_t mMutex;
};

// The guard borrows the mutex, which must outlive it. With a null pointer, construction and
// destruction both do nothing.
class WDL_MutexLock
{
public:
  explicit WDL_MutexLock(WDL_Mutex* mutex) noexcept : mMutex(mutex)
  {
    if (mMutex)
      mMutex->Enter();
  }
  ~WDL_MutexLock()
  {
    if (mMutex)
      mMutex->Leave();
  }
  WDL_MutexLock(const WDL_MutexLock&) = delete;
  WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

private:
  WDL_Mutex* mMutex;
};
