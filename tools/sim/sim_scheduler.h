// Timed wake-ups on one thread of their own: a delayed answer or a slow
// one waits here for its time instead of holding a server thread.
//
//   Scheduler scheduler;
//   scheduler.At(Clock::now() + std::chrono::seconds(3), [] { ... });
//   scheduler.Stop();   // what still waits runs now; later ones at once
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace sgasim {

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs action on the scheduler's thread once `when` has come, in time
  // order (and in the order given for the same time). After Stop it runs at
  // once, on the caller's thread.
  void At(Clock::time_point when, std::function<void()> action);
  // Runs every action still waiting, without waiting for its time, and
  // ends the thread. Safe to call twice.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> waiting_;
  std::uint64_t next_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sgasim
