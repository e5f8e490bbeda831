/*
 * Keeps waiting actions in a map sorted by time and runs them from the front on one thread. At
 * inserts under mutex_ and wakes that thread only for a new earliest time. Stop sets stopping_,
 * which makes the thread empty the map without looking at the clock and then return.
 */
#include "sim_scheduler.h"

namespace sgasim {

// thread_ is declared last, so the mutex, map and flag are initialised before Run can use them.
Scheduler::Scheduler() : thread_([this] { Run(); }) {}

Scheduler::~Scheduler() { Stop(); }

void Scheduler::At(Clock::time_point when, std::function<void()> action) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      const bool first = waiting_.empty() || when < waiting_.begin()->first.first;
      waiting_.emplace(std::make_pair(when, next_++), std::move(action));
      if (first) wake_.notify_one();
      return;
    }
  }
  // Reached only after Stop, with the lock already released, so the action may itself call At.
  action();
}

void Scheduler::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Scheduler::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (waiting_.empty()) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    auto first = waiting_.begin();
    if (!stopping_ && Clock::now() < first->first.first) {
      wake_.wait_until(lock, first->first.first);
      continue;
    }
    std::function<void()> action = std::move(first->second);
    waiting_.erase(first);
    // Actions run without the lock: they may schedule again.
    lock.unlock();
    action();
    lock.lock();
  }
}

}  // namespace sgasim
