// A point where a fixed number of threads wait for each other, as often as they meet there: a barrier
// on a mutex and a condition variable.
//
// Not std::barrier: GCC 12's libstdc++, on a target without Linux's futex (MinGW-w64's among them), waits
// for a barrier's next phase on a condition variable after checking the phase outside the mutex, and
// wakes the waiters without taking that mutex; a wakeup that falls between the check and the wait is
// lost, and the threads wait forever (seen under wine: one thread at the first meeting, the other at the
// second). Here the count and the phase change under the mutex, and a waiter checks them under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tavrin::testing {

class Rendezvous {
 public:
  explicit Rendezvous(size_t threads) : threads_(threads) {}
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;

  // Returns once every thread has arrived at this meeting.
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const uint64_t meeting = meeting_;
    if (++arrived_ == threads_) {
      arrived_ = 0;
      ++meeting_;
      lock.unlock();
      all_arrived_.notify_all();
      return;
    }
    all_arrived_.wait(lock, [&] { return meeting_ != meeting; });
  }

 private:
  const size_t threads_;
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  size_t arrived_ = 0;
  uint64_t meeting_ = 0;
};

}  // namespace tavrin::testing
